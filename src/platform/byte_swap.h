// Byte-order routines: reversing the bytes of a number, and the bits of a 32-bit word.
#pragma once

#include <cstdint>

#include "os/win_types.h"

// Copies count bytes from source to target in reverse order. Source and target may be the same
// buffer or overlap.
HLX_EXPORT void byteSwap(const void* source, void* target, uint32_t count);

// byteSwap of 8 bytes.
HLX_EXPORT void byteSwap8(const void* source, void* target);

// The value with its 32 bits in reverse order (bit 31 becomes bit 0).
HLX_EXPORT uint32_t reverseBits32(uint32_t value);
