// Who the calling process is: its user (GetUserNameA, the user of an access token) and its executable
// (GetModuleFileNameA), as the library's texts and per-user caches need them.
//
// There are no access tokens on Linux: token 0, the user of the calling thread, is the one token the
// stand-ins know (the process's effective user); any other value names no user.
#pragma once

#include <cstdint>
#include <string>

#include "os/win_types.h"

namespace hlx::os {

// The user that an access token stands for: true with the user id for token 0, false (last error 6)
// for any other token.
bool userIdOfToken(uint32_t token, uint32_t* userId);

// The login name of the effective user (from the user database; the user id as text when it has no
// entry).
std::string currentUserName();

// GetUserNameA: the name and its terminator into the buffer; *size in: the buffer's size in bytes,
// out: the bytes written with the terminator. A buffer that is too small gives FALSE with the last
// error 122 and *size set to the bytes needed; null arguments give FALSE with 87.
BOOL getUserNameA(char* buffer, uint32_t* size);
// GetUserNameW: the same in UTF-16, *size in characters.
BOOL getUserNameW(char16_t* buffer, uint32_t* size);
// The name getUserNameW reports from now on (null: the login name again), for tests of the dialogs
// that show it.
void setWideUserNameForTest(const char16_t* name);

// GetModuleFileNameA: the full path of a loaded module (null: the process's executable), cut to
// size - 1 bytes and terminated when it is longer (the result is then `size`, last error 122).
// Returns the length written without the terminator, or 0 with the last error (126 for a handle
// that names no module, 87 for a null buffer or size 0).
uint32_t getModuleFileNameA(ModuleHandle module, char* buffer, uint32_t size);

}  // namespace hlx::os
