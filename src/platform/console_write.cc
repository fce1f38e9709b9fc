#include "platform/console_write.h"

#include <cstring>
#include <iostream>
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
        if (hlx::os::standardOutputIsConsole()) {
            std::cout.flush();  // what the stream holds comes first
            hlx::os::writeConsole(converted.get(), std::strlen(converted.get()));
        } else {
            std::cout << converted.get();
        }
    }
    if (endOfLine) std::cout << std::endl;
    return hlx::os::kTrue;
}
