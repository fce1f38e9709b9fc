/*
 * Converts into a temporary buffer and hands that to the console layer, so the caller's text stays
 * unchanged.
 */
#include "platform/console_write.h"

#include <cstring>
#include <memory>
#include <new>

#include "os/code_pages.h"
#include "os/console.h"

hlx::os::BOOL consoleWrite(const char* text, bool endOfLine) {
    if (text != nullptr) {
        const size_t length = std::strlen(text);
        std::unique_ptr<char[]> converted(new (std::nothrow) char[length + 1]);
        if (converted == nullptr) return hlx::os::kFalse;
        hlx::os::charToOemA(text, converted.get());
        hlx::os::writeStandardOutput(converted.get());
    }
    // Reached for a null text too, so a null text with the flag writes just a line end.
    if (endOfLine) hlx::os::endStandardOutputLine();
    return hlx::os::kTrue;
}
