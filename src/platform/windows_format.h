// Formatted printing with the rules of the Windows run-time library, for narrow and wide (UTF-16)
// text, always bounded by the target's capacity.
//
// What differs from glibc's printf: the sizes are those of 32-bit Windows code (%ld and %lu take 32-bit
// values, %I64d and %lld 64-bit ones, %Id and %zd pointer-sized ones, %Lf a double); in the wide form
// %s and %c take wide text and %S, %hs, %C, %hc narrow text, in the narrow form %S, %ls, %ws, %C and %lc
// take wide text; the other width's text is converted with the process's ANSI code page; a null
// string prints "(null)"; %p prints the pointer's 16 upper-case hexadecimal digits; %n writes nothing.
// The floating-point conversions are glibc's.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace hlx::platform {

// Writes at most capacity - 1 units and a terminator (nothing when capacity is 0), never splitting a
// surrogate pair; returns the units written, the terminator not counted.
size_t formatWindowsV(char* target, size_t capacity, const char* format, va_list args);
size_t formatWindowsV(char16_t* target, size_t capacity, const char16_t* format, va_list args);

size_t formatWindows(char* target, size_t capacity, const char* format, ...);
size_t formatWindows(char16_t* target, size_t capacity, const char16_t* format, ...);

}  // namespace hlx::platform
