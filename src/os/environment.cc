/*
 * Reads and sets environment variables, returning values as copies, because a later setenv may
 * invalidate the pointer from getenv.
 */
#include "os/environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace hlx::os {

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    // Unset gives nullopt; set but empty gives an empty string.
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

uint32_t setEnvironmentVariable(const char* name, const char* value) {
    if (name == nullptr || *name == 0 || std::strchr(name, '=') != nullptr || value == nullptr) return EINVAL;
    return ::setenv(name, value, 1) == 0 ? 0 : static_cast<uint32_t>(errno);
}

}  // namespace hlx::os
