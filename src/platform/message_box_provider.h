// The product message box and context help for the layers below administration.
//
// The security dialogs, the key-database prompt and the verify dialog sit below the administration
// layer that owns the product message box (HLX_MessageBoxExW, HLX_MessageBoxA,
// HLX_FallbackMessageBoxA) and context help (showHelpTopic). Administration registers them here when
// the library loads (admin/admin_providers.h, entry/providers.cc); the lower layers call them through
// the functions below. Until a provider is registered the
// boxes are the system message box of the UI host with the text and caption as given (the fallback
// box with "HLXNL0202 - " before its text and one OK button) and help answers 31, as when HTML Help
// cannot be loaded. Registration and calls are safe from any thread.
#pragma once

#include <cstdint>

namespace hlx::platform {

class MessageBoxProvider {
  public:
    virtual int32_t messageBoxExW(uint32_t owner, const char16_t* text, const char16_t* caption,
                                  uint32_t type) const = 0;
    virtual int32_t messageBoxA(uint32_t owner, const char* text, const char* caption, uint32_t type) const = 0;
    virtual int32_t fallbackMessageBoxA(uint32_t owner, const char* text, const char* caption) const = 0;
    virtual uint32_t showHelpTopic(uint32_t window, const char16_t* helpFile, uint32_t id) const = 0;

  protected:
    ~MessageBoxProvider() = default;
};

// Installs the provider (null: none; it must outlive every call) and returns the previous one.
const MessageBoxProvider* registerMessageBoxProvider(const MessageBoxProvider* provider);

int32_t productMessageBoxExW(uint32_t owner, const char16_t* text, const char16_t* caption, uint32_t type);
int32_t productMessageBoxA(uint32_t owner, const char* text, const char* caption, uint32_t type);
int32_t productFallbackMessageBoxA(uint32_t owner, const char* text, const char* caption);
uint32_t productHelpTopic(uint32_t window, const char16_t* helpFile, uint32_t id);

}  // namespace hlx::platform
