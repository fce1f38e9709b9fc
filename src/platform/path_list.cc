/*
 * Adds a directory to a ':'-separated environment variable unless an equal entry is already there.
 * appendToPathVariable reads the variable, lets appendPathEntry build the new text, and writes it
 * back only when that text grew.
 */
#include "platform/path_list.h"

#include "os/environment.h"

namespace hlx::platform {

std::string appendPathEntry(std::string_view list, std::string_view directory, bool* changed) {
    // Whole entries are compared: the directory "B" is not in "/a/B".
    size_t start = 0;
    // The bound includes size() so that an empty last entry is compared too: "/a:" is checked at 0
    // and at 3. An empty list gets one round.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string_view::npos) end = list.size();
        if (list.substr(start, end - start) == directory) {
            *changed = false;
            return std::string(list);
        }
        start = end + 1;
    }
    *changed = true;
    std::string out(list);
    if (!out.empty()) out += ':';
    out += directory;
    return out;
}

uint32_t appendToPathVariable(const char* name, const char* directory) {
    if (name == nullptr || *name == 0 || directory == nullptr || *directory == 0) return 87;
    const std::string old = hlx::os::environmentVariable(name).value_or(std::string());
    bool changed = false;
    const std::string value = appendPathEntry(old, directory, &changed);
    if (!changed) return 0;
    return hlx::os::setEnvironmentVariable(name, value.c_str());
}

}  // namespace hlx::platform
