/*
 * Keeps one process-wide provider pointer in an atomic. Each dialog query loads it once, so its
 * null test and the call after it see the same provider even while another thread registers.
 */
#include "comm/bidi_style_provider.h"

#include <atomic>

namespace hlx::comm {

namespace {

std::atomic<const BidiStyleProvider*> gProvider{nullptr};

}  // namespace

const BidiStyleProvider* registerBidiStyleProvider(const BidiStyleProvider* provider) {
    return gProvider.exchange(provider);
}

bool dialogLanguageIsBidi() {
    const BidiStyleProvider* provider = gProvider.load();
    return provider != nullptr && provider->bidiLanguageIsBidi();
}

uint32_t dialogBidiExStyle(uint32_t exStyle) {
    const BidiStyleProvider* provider = gProvider.load();
    return provider != nullptr ? provider->bidiExStyle(exStyle) : exStyle;
}

}  // namespace hlx::comm
