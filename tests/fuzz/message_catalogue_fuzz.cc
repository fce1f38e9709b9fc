// The catalogue parser on arbitrary bytes: it never reads out of bounds, and what it accepts holds
// only what the format allows (ascending numbers, bounded texts, well-formed UTF-16).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "os/message_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    hlx::os::MessageCatalogue catalogue;
    hlx::os::CatalogueError error;
    if (!hlx::os::parseMessageCatalogue(bytes, &catalogue, &error)) {
        if (catalogue.size() != 0 || error.reason.empty()) std::abort();
        return 0;
    }
    uint32_t previous = 0;
    bool first = true;
    for (uint32_t number : catalogue.numbers()) {
        if ((!first && number <= previous) || number > hlx::os::kMaxMessageNumber) std::abort();
        first = false;
        previous = number;
        std::u16string_view text = catalogue.text(number);
        if (text.size() > hlx::os::kMaxMessageTextUnits) std::abort();
        for (size_t i = 0; i < text.size(); ++i) {
            char16_t unit = text[i];
            if (unit == 0) std::abort();
            bool high = unit >= 0xD800 && unit <= 0xDBFF;
            bool low = unit >= 0xDC00 && unit <= 0xDFFF;
            if (low) std::abort();
            if (high) {
                if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) std::abort();
                ++i;
            }
        }
    }
    return 0;
}
