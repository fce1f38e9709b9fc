// Sets the process's ANSI and OEM code pages for the life of a scope (the code-page stand-in's test
// hook), and puts the settings back at its end.
#pragma once

#include <cstdint>

#include "os/code_pages.h"

namespace hlx::test {

class CodePageScope {
public:
    CodePageScope(uint32_t ansiCodePage, uint32_t oemCodePage) {
        hlx::os::setProcessCodePagesForTest(ansiCodePage, oemCodePage);
    }
    ~CodePageScope() { hlx::os::setProcessCodePagesForTest(0, 0); }
    CodePageScope(const CodePageScope&) = delete;
    CodePageScope& operator=(const CodePageScope&) = delete;
};

}  // namespace hlx::test
