// Registers the NLS settings and code pages with the converter core at load.
#include <string>

#include "nls/convert/nl_convert_providers.h"
#include "nls/nl_code_pages.h"
#include "nls/nl_decimal_text.h"
#include "nls/pi_nl_cfg.h"
#include "platform/init_order.h"
#include "platform/pi_string.h"

namespace {

constexpr uint32_t kHostCcsidDefaulted = 6206;  // 500 for an ANSI code page of no row

uint32_t currentCodePage() {
    uint32_t codePage = 0;
    hlxNL_CodePageGet(&codePage);
    return codePage;
}

uint32_t ansiCodePage() {
    uint32_t codePage = 0;
    hlxNL_ANSICodePageGet(&codePage);
    return codePage;
}

bool hostCcsid(uint32_t* ccsid) {
    uint32_t value = 0;
    const uint32_t rc = hlxNL_HostCCSIDGet(nullptr, &value);
    if ((rc != 0 && rc != kHostCcsidDefaulted) || value == 0) return false;
    *ccsid = value;
    return true;
}

uint32_t ccsidReplacement(uint32_t ccsid) {
    const std::vector<PiWString>& list = nlCcsidOverrideList();
    if (list.empty()) return 0;
    const PiWString text = PiString(std::to_string(ccsid)).toWide();
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        if (list[i] == text) return nlDecimalValue(std::u16string_view(list[i + 1]));
    }
    return 0;
}

bool bidiOverride(uint32_t ccsid, uint8_t* flag) {
    // The library's attach has loaded the settings; a caller before it (a program that links the
    // archives) gets the same answer.
    theNlCfg.load();
    return theNlCfg.findBidiOverride(ccsid, flag);
}

uint32_t bidiTransform() {
    uint32_t value = theNlCfg.getBidiTransform();
    if (value == kNlBidiTransformUnset) {
        theNlCfg.setBidiTransform(0);
        value = 0;
    }
    return value;
}

struct Binding {
    Binding() {
        nlSetSettingsProvider({&currentCodePage, &ansiCodePage, &hostCcsid, &ccsidReplacement, &bidiOverride,
                               &bidiTransform});
    }
};

__attribute__((init_priority(hlx::init::kNlsCaches))) Binding gBinding;

}  // namespace
