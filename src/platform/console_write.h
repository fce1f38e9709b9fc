// Writing a text to the console in its code page.
#pragma once

#include "os/win_types.h"

// Converts the text (when one is given) from the ANSI to the OEM code page and writes it to standard
// output: straight to the console when standard output is one, else into std::cout. With the flag, an
// end of line follows (std::endl, which flushes). Returns 1, or 0 when the conversion buffer cannot be
// allocated.
HLX_EXPORT hlx::os::BOOL consoleWrite(const char* text, bool endOfLine);
