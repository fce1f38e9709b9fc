#include "security/pi_sy_sec.h"
#include "platform/return_codes.h"

uint32_t PiSySec::setSystemName(const char* name) {
    if (name == nullptr) return hlx::rc::kNullPointer;
    if (*name == '\0') return hlx::rc::kInvalidParameter;
    systemName_ = PiString(name);
    systemNameW_ = systemName_.toWide();
    return 0;
}

uint32_t PiSySec::setSystemNameW(const char16_t* name) {
    if (name == nullptr) return hlx::rc::kNullPointer;
    if (*name == u'\0') return hlx::rc::kInvalidParameter;
    systemNameW_ = PiWString(name);
    systemName_ = systemNameW_.toNarrow();
    return 0;
}
