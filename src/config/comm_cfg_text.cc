/*
 * Builds the sub-key paths under which passwords are kept and copies text into callers' fixed
 * buffers, measuring first in both cases so that a result too long for its limit leaves the target
 * untouched.
 */
#include "config/comm_cfg_text.h"

#include <cstring>

#include "config/pi_co_comm_cfg.h"

namespace hlx::config {

bool timeStampsPath(const PiWString& system, const PiWString* user, PiWString* path) {
    size_t length = std::char_traits<char16_t>::length(kTimeStampsKey) + 1 + system.size();
    if (user != nullptr) length += 1 + user->size();
    // For ".windows" and "anna" the length is 11 + 1 + 8 + 1 + 4 = 25, so 26 with the terminator.
    if (length + 1 > PiCoCommCfg::kPathCapacity) return false;
    PiWString out = kTimeStampsKey;
    out += u'\\';
    out += system;
    if (user != nullptr) {
        out += u'\\';
        out += *user;
    }
    *path = std::move(out);
    return true;
}

bool copyOut(const PiWString& text, char16_t* out, uint32_t capacity) {
    if (text.size() + 1 > capacity) return false;
    std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
    out[text.size()] = 0;
    return true;
}

bool copyOut(const PiWString& text, char* out, uint32_t capacity) {
    PiString narrow = text.toNarrow();
    bool fits = narrow.size() + 1 <= capacity;
    if (fits) {
        std::memcpy(out, narrow.data(), narrow.size());
        out[narrow.size()] = 0;
    }
    wipe(narrow);
    return fits;
}

}  // namespace hlx::config
