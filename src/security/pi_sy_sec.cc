#include "security/pi_sy_sec.h"

uint32_t PiSySec::setSystemName(const char* name) {
    if (name == nullptr) return 4014;
    if (*name == '\0') return 87;
    systemName_ = PiString(name);
    systemNameW_ = systemName_.toWide();
    return 0;
}

uint32_t PiSySec::setSystemNameW(const char16_t* name) {
    if (name == nullptr) return 4014;
    if (*name == u'\0') return 87;
    systemNameW_ = PiWString(name);
    systemName_ = systemNameW_.toNarrow();
    return 0;
}
