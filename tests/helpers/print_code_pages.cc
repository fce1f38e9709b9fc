// Prints the process's ANSI and OEM code pages as the code-page stand-in finds them in its settings
// (HLX_ANSI_CODEPAGE, HLX_OEM_CODEPAGE), and after them any debugger-output text that reading them
// produced, one a line.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "os/code_pages.h"
#include "os/debug_output.h"

int main() {
    std::vector<std::string> texts;
    hlx::os::setDebugOutputCapture([&texts](std::string_view text) { texts.emplace_back(text); });
    const uint32_t ansi = hlx::os::getACP();
    const uint32_t oem = hlx::os::getOEMCP();
    hlx::os::setDebugOutputCapture({});
    std::printf("%u %u\n", ansi, oem);
    for (const std::string& text : texts) std::printf("%s\n", text.c_str());
    return 0;
}
