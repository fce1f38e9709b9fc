// SecuritySettings: the client's security settings in the configuration key "Security": password
// caching, "AllowIRC" and the days of warning before a password expires (per user), and FIPS mode
// (one setting for all users of the computer).
//
// Reads look at a policy's mandate first, then the configured value, then a suggestion, then the
// default. A stored value that is not one the setting takes is replaced in the store by its default
// (or, for the warning days, by the limit 366) when it is read. The object is short-lived: construct,
// ask, destroy.
#pragma once

#include <cstdint>

#include "config/pi_config_key_base.h"
#include "os/win_types.h"

class HLX_EXPORT SecuritySettings : public PiConfigKeyBase {
public:
    static constexpr uint32_t kMaxWarningDays = 366;

    SecuritySettings();
    ~SecuritySettings() override;

    // "PasswordCaching", text "0" or "1", default "1".
    uint32_t isPasswordCacheEnabled();
    uint32_t enablePasswordCache();
    uint32_t disablePasswordCache();
    uint32_t getDefaultPasswordCache();
    // 0 when a policy mandates the value, else 1 (likewise for the other two per-user settings).
    uint32_t canModifyPasswordCacheSetting();

    // "AllowIRC", text "0" or "1", default "0".
    uint32_t isIRCAllowed();
    uint32_t allowIRC();
    uint32_t disallowIRC();
    uint32_t getDefaultIRC();
    uint32_t canModifyIRCSetting();

    // "PasswordExpirationWarningDays", decimal text, 0 to 366, default "14"; a text without digits
    // reads as 0. The setter stores at most 366.
    uint32_t getWarningDays();
    uint32_t setWarningDays(uint32_t days);
    uint32_t getDefaultWarningDays();
    uint32_t canModifyWarningDays();

    // "FIPS Mode" of all users, a 32-bit number, default 1: on when it is 1. The setter stores 1 or 0.
    bool getFIPSMode();
    uint32_t setFIPSMode(bool on);

private:
    uint32_t readFlag(const char* name, const char* defaultText, uint32_t defaultValue);
    uint32_t canModify(const char* name) const;
};
