/*
 * Forwards message boxes and help requests to the registered provider, and falls back to the UI
 * host's box, or to a failure code for help, while there is none. The only state is one atomic
 * pointer, which registration swaps and each call reads once.
 */
#include "platform/message_box_provider.h"

#include <atomic>
#include <string>

#include "os/ui_host.h"

namespace hlx::platform {

namespace {

constexpr uint32_t kHelpFailed = 31;

std::atomic<const MessageBoxProvider*> gProvider{nullptr};

}  // namespace

// A call that loaded the old pointer before the exchange may still be running in it, so the
// returned provider must not be destroyed at once.
const MessageBoxProvider* registerMessageBoxProvider(const MessageBoxProvider* provider) {
    return gProvider.exchange(provider);
}

int32_t productMessageBoxExW(uint32_t owner, const char16_t* text, const char16_t* caption, uint32_t type) {
    const MessageBoxProvider* provider = gProvider.load();
    if (provider != nullptr) return provider->messageBoxExW(owner, text, caption, type);
    return hlx::os::ui::messageBoxW(owner, text, caption, type);
}

int32_t productMessageBoxA(uint32_t owner, const char* text, const char* caption, uint32_t type) {
    const MessageBoxProvider* provider = gProvider.load();
    if (provider != nullptr) return provider->messageBoxA(owner, text, caption, type);
    return hlx::os::ui::messageBoxA(owner, text, caption, type);
}

int32_t productFallbackMessageBoxA(uint32_t owner, const char* text, const char* caption) {
    const MessageBoxProvider* provider = gProvider.load();
    if (provider != nullptr) return provider->fallbackMessageBoxA(owner, text, caption);
    // A null text gives way to the caption and a null caption to an empty string, since appending
    // a null char pointer to a std::string is undefined.
    const std::string shown = std::string("HLXNL0202 - ") + (text != nullptr ? text : caption != nullptr ? caption : "");
    return hlx::os::ui::messageBoxA(owner, shown.c_str(), caption, 0);
}

uint32_t productHelpTopic(uint32_t window, const char16_t* helpFile, uint32_t id) {
    const MessageBoxProvider* provider = gProvider.load();
    return provider != nullptr ? provider->showHelpTopic(window, helpFile, id) : kHelpFailed;
}

}  // namespace hlx::platform
