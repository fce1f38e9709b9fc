// The process's console (GetStdHandle for standard output, GetConsoleMode, WriteFile): standard
// output is a console when it is a terminal.
#pragma once

#include <cstddef>

namespace hlx::os {

bool standardOutputIsConsole();

// Writes all the bytes to standard output, unbuffered; false when the write fails.
bool writeConsole(const char* bytes, size_t length);

}  // namespace hlx::os
