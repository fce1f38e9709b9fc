#include "config/product_banner.h"

#include <algorithm>
#include <array>

#include "config/product_config.h"
#include "service/pi_nl_mri_dll.h"
#include "service/sv_message.h"

namespace {

constexpr uint32_t kVersionLine = 956;
constexpr uint32_t kClosingLines[] = {955, 961, 962, 964};

// The text with the first "%1", "%2" and "%3" replaced by the three values; a marker that is not in
// the text is skipped. The markers are found in the original text only, so that a marker inside an
// inserted value stays as it is.
PiString replaceFirstMarkers(const PiString& text, const PiString& first, const PiString& second,
                             const PiString& third) {
    // Each marker's first position in the original text, then one pass from left to right.
    struct Marker {
        size_t at;
        const PiString* value;
    };
    std::array<Marker, 3> markers = {{{text.find("%1"), &first}, {text.find("%2"), &second}, {text.find("%3"), &third}}};
    std::sort(markers.begin(), markers.end(), [](const Marker& a, const Marker& b) { return a.at < b.at; });
    PiString result;
    size_t from = 0;
    for (const Marker& marker : markers) {
        if (marker.at == PiString::npos) break;
        result.append(text, from, marker.at - from);
        result.append(*marker.value);
        from = marker.at + 2;
    }
    result.append(text, from, PiString::npos);
    return result;
}

}  // namespace

ProductBanner::ProductBanner(const char* component) : name(component) {}

ProductBanner::~ProductBanner() = default;

void ProductBanner::print() {
    SvMessage message("Velmora", name.c_str(), 0);
    message.setText("");
    message.print();
    message.setText(theProductConfig.getName());
    message.print();

    PiString version;
    hlxComMsgDll.gets(version, kVersionLine);
    message.setText(replaceFirstMarkers(version, theProductConfig.getVersion(), theProductConfig.getRelease(),
                                        theProductConfig.getModificationLevel()));
    message.printAndWrite();

    if (messageId != 0) {
        PiNlMriDll library(messageLibrary);
        message.setTextFromMri(&library, messageId);
    } else {
        message.setText(text);
    }
    message.printAndWrite();

    for (uint32_t number : kClosingLines) {
        message.setTextFromMri(&hlxComMsgDll, number);
        message.print();
    }
    message.setText("");
    message.print();
}
