// A directory list held in an environment variable of the process (PATH and its kind): entries
// separated by ':', an empty entry meaning the working directory, so that none is ever made here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hlx::platform {

// The list with the directory appended unless an entry equals it: the old value, ':' and the
// directory, or the directory alone for an empty or unset list. *changed tells whether it grew.
std::string appendPathEntry(std::string_view list, std::string_view directory, bool* changed);

// appendPathEntry on the variable, set again when it grew: 0, 87 for a null or empty name or
// directory, or the system's error of the set.
uint32_t appendToPathVariable(const char* name, const char* directory);

}  // namespace hlx::platform
