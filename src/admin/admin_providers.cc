/*
 * Forwards message box and help calls from the platform layer to administration's UI functions
 * through one stateless object, whose address registerAdminProviders hands over.
 */
#include "admin/admin_providers.h"

#include "admin/ui/context_help.h"
#include "admin/ui/message_box.h"
#include "platform/message_box_provider.h"

namespace {

class ProductMessageBox final : public hlx::platform::MessageBoxProvider {
  public:
    int32_t messageBoxExW(uint32_t owner, const char16_t* text, const char16_t* caption, uint32_t type) const override {
        return HLX_MessageBoxExW(owner, text, caption, type);
    }
    int32_t messageBoxA(uint32_t owner, const char* text, const char* caption, uint32_t type) const override {
        return HLX_MessageBoxA(owner, text, caption, type);
    }
    int32_t fallbackMessageBoxA(uint32_t owner, const char* text, const char* caption) const override {
        return HLX_FallbackMessageBoxA(owner, text, caption);
    }
    uint32_t showHelpTopic(uint32_t window, const char16_t* helpFile, uint32_t id) const override {
        // Without the leading :: the name would find this member and recurse.
        return ::showHelpTopic(window, helpFile, id);
    }
};

// Constant initialization makes the object ready before any dynamic initializer runs, and its
// static storage keeps the registered pointer valid.
constinit const ProductMessageBox productMessageBox;

}  // namespace

void registerAdminProviders() { hlx::platform::registerMessageBoxProvider(&productMessageBox); }
