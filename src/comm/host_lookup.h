// The reverse lookup of a system object's address, for the Kerberos ticket call (not exported), and
// the numeric-address test that sibling modules reach by ordinal.
#pragma once

#include <cstdint>

#include "os/win_types.h"

// The host name of the system object's IP address (its override, or what a lookup finds), by reverse
// lookup, into text (size bytes). 0, the system lookup's code (4010) or the lookup's code.
uint32_t hlxCO_GetHostByAddr(uint32_t system, char* text, uint32_t size);

// 0 when the wide text (converted with the thread's ANSI code page) is a numeric IPv4 or IPv6
// address; 87 for a null or empty text; else the resolution's code.
extern "C" HLX_EXPORT uint32_t tcpIsIPAddressW(const char16_t* text);
