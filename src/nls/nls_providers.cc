#include "nls/nls_providers.h"

#include "nls/nl_code_pages.h"
#include "nls/nl_language.h"
#include "platform/client_code_pages.h"
#include "service/core_providers.h"

namespace {

class NlClientCodePages final : public hlx::platform::ClientCodePages {
  public:
    uint32_t currentCodePage() const override {
        uint32_t codePage = 0;
        hlxNL_CodePageGet(&codePage);
        return codePage;
    }
    uint32_t ansiCodePage() const override {
        uint32_t codePage = 0;
        hlxNL_ANSICodePageGet(&codePage);
        return codePage;
    }
    uint32_t hostCcsid(const char* systemName) const override {
        uint32_t ccsid = 0;
        hlxNL_HostCCSIDGet(systemName, &ccsid);
        return ccsid;
    }
};

class NlLanguagePath final : public hlx::service::LanguagePathSource {
  public:
    uint32_t languagePath(char* buffer, uint16_t size) const override {
        return hlxNL_LangPathGet(nullptr, buffer, size);
    }
};

constinit const NlClientCodePages clientCodePages;
constinit const NlLanguagePath languagePath;

}  // namespace

void registerNlsProviders() {
    hlx::platform::registerClientCodePages(&clientCodePages);
    hlx::service::registerLanguagePathSource(&languagePath);
}
