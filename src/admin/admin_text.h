// The administration family's shared routines: the text forms of its calls, the copy-out of a result
// into a caller's buffer, and the logging of a failure.
//
// The plain form of a call takes and returns text in the OEM code page; the A form converts the
// caller's ANSI text to OEM before the call and the result back to ANSI after it; the W form narrows
// the caller's wide text with the process's ANSI code page and widens a narrow result in place. None
// of the family's calls takes an error handle: a failure is logged under "Administration" (message 8
// when memory ran out, 111 for any other code) to the history log only.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "hlx/hlxad.h"
#include "config/config_codes.h"
#include "os/win_types.h"
#include "platform/return_codes.h"

// Removes blanks (0x20 only) from the end of a NUL-terminated text in place; other white space stays.
// A null text is left alone.
HLX_EXPORT void trimTrailingBlanks(char* text);

namespace hlx::admin {

// The family's return codes.
inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kNoMemory = hlx::rc::kOutOfMemory;
using hlx::rc::kBufferTooSmall;
inline constexpr uint32_t kValueEmpty = hlx::config::rc::kValueEmpty;
using hlx::rc::kNullPointer;

// Logs message 8 (for code 8) or 111 (any other code) of "hlxcomsg.dll", component "Administration",
// class 2, into the error object of the handle (0: the history log only). Returns the code.
uint32_t logAdminError(uint32_t code, uint32_t errorHandle);

// The process's ANSI code page: the one the library entry fixed, else the current one.
uint32_t processAnsiCodePage();

// A new buffer holding the ANSI text converted to the OEM code page. 0 or the logged failure code.
uint32_t toOemCopy(const char* text, std::unique_ptr<char[]>* out, uint32_t errorHandle);

// A new buffer holding the wide text converted to the process's ANSI code page, sized for what the
// conversion needs. 0 or the logged failure code.
uint32_t toMultiByteCopy(const char16_t* text, std::unique_ptr<char[]>* out, uint32_t errorHandle);

// Converts the NUL-terminated narrow text in `buffer` to wide text in the same buffer, with the
// process's ANSI code page. `*length` receives the wide text's size in bytes with its terminator;
// when that exceeds `capacity` (bytes) the buffer keeps its narrow text and 111 is logged and
// returned. 0 or the logged failure code.
uint32_t widenInPlace(char* buffer, uint32_t capacity, uint32_t* length, uint32_t errorHandle);

// When the result is written back to the caller's size word.
enum class SizeReport {
    kAlways,        // the needed size on success and on 111
    kOnlyTooSmall,  // the needed size on 111 only; a success leaves the word as it was
};

// Copies the text with its terminator into the caller's buffer of *size units when it fits: the
// needed size is the text's length plus one unit. 111 when it does not fit (nothing written). The
// caller has checked both pointers.
template <class Char>
uint32_t copyOut(std::basic_string_view<Char> text, Char* buffer, uint32_t* size, SizeReport report) {
    const uint64_t needed = static_cast<uint64_t>(text.size()) + 1;
    const bool fits = needed <= *size;
    if (!fits || report == SizeReport::kAlways) *size = static_cast<uint32_t>(needed);
    if (!fits) return kBufferTooSmall;
    for (size_t i = 0; i < text.size(); ++i) buffer[i] = text[i];
    buffer[text.size()] = Char(0);
    return kOk;
}

}  // namespace hlx::admin
