#include "nls/nl_code_pages.h"

#include "os/code_pages.h"

uint32_t hlxNL_CodePageGet(uint32_t* codePage) {
    if (codePage != nullptr) *codePage = hlx::os::getOEMCP();
    return 0;
}

uint32_t hlxNL_ANSICodePageGet(uint32_t* codePage) {
    if (codePage != nullptr) *codePage = hlx::os::getACP();
    return 0;
}

uint32_t nlInitCodePages(uint32_t* ansiCodePage) {
    uint32_t ansi = 0;
    hlxNL_ANSICodePageGet(&ansi);
    if (ansiCodePage != nullptr) *ansiCodePage = ansi;
    uint32_t current = 0;
    hlxNL_CodePageGet(&current);
    return current;
}
