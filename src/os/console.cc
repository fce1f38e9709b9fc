#include "os/console.h"

#include <unistd.h>

#include <cerrno>

namespace hlx::os {

bool standardOutputIsConsole() { return isatty(STDOUT_FILENO) == 1; }

bool writeConsole(const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = write(STDOUT_FILENO, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace hlx::os
