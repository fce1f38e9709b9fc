// Per-user names of the service's shared objects: "SvRuntimeCfg", "SvDTracePool", "SvETracePool",
// "SvHstLogPool" and "SvHlxsvdEvent" become the name, "@" and the Windows-logon user ID stored in the
// configuration (PiCoCommCfg::getWindowsLogonUserID), when one is stored, is not empty and has at
// most 46 characters; otherwise the name stays as it is.
#pragma once

#include <cstddef>
#include <string>

#include "os/win_types.h"

// Appends the per-user part to the NUL-terminated name in place and returns the buffer. The buffer
// must hold the name, "@", 46 characters and a terminator (the record writers use 64 bytes). A null
// buffer is returned unchanged.
HLX_EXPORT char* makeUserPoolName(char* name);

namespace hlx::service {

// The longest user ID that goes into a name.
inline constexpr size_t kMaxNameUserId = 46;

// The per-user form of `name` (the same rule, without a caller's buffer).
std::string userObjectName(const char* name);

}  // namespace hlx::service
