// The reverse lookup of a system object's address, for the Kerberos ticket call: not exported.
#pragma once

#include <cstdint>

// The host name of the system object's IP address (its override, or what a lookup finds), by reverse
// lookup, into text (size bytes). 0, the system lookup's code (4010) or the lookup's code.
uint32_t hlxCO_GetHostByAddr(uint32_t system, char* text, uint32_t size);
