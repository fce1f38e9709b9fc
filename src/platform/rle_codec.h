// The run-length codec for 16-bit data.
//
// The escape byte E is the caller's choice, the same for both directions. In the compressed form E E is
// one literal E, and E followed by any other byte starts a 5-byte run record: E, the unit's two bytes as
// stored, the unit count as a 16-bit big-endian number. Every other byte stands for itself.
//
// Both routines take (source, in/out source length, target, in/out target length, out needed or null,
// escape) and return 0, 87 (null source, target or length), 111 (the next piece does not fit the target:
// *needed is its size) or, when decompressing, 38 (the input ends inside a record). On return the two
// lengths hold the bytes consumed and produced so far. Nothing is ever written outside the target.
#pragma once

#include <cstdint>

#include "os/win_types.h"

HLX_EXPORT uint32_t rleCompress(const uint8_t* source, uint32_t* sourceLength, uint8_t* target,
                                uint32_t* targetLength, uint32_t* needed, uint8_t escape);

HLX_EXPORT uint32_t rleDecompress(const uint8_t* source, uint32_t* sourceLength, uint8_t* target,
                                  uint32_t* targetLength, uint32_t* needed, uint8_t escape);
