// System names compared as the system compares them: without regard to case (the string types'
// ignore-case search), narrow or wide.
#pragma once

#include <string_view>
#include <type_traits>

#include "platform/pi_string.h"

namespace hlx::comm {

template <class Char>
bool sameNameIgnoringCase(const Char* a, const Char* b) {
    const std::basic_string_view<Char> left(a), right(b);
    if (left.size() != right.size()) return false;
    if constexpr (std::is_same_v<Char, char>) {
        return PiString(a).find(b, right.size(), 0, true) == 0;
    } else {
        return PiWString(a).find(b, right.size(), 0, true) == 0;
    }
}

}  // namespace hlx::comm
