// The texts of the NLS settings and of the language searches that come from outside (the registry,
// directory names): the file-name pattern match of the directory search (input: pattern, NUL, name)
// and the decimal texts of the settings, narrow and wide.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "nls/nl_decimal_text.h"
#include "os/file_search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string pattern = input.substr(0, split);
    const std::string name = split == std::string::npos ? std::string() : input.substr(split + 1);
    const bool matches = hlx::os::matchesFilePattern(pattern, name);
    // A pattern without wildcards matches exactly the names equal to it without regard to ASCII case.
    if (pattern.find_first_of("*?") == std::string::npos && matches && pattern.size() != name.size()) abort();
    // "*" matches every name.
    if (!hlx::os::matchesFilePattern("*", name)) abort();

    const uint32_t narrow = nlDecimalValue(std::string_view(input));
    std::u16string wide(input.begin(), input.end());
    if (nlDecimalValue(std::u16string_view(wide)) != narrow) abort();
    return 0;
}
