// The process's console (GetStdHandle for standard output, GetConsoleMode, WriteFile): standard
// output is a console when it is a terminal.
#pragma once

#include <cstddef>

namespace hlx::os {

bool standardOutputIsConsole();

// Writes all the bytes to standard output, unbuffered; false when the write fails.
bool writeConsole(const char* bytes, size_t length);

// Writes the text to standard output: straight to the console when it is one (after what the C++
// stream holds), else into the C++ stream (std::cout).
void writeStandardOutput(const char* text);
// Ends the line on the C++ stream and flushes it.
void endStandardOutputLine();

}  // namespace hlx::os
