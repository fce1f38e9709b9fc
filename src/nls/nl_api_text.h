// What the framed hlxNL_ calls share: the caller's error object, the message of a failure, the
// buffer protocol of a narrow result, and the moves of a wide argument to narrow text and of a narrow
// result back to wide text.
//
// Buffer protocol: a narrow result is at most 254 characters (its routine runs into a 256-byte work
// buffer with size 255). The caller's buffer receives at most size - 1 characters and a terminator
// (nothing when size is 0); needed, when given, receives length + 1; a buffer smaller than that gives
// 111. The wide forms convert with the ANSI code page that the library fixed when it loaded
// (nlProcessAnsiCodePage; before that, the ANSI code page of the moment).
#pragma once

#include <cstdint>
#include <memory>

#include "hlx/hlxnl.h"

class SvMessage;

namespace hlx::nls {

inline constexpr uint16_t kWorkSize = 255;  // the work buffer is one more, so the text is always ended

// Resets the caller's error handle: its error object, or null for none.
SvMessage* resetCallerError(uint32_t errorHandle);
// Stores a non-zero code as the NLS message of that number, class 2; returns the code.
uint32_t reportNl(SvMessage* error, uint32_t rc);

// Copies the work text into the caller's buffer by the protocol above: `rc`, or 111 when it does not
// fit. The buffer is not null.
uint32_t deliverNarrow(const char* work, char* buffer, uint16_t size, uint16_t* needed, uint32_t rc);

// The code page of the wide forms.
uint32_t wideFormCodePage();

// A narrow copy of a wide argument in the code page, sized by measuring it first: 0; 8 (message 8)
// when memory runs out; else the conversion's code (its message put by the conversion).
uint32_t nlWideArgToAnsi(const char16_t* text, uint32_t codePage, std::unique_ptr<char[]>* out, SvMessage* error);

// Converts the narrow result that the caller's buffer holds (terminated within `size` bytes) to wide
// text in place, rejecting invalid characters: 0 with needed = the bytes of the wide text and its
// terminator; 111 (message 111) when the buffer is smaller, the narrow text left as it is (but for a
// wide terminator in the buffer's last whole unit); 8 (message
// 8) when memory runs out; else the conversion's code.
uint32_t nlAnsiResultToWide(char16_t* buffer, uint16_t size, uint16_t* needed, uint32_t codePage, SvMessage* error);

}  // namespace hlx::nls
