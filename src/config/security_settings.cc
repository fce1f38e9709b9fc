/*
 * Reads and writes the client's security settings through configKey_, the key object of the base
 * class. The three per-user settings are stored as text: the two flags share readFlag, the warning
 * days are converted to and from decimal, and canModify tells for all three whether a mandate
 * blocks a change. FIPS mode is a 32-bit number for all users and bypasses these helpers. Reading
 * a per-user setting can also write, because an unfit stored text is replaced on the spot.
 */
#include "config/security_settings.h"

#include <cstring>

#include "config/config_words.h"
#include "platform/number_text.h"

namespace {

constexpr char kPasswordCaching[] = "PasswordCaching";
constexpr char kAllowIrc[] = "AllowIRC";
constexpr char kWarningDays[] = "PasswordExpirationWarningDays";
constexpr char kFipsMode[] = "FIPS Mode";
constexpr char kSecurityKey[] = "Security";

// The first three must agree with the default texts "1", "0" and "14" in the getters: readFlag
// stores the text but returns the number.
constexpr uint32_t kDefaultPasswordCache = 1;
constexpr uint32_t kDefaultIrc = 0;
constexpr uint32_t kDefaultWarningDays = 14;
constexpr uint32_t kDefaultFipsMode = 1;

}  // namespace

SecuritySettings::SecuritySettings()
    : PiConfigKeyBase("", kSecurityKey, kScopeCurrentUser, kPathKey, int32_t{kPersistenceOrdinary}) {}

SecuritySettings::~SecuritySettings() = default;

// The text must match exactly, so "01" is replaced too: a stored "yes" for PasswordCaching becomes
// "1", and 1 is returned. The result of the write is not looked at, so the default comes back even
// if storing fails.
uint32_t SecuritySettings::readFlag(const char* name, const char* defaultText, uint32_t defaultValue) {
    const PiString text = configKey_.getAttribute(name, defaultText, kLookupAll);
    if (std::strcmp(text.c_str(), "0") == 0) return 0;
    if (std::strcmp(text.c_str(), "1") == 0) return 1;
    configKey_.setAttribute(name, defaultText);
    return defaultValue;
}

uint32_t SecuritySettings::canModify(const char* name) const {
    return configKey_.attributeIsMandated(name, kPathOwn, nullptr, nullptr, nullptr, nullptr, kScopeOwn) != 0 ? 0
                                                                                                              : 1;
}

uint32_t SecuritySettings::isPasswordCacheEnabled() { return readFlag(kPasswordCaching, "1", kDefaultPasswordCache); }

uint32_t SecuritySettings::enablePasswordCache() { return configKey_.setAttribute(kPasswordCaching, "1"); }

uint32_t SecuritySettings::disablePasswordCache() { return configKey_.setAttribute(kPasswordCaching, "0"); }

uint32_t SecuritySettings::getDefaultPasswordCache() { return kDefaultPasswordCache; }

uint32_t SecuritySettings::canModifyPasswordCacheSetting() { return canModify(kPasswordCaching); }

uint32_t SecuritySettings::isIRCAllowed() { return readFlag(kAllowIrc, "0", kDefaultIrc); }

uint32_t SecuritySettings::allowIRC() { return configKey_.setAttribute(kAllowIrc, "1"); }

uint32_t SecuritySettings::disallowIRC() { return configKey_.setAttribute(kAllowIrc, "0"); }

uint32_t SecuritySettings::getDefaultIRC() { return kDefaultIrc; }

uint32_t SecuritySettings::canModifyIRCSetting() { return canModify(kAllowIrc); }

uint32_t SecuritySettings::getWarningDays() {
    const PiString text = configKey_.getAttribute(kWarningDays, "14", kLookupAll);
    const uint32_t days = textToUint(text.c_str(), 10);
    // The limit itself passes; a stored "400" is rewritten as "366" and returned as 366.
    if (days <= kMaxWarningDays) return days;
    setWarningDays(kMaxWarningDays);
    return kMaxWarningDays;
}

uint32_t SecuritySettings::setWarningDays(uint32_t days) {
    // Twelve characters hold any 32-bit number in decimal: ten digits and the terminator.
    char text[12];
    uintToText(days < kMaxWarningDays ? days : kMaxWarningDays, text, 10);
    return configKey_.setAttribute(kWarningDays, text);
}

uint32_t SecuritySettings::getDefaultWarningDays() { return kDefaultWarningDays; }

uint32_t SecuritySettings::canModifyWarningDays() { return canModify(kWarningDays); }

bool SecuritySettings::getFIPSMode() {
    // Key and scope are given in full because the object was constructed for the current user. A
    // stored 2 reads as off and, unlike in readFlag, is not rewritten.
    return configKey_.getAttributeDwordEx(nullptr, kFipsMode, kDefaultFipsMode, kLookupAll, kPathKey, "",
                                          kSecurityKey, "", "", kScopeAllUsers, kPersistenceOrdinary) == 1;
}

uint32_t SecuritySettings::setFIPSMode(bool on) {
    // Key, scope and persistence must stay the same as in getFIPSMode, or the value written is not
    // the one read.
    return configKey_.setAttributeDwordEx(kFipsMode, on ? 1 : 0, kPathKey, "", kSecurityKey, "", "", kScopeAllUsers,
                                          kPersistenceOrdinary);
}
