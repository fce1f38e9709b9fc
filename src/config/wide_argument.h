// WideArgument: a narrow text argument in wide form (converted with the thread's ANSI code page), for
// the ANSI forms of operations built on their wide forms. A null text stays null. Not copyable: the
// pointer it gives is into its own text.
#pragma once

#include "platform/pi_string.h"

namespace hlx::config {

class WideArgument {
public:
    explicit WideArgument(const char* text)
        : text_(text != nullptr ? PiString(text).toWide() : PiWString()), null_(text == nullptr) {}
    WideArgument(const WideArgument&) = delete;
    WideArgument& operator=(const WideArgument&) = delete;
    operator const char16_t*() const { return null_ ? nullptr : text_.c_str(); }

private:
    PiWString text_;
    bool null_;
};

}  // namespace hlx::config
