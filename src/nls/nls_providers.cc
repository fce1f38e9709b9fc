/*
 * Connects the layers below to national language support through three stateless adapters, for
 * code pages, the language directory and right-to-left styles. Their virtual methods forward to
 * the functions and settings of this layer, and registerNlsProviders hands out their addresses.
 * Until it has run, the lower layers have none of these objects to call.
 */
#include "nls/nls_providers.h"

#include <string>
#include <vector>

#include "comm/bidi_style_provider.h"
#include "nls/bidi/nl_host_bidi_transform.h"
#include "nls/bidi_windows.h"
#include "nls/nl_code_pages.h"
#include "nls/nl_decimal_text.h"
#include "nls/nl_language.h"
#include "nls/pi_nl_cfg.h"
#include "platform/client_code_pages.h"
#include "platform/pi_string.h"
#include "service/core_providers.h"

namespace {

class NlClientCodePages final : public hlx::platform::ClientCodePages {
  public:
    uint32_t currentCodePage() const override {
        // The call's return code is dropped, so a failure that leaves the variable alone shows as
        // 0.
        uint32_t codePage = 0;
        hlx::nls::tracedCodePage(&codePage);
        return codePage;
    }
    uint32_t ansiCodePage() const override {
        uint32_t codePage = 0;
        hlx::nls::tracedAnsiCodePage(&codePage);
        return codePage;
    }
    uint32_t hostCcsid(const char* systemName) const override {
        uint32_t ccsid = 0;
        hlxNL_HostCCSIDGet(systemName, &ccsid);
        return ccsid;
    }
    uint32_t ccsidReplacement(uint32_t ccsid) const override {
        const std::vector<PiWString>& list = nlCcsidOverrideList();
        // The list is flat: a CCSID, then its replacement. With "37", "1140" a request for 37
        // returns 1140. The comparison is of texts, the first match wins, and 0 means no
        // replacement.
        if (list.empty()) return 0;
        const PiWString text = PiString(std::to_string(ccsid)).toWide();
        // The bound i + 1 skips a last item that has no partner.
        for (size_t i = 0; i + 1 < list.size(); i += 2) {
            if (list[i] == text) return nlDecimalValue(std::u16string_view(list[i + 1]));
        }
        return 0;
    }
    bool bidiOverride(uint32_t ccsid, uint8_t* flag) const override {
        // The library's attach has loaded the settings; a caller before it (a program that links the
        // archives) gets the same answer.
        theNlCfg.load();
        return theNlCfg.findBidiOverride(ccsid, flag);
    }
    uint32_t bidiTransform() const override {
        // An unset value is stored back as 0 and read as 0.
        uint32_t value = theNlCfg.getBidiTransform();
        if (value == kNlBidiTransformUnset) {
            // This getter can therefore write the per-user key. The cache then holds 0, so later
            // calls skip the branch.
            theNlCfg.setBidiTransform(0);
            value = 0;
        }
        return value;
    }
    hlx::platform::HostBidiTransform hostBidiTransform() const override { return &nlHostBidiTransform; }
};

class NlLanguagePath final : public hlx::service::LanguagePathSource {
  public:
    uint32_t languagePath(char* buffer, uint16_t size) const override {
        return hlxNL_LangPathGet(nullptr, buffer, size);
    }
};

// The verify dialog's right-to-left styles.
class NlBidiStyles final : public hlx::comm::BidiStyleProvider {
  public:
    bool bidiLanguageIsBidi() const override { return ::bidiLanguageIsBidi() != 0; }
    uint32_t bidiExStyle(uint32_t exStyle) const override { return ::bidiExStyle(exStyle); }
};

// Constant initialization makes the objects usable before dynamic initializers run, and static
// storage keeps the registered addresses valid.
constinit const NlClientCodePages clientCodePages;
constinit const NlLanguagePath languagePath;
constinit const NlBidiStyles bidiStyles;

}  // namespace

void registerNlsProviders() {
    hlx::platform::registerClientCodePages(&clientCodePages);
    hlx::service::registerLanguagePathSource(&languagePath);
    hlx::comm::registerBidiStyleProvider(&bidiStyles);
}
