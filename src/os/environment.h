// The process environment through the seam: the few variables that switch the library's behaviour
// (HLX_DISABLE_PATH_CACHING, HLX_IPC_NOIPV6SOCK, the bidi settings "BidiRoundTrip", ...) are read
// here, never with getenv elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hlx::os {

// The variable's value, or nothing when it is not set.
std::optional<std::string> environmentVariable(const char* name);

inline bool environmentVariableSet(const char* name) { return environmentVariable(name).has_value(); }

// Sets the variable for the process: 0, or the system's error number (22 for a name that is empty or
// holds '=').
uint32_t setEnvironmentVariable(const char* name, const char* value);

}  // namespace hlx::os
