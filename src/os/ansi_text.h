// Text between UTF-16 and the process's ANSI code page, as the narrow forms of the stand-ins' calls
// take and give it (characters the page lacks become its default character).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hlx::os {

// The text in UTF-16; empty for a null text.
std::u16string ansiToWide(const char* text);
std::u16string ansiToWide(std::string_view text);

// Copies the text in the ANSI code page into buffer: at most size - 1 bytes, cut only between whole
// characters (a surrogate pair is one), and a terminator. The bytes copied; 0, writing nothing, when
// size <= 0 or buffer is null.
int32_t copyAsAnsi(std::u16string_view text, char* buffer, int32_t size);

}  // namespace hlx::os
