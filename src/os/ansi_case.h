// Upper-casing by the rule of the process's ANSI code page, as CharUpperA and CharUpperW do: each
// character takes its Unicode simple upper-case form when the page holds that form, else it stays.
// So 'ý' (0xFD in 1252) becomes 'Ý' (0xDD), and 'ÿ' becomes 'Ÿ' (0x9F), while a character whose
// upper-case form the page lacks is left as it is. The result never changes the text's length in
// characters; in a multi-byte page it may change its length in bytes only where a character and its
// upper-case form have encodings of different lengths, which the supported pages do not have.
#pragma once

#include <cstdint>
#include <string>

namespace hlx::os {

// The upper-case form of one UTF-16 unit (surrogates and units without one stay as they are).
char16_t charUpperW(char16_t unit);
// Upper-cases the wide text in place.
void charUpperBuffW(char16_t* text, uint32_t length);
// Upper-cases the ANSI text in place (CharUpperA on a terminated text; null does nothing).
void charUpperA(char* text);
// The same for `length` bytes, which need not be terminated.
void charUpperBuffA(char* text, uint32_t length);
// The same for a string.
void charUpperA(std::string& text);

}  // namespace hlx::os
