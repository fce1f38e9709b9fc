// NUL escaping: carries bytes that may hold NUL (scrambled passwords) in NUL-terminated text.
//
// 0x00 becomes ESC "*" (0x1B 0x2A), ESC becomes ESC ESC, every other byte is copied; a NUL ends the
// text. Unescaping reverses it up to the terminator: ESC "*" gives 0x00, ESC and any other byte give
// that byte, and a lone ESC right before the terminator (which escaping never writes) is dropped.
#pragma once

#include <cstdint>

#include "os/win_types.h"

// Writes the escaped form of `length` bytes and a terminator into `target`, which must hold
// 2 * length + 1 bytes. Returns the bytes written before the terminator.
HLX_EXPORT uint32_t escapeNulBytes(const uint8_t* source, uint32_t length, uint8_t* target);

// Writes the bytes that the NUL-terminated `source` stands for, and a terminator, into `target`,
// which must hold strlen(source) + 1 bytes (never more is written). Returns the bytes written before
// the terminator.
HLX_EXPORT uint32_t unescapeNulBytes(const uint8_t* source, uint8_t* target);

// The count of bytes that unescapeNulBytes would write before the terminator; nothing is written.
HLX_EXPORT uint32_t unescapedNulBytesLength(const uint8_t* source);
