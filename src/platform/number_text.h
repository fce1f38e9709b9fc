// Numbers as text and back, in bases 2 to 36 (digits 0-9, then upper-case A-Z), with the results of
// the 32-bit Windows run-time library.
//
// The caller sizes the buffers: 33 bytes hold any 32-bit value in base 2 with its sign and terminator,
// 12 bytes any value in base 10.
#pragma once

#include <cstdint>

#include "os/win_types.h"

// The value's digits without leading zeros, a minus sign in front of a negative value (the most
// negative value included), then a terminator. Returns the buffer, or null when the base is outside
// 2..36 (nothing is written then).
HLX_EXPORT char* intToText(int32_t value, char* buffer, int32_t base);
HLX_EXPORT char* uintToText(uint32_t value, char* buffer, int32_t base);

// Reverses a terminated text in place; returns it.
HLX_EXPORT char* reverseText(char* text);

// The unsigned 32-bit value of a text in the base, as the 32-bit strtoul has it: leading white space
// and a sign are taken, base 0 reads a "0x" prefix as 16 and a leading 0 as 8, base 16 takes a "0x"
// prefix; a minus sign negates in 32 bits ("-5" gives 0xFFFFFFFB); a value that does not fit 32 bits
// gives 0xFFFFFFFF. A text without digits, a null text and a base outside 0 and 2..36 give 0.
HLX_EXPORT uint32_t textToUint(const char* text, int32_t base);
