// Fuzzes the registry stand-in's path splitting and name folding with any 16-bit text: every name it
// accepts is non-empty, at most 255 units and free of backslashes, the names joined again give the
// path (less one trailing backslash), and folding never changes a length or a folded name again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/registry_names.h"
#include "os/win_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hlx::os::registry;
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    size_t depthAbove = size > 0 ? data[0] : 0;
    std::vector<std::u16string> names;
    uint32_t rc = splitPath(text, depthAbove, &names);
    if (rc == 0) {
        std::u16string joined;
        for (size_t i = 0; i < names.size(); ++i) {
            const std::u16string& name = names[i];
            if (name.empty() || name.size() > kMaxKeyNameUnits || name.find(u'\\') != std::u16string::npos) std::abort();
            if (i > 0) joined.push_back(u'\\');
            joined += name;
        }
        if (depthAbove + names.size() > kMaxPathDepth) std::abort();
        std::u16string expected = text;
        if (!expected.empty() && expected.back() == u'\\') expected.pop_back();
        if (joined != expected) std::abort();
    } else if (rc != hlx::os::err::kBadPathname && rc != hlx::os::err::kInvalidParameter) {
        std::abort();
    }
    std::u16string folded = fold(text);
    if (folded.size() != text.size() || fold(folded) != folded) std::abort();
    return 0;
}
