// Wide (UTF-16) names of the OS wrappers as the narrow text that the stand-ins take: file and object
// names are UTF-8, the names of exported symbols ASCII.
#pragma once

#include <optional>
#include <string>

namespace hlx::platform {

// The UTF-8 form of a NUL-terminated UTF-16 text; nothing for an unpaired surrogate.
std::optional<std::string> wideToUtf8(const char16_t* text);

// The ASCII form of a NUL-terminated UTF-16 text (a symbol name); nothing when a unit lies outside
// ASCII, since no code page maps it to a symbol's name.
std::optional<std::string> wideToAscii(const char16_t* text);

}  // namespace hlx::platform
