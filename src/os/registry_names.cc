/*
 * Turns registry names and paths into the forms that are compared and stored. Folding maps one
 * unit to one unit, so a folded name keeps its length; splitting only cuts a path and leaves its
 * case as given. The byte conversions fix the order of the two bytes, whatever the machine's own
 * order.
 */
#include "os/registry_names.h"

#include "os/win_errors.h"

namespace hlx::os::registry {

char16_t foldUnit(char16_t unit) {
    if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : unit;
    // Finds the first range whose last unit is not below this one, which needs the table sorted
    // with no overlaps.
    size_t low = 0;
    size_t high = kFoldRangeCount;
    while (low < high) {
        size_t mid = (low + high) / 2;
        if (kFoldRanges[mid].last < unit) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    if (low == kFoldRangeCount) return unit;
    const FoldRange& range = kFoldRanges[low];
    // With first 0x0100 and stride 2, the unit 0x0101 has offset 1 and stays as it is.
    if (unit < range.first || (unit - range.first) % range.stride != 0) return unit;
    return static_cast<char16_t>(unit + range.delta);
}

std::u16string fold(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& unit : out) unit = foldUnit(unit);
    return out;
}

uint32_t splitPath(std::u16string_view text, size_t depthAbove, std::vector<std::u16string>* names) {
    names->clear();
    // A lone backslash becomes empty here and so names the key itself.
    if (!text.empty() && text.back() == u'\\') text.remove_suffix(1);
    if (text.empty()) return err::kSuccess;
    size_t start = 0;
    while (true) {
        size_t end = text.find(u'\\', start);
        std::u16string_view name = text.substr(start, end == std::u16string_view::npos ? text.size() - start
                                                                                     : end - start);
        if (name.empty()) return err::kBadPathname;
        if (name.size() > kMaxKeyNameUnits) return err::kInvalidParameter;
        // With depthAbove 510, two names fit and the third is refused.
        if (depthAbove + names->size() + 1 > kMaxPathDepth) return err::kInvalidParameter;
        names->emplace_back(name);
        if (end == std::u16string_view::npos) break;
        start = end + 1;
    }
    return err::kSuccess;
}

std::string toUtf16le(std::u16string_view text) {
    std::string out(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = static_cast<char>(text[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return out;
}

std::u16string fromUtf16le(std::string_view bytes) {
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i) {
        // Without the unsigned casts a byte from 0x80 up could extend its sign into the high byte.
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return out;
}

size_t unitLength(const char16_t* text) {
    if (text == nullptr) return 0;
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace hlx::os::registry
