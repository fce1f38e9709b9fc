// The thread-local last error of the Windows stand-ins, and the mapping of POSIX errors to it.
//
// Stand-ins that fail set the last error with a Windows code (as GetLastError would report it); the
// library's own code reads it where its Windows form did. errno values and getaddrinfo results are
// mapped in one table each, so that every stand-in reports the same code for the same cause.
#pragma once

#include <cstdint>

namespace hlx::os {

uint32_t getLastError();
void setLastError(uint32_t code);

// The Windows code for an errno value (file and kernel-object operations). Unknown values give 31
// (a device failure), never 0.
uint32_t winErrorFromErrno(int errnoValue);

// The Windows Sockets code for an errno value of a socket call.
uint32_t wsaErrorFromErrno(int errnoValue);

// The Windows Sockets code for a getaddrinfo result (EAI_*); EAI_SYSTEM uses errnoValue.
uint32_t wsaErrorFromGai(int gaiResult, int errnoValue);

// Sets the last error from errno and returns it.
uint32_t setLastErrorFromErrno();

}  // namespace hlx::os
