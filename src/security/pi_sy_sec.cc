#include "security/pi_sy_sec.h"
#include "platform/return_codes.h"

#include <cstring>

#include "transport/pi_co_system_attrs.h"

uint32_t PiSySec::setSysObjID(PiCoSystemAttrs* attrs) {
    systemAttrs_ = attrs;
    labelText_[0] = '\0';
    if (attrs != nullptr && attrs->labelNumber != nullptr) {
        // The digits of a sequence number of 1 to 9999; anything longer is cut to the field.
        std::strncpy(labelText_, attrs->labelNumber, sizeof(labelText_) - 1);
        labelText_[sizeof(labelText_) - 1] = '\0';
    }
    sock_.setSysObjID(labelText_);
    return 0;
}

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
