// The free functions of the product paths: the shell-folder steps with their fall-backs and debug
// texts, and the writable paths and the install path for other modules.
//
// Buffers are the caller's, of 260 characters of the form's width (MAX_PATH); a path that would not
// fit is never cut: the step gives "" (or leaves the buffer as it was where that is said). File paths
// are joined with '/'; the per-user and common writable paths end in "/VYR/Velmora". Debug texts go to
// the debugger output (os/debug_output.h). The ANSI forms work in the process ANSI code page.
#pragma once

#include <cstdint>

#include "config/config_codes.h"
#include "os/win_types.h"
#include "platform/return_codes.h"

// The sub-path below a shell folder at which the writable paths lie.
inline constexpr char16_t kProductSubPathW[] = u"/VYR/Velmora";
inline constexpr char kProductSubPath[] = "/VYR/Velmora";

// The "Personal" value of the current user's "Shell Folders" key with "/VYR/Velmora" appended, into
// the buffer. Returns the registry's code: when the key cannot be opened, that code and the buffer
// untouched; when the value cannot be read, that code and the buffer "". Nothing is appended to an
// empty or missing value, and a value whose joined path does not fit gives 234 and "". Creates no
// directory.
uint32_t getPersonalShellFolderPathW(char16_t* buffer);
uint32_t getPersonalShellFolderPath(char* buffer);

// The process's module file name (261 bytes) and user name (50 bytes) for the debug texts, or the
// failure texts "(GetModuleFilename failed, rc=0)" and "(GetUserName failed, rc=<last error>)".
void getModuleAndUserName(char* module, char* user);

// A user's shell folder (CSIDL) with "/VYR/Velmora" appended and created (private). Before the
// library entry has run: "" and 0. When the shell folder cannot be had: the "Personal" fall-back,
// debug texts, and the shell's result.
uint32_t NewUserSymPathW(int32_t csidl, char16_t* buffer, uint32_t token);
uint32_t NewUserSymPath(int32_t csidl, char* buffer, uint32_t token);

// A common shell folder (CSIDL) with "/VYR/Velmora" appended and created (every user may write it,
// sticky). Before the library entry has run: "" and 0. When the shell folder cannot be had: the
// install path (nothing appended or created), debug texts, and the shell's result.
uint32_t NewCommonSymPathW(int32_t csidl, char16_t* buffer);
uint32_t NewCommonSymPath(int32_t csidl, char* buffer);

// The user's own data directory (os/places.h) with "/VYR/Velmora" appended and created (private): the
// per-user path when no shell folder, stored path or "Personal" value gives one. "" when it cannot be
// made.
void userDataFallbackPathW(char16_t* buffer);

// The CWP with the sub-path appended and created (every user may write it, sticky); the UWP of the
// token with the sub-path appended and created (private). A null or empty sub-path leaves the bare
// writable path. Both return the buffer.
HLX_EXPORT char* getCommonWritablePath(char* buffer, const char* subPath);
HLX_EXPORT char16_t* getCommonWritablePathW(char16_t* buffer, const char16_t* subPath);
HLX_EXPORT char* getUserWritablePath(char* buffer, const char* subPath, uint32_t token);
HLX_EXPORT char16_t* getUserWritablePathW(char16_t* buffer, const char16_t* subPath, uint32_t token);

namespace hlx::config {
inline constexpr uint32_t kErrNullPointer = hlx::rc::kNullPointer;
inline constexpr uint32_t kErrNoInstallPath = rc::kValueEmpty;
}  // namespace hlx::config

// The recorded install path for other modules. *size in: the buffer's size in bytes; out: the bytes
// needed with the terminator (the ANSI form counts bytes of the ANSI code page, the wide form two per
// character). 0; 4014 for a null argument; 4006 when no install path is recorded; 111 when the
// buffer is too small (nothing is written, *size holds the size needed).
HLX_EXPORT uint32_t getProductInstallPath(char* buffer, uint32_t* size);
uint32_t getProductInstallPathW(char16_t* buffer, uint32_t* size);
