// Names of files and kernel objects in the form the stand-ins take them: UTF-8. A Windows caller
// gives them as ANSI text (in the ANSI code page) or as UTF-16; both forms of one name meet.
#pragma once

#include <optional>
#include <string>

namespace hlx::platform {

// The UTF-8 form of a NUL-terminated UTF-16 text; nothing when it holds an unpaired surrogate.
std::optional<std::string> utf8FromWide(const char16_t* text);

// The UTF-8 form of a NUL-terminated ANSI text; nothing when it is not valid in the ANSI code page.
std::optional<std::string> utf8FromAnsi(const char* text);

}  // namespace hlx::platform
