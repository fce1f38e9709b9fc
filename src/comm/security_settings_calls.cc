// The hlxSY_ calls on the client's security settings and the process's FIPS mode. Each settings call
// reads or changes one setting through a SecuritySettings object of its own, under a scope trace on
// "Security" named for the setting's operation; the FIPS calls are not traced.
#include <cstdint>

#include "comm/security_obj.h"
#include "config/security_settings.h"
#include "hlx/hlxsy.h"
#include "service/call_frame.h"
#include "service/scope_trace.h"
#include "service/trace_stream.h"
#include "transport/fips_mode.h"

namespace {

using CallFrameBool = hlx::service::CallFrame<ScopeTrace::kBoolByte, uint8_t>;

constexpr uint32_t kFipsFix = 0;
constexpr uint32_t kFipsMarkUnavailable = 3;

// An answer of the settings, 1 or 0, traced as true or false.
template <uint32_t N>
uint32_t answer(const char (&name)[N], uint32_t (SecuritySettings::*ask)()) {
    CallFrameBool frame(dTraceSecurity, name);
    return traced(frame, [&]() -> uint8_t {
        SecuritySettings settings;
        return (settings.*ask)() != 0 ? 1 : 0;
    });
}

// A change of the settings; 0.
template <uint32_t N, class Change>
uint32_t change(const char (&name)[N], Change&& apply) {
    hlx::service::CallFrameRc frame(dTraceSecurity, name);
    return traced(frame, [&]() -> uint32_t {
        SecuritySettings settings;
        apply(settings);
        return 0;
    });
}

}  // namespace

uint32_t hlxSY_IsPasswordCacheEnabled() {
    return answer("IsPasswordCacheEnabled", &SecuritySettings::isPasswordCacheEnabled);
}

uint32_t hlxSY_EnablePasswordCache() {
    return change("EnablePasswordCache", [](SecuritySettings& s) { s.enablePasswordCache(); });
}

uint32_t hlxSY_DisablePasswordCache() {
    return change("DisablePasswordCache", [](SecuritySettings& s) { s.disablePasswordCache(); });
}

uint32_t hlxSY_CanModifyPasswordCacheSetting() {
    return answer("CanModifyPasswordCacheSetting", &SecuritySettings::canModifyPasswordCacheSetting);
}

uint32_t hlxSY_IsIRCAllowed() {
    return answer("IsIRCAllowed", &SecuritySettings::isIRCAllowed);
}

uint32_t hlxSY_AllowIRC() {
    return change("AllowIRC", [](SecuritySettings& s) { s.allowIRC(); });
}

uint32_t hlxSY_DisallowIRC() {
    return change("DisallowIRC", [](SecuritySettings& s) { s.disallowIRC(); });
}

uint32_t hlxSY_CanModifyIRCSetting() {
    return answer("CanModifyIRCSetting", &SecuritySettings::canModifyIRCSetting);
}

uint32_t hlxSY_GetWarningDays(uint32_t* days) {
    hlx::service::CallFrameRc frame(dTraceSecurity, "GetWarningDays");
    return traced(frame, [&]() -> uint32_t {
        if (days == nullptr) return hlx::comm::sy::kNullPointer;
        SecuritySettings settings;
        *days = settings.getWarningDays();
        return 0;
    });
}

uint32_t hlxSY_SetWarningDays(uint32_t days) {
    return change("SetWarningDays", [days](SecuritySettings& s) { s.setWarningDays(days); });
}

uint32_t hlxSY_CanModifyWarningDays() {
    return answer("CanModifyWarningDays", &SecuritySettings::canModifyWarningDays);
}

uint32_t hlxSY_GetAndLockFIPSMode() {
    return fipsModeGetAndLock(kFipsFix);
}

uint32_t hlxSY_SetFIPSUnavailable() {
    return fipsModeGetAndLock(kFipsMarkUnavailable);
}
