// The right-to-left decision of the system objects' own dialogs (the verify dialog), which national
// language support above this layer owns: it registers its bidiLanguageIsBidi and bidiExStyle here
// when the library loads (nls/nls_providers.cc). Unregistered, every dialog reads left to right: no
// language is bidirectional and an extended style keeps its bits. Registration and calls are safe
// from any thread.
#pragma once

#include <cstdint>

namespace hlx::comm {

class BidiStyleProvider {
  public:
    virtual bool bidiLanguageIsBidi() const = 0;
    // The extended style with the right-to-left reading bits added when the interface reads right
    // to left.
    virtual uint32_t bidiExStyle(uint32_t exStyle) const = 0;

  protected:
    ~BidiStyleProvider() = default;
};

// Installs the provider (null: none; it must outlive every call) and returns the previous one.
const BidiStyleProvider* registerBidiStyleProvider(const BidiStyleProvider* provider);

bool dialogLanguageIsBidi();
uint32_t dialogBidiExStyle(uint32_t exStyle);

}  // namespace hlx::comm
