/*
 * Sends text to standard output by one of two routes: unbuffered write calls when it is a
 * terminal, the C++ stream otherwise. The stream is flushed before a direct write, otherwise text
 * it still buffers would appear after newer text.
 */
#include "os/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace hlx::os {

bool standardOutputIsConsole() { return isatty(STDOUT_FILENO) == 1; }

bool writeConsole(const char* bytes, size_t length) {
    while (length > 0) {
        // write may take only part of the bytes: if 4 of 10 go out, the next round sends the
        // remaining 6.
        ssize_t n = write(STDOUT_FILENO, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void writeStandardOutput(const char* text) {
    if (standardOutputIsConsole()) {
        std::cout.flush();  // what the stream holds comes first
        writeConsole(text, std::strlen(text));
    } else {
        std::cout << text;
    }
}

void endStandardOutputLine() { std::cout << std::endl; }

}  // namespace hlx::os
