// A hexadecimal dump of bytes.
#pragma once

#include <cstdint>

#include "os/win_types.h"

// Writes two lower-case hexadecimal digits per byte, high nibble first, then a terminator: the target
// holds 2 x count + 1 bytes. Returns the target.
HLX_EXPORT char* bytesToHex(const uint8_t* bytes, char* target, uint32_t count);
