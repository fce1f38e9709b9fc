// Small text helpers of the product-path code: bounded copies into the 260-character path buffers
// and conversions between wide text and the process ANSI code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hlx::config {

// Copies the text and its terminator when it fits `capacity` characters; otherwise the target gets ""
// and the result is false.
bool copyText(char16_t* target, std::u16string_view text, uint32_t capacity);
bool copyText(char* target, std::string_view text, uint32_t capacity);

// ANSI text to wide and back, into buffers of 260 characters; false (and "" in the target) when the
// text cannot be converted or does not fit.
bool ansiToWide(const char* text, char16_t* target);
bool wideToAnsi(const char16_t* text, char* target);

// The ANSI text of a wide text, for debug texts ("" when it cannot be converted).
std::string narrowText(std::u16string_view text);

}  // namespace hlx::config
