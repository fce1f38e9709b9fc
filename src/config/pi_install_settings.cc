/*
 * Maps each install setting to one named registry value and fixes which sources its getter may
 * draw on. The classes keep no copy of a setting: reads and writes go through the key object that
 * the base class supplies. PiInstallSettings uses its own key for most settings and forwards the
 * last-check text and the next-check date to its writable member, so a change to those belongs in
 * the member's methods. PiInstallKey fixes only the key and leaves value names and lookup bits to
 * its caller.
 */
#include "config/pi_install_settings.h"

#include "config/config_words.h"

namespace {

constexpr const char* kInstall = "Install";
// These strings are the value names as stored, so changing one makes the settings already written
// under the old name unreachable.
constexpr const char* kWhen = "When";
constexpr const char* kLastChecked = "LastChecked";
constexpr const char* kLocal = "Local";
// This name contains a space, unlike its neighbours, and has to keep it to match the stored value.
constexpr const char* kRunSilently = "Run silently";
constexpr const char* kDelay = "Delay";
constexpr const char* kFrequency = "Frequency";
constexpr const char* kNextCheckDay = "NextCheckDay";
constexpr const char* kNextCheckMonth = "NextCheckMonth";
constexpr const char* kNextCheckYear = "NextCheckYear";
constexpr const char* kSrcDirPath = "SrcDirPath";
constexpr const char* kSourcePathList = "SourcePathList";

// The bits only say which sources may answer; their order in the expression has no effect on which
// source wins.
constexpr PiConfigLookup kMandatedConfiguredSuggested = kLookupMandated | kLookupConfigured | kLookupSuggested;
// Leaves suggestions out; the source directory is the setting read this way.
constexpr PiConfigLookup kMandatedConfigured = kLookupMandated | kLookupConfigured;

// An exact test for 1, not a test for non-zero: 2 gives 0.
uint32_t zeroOrOne(uint32_t value) { return value == 1 ? 1 : 0; }

// The value's mandate at the key's own place.
int32_t isMandated(const PiConfigKey& key, const char* name) {
    // The answer is passed on unchanged, so callers should test for non-zero rather than for 1.
    return key.attributeIsMandated(name, kPathOwn, nullptr, nullptr, nullptr, nullptr, kScopeOwn);
}

// Fills the caller's string and returns a reference to that same string, so the result lives as
// long as `out` does. The public getters take their default by value, which keeps it separate from
// `out` even when the caller passes one string for both.
PiString& readText(const PiConfigKey& key, PiString& out, const char* name, const PiString& defaultText,
                   PiConfigLookup lookup) {
    out = key.getAttribute(name, defaultText.c_str(), lookup);
    return out;
}

}  // namespace

// ---- PiInstallSettingsWr ----

PiInstallSettingsWr::PiInstallSettingsWr() : PiConfigKeyBase("", kInstall, ">>ALLUSERSWR", kPathKey, false) {}
PiInstallSettingsWr::~PiInstallSettingsWr() = default;

// The text travels as a C string, so it ends at the first NUL character.
uint32_t PiInstallSettingsWr::setLastChecked(PiString text) { return key().setAttribute(kLastChecked, text.c_str()); }
// Asks the configured source alone, so a mandated or suggested text does not appear in the result.
PiString& PiInstallSettingsWr::getLastChecked(PiString& out, PiString defaultText) {
    return readText(key(), out, kLastChecked, defaultText, kLookupConfigured);
}
int32_t PiInstallSettingsWr::lastCheckedIsMandated() { return isMandated(key(), kLastChecked); }
// The next-check date is three separate values with no joint write. Storing a date takes three
// calls, each with its own code to check.
uint32_t PiInstallSettingsWr::setNextCheckDay(uint32_t value) { return key().setAttributeDword(kNextCheckDay, value); }
// The default applies to each part on its own, so a date with one part missing mixes stored parts
// with the caller's default.
uint32_t PiInstallSettingsWr::getNextCheckDay(uint32_t defaultValue) {
    return key().getAttributeDword(kNextCheckDay, defaultValue, kMandatedConfiguredSuggested);
}
uint32_t PiInstallSettingsWr::setNextCheckMonth(uint32_t value) { return key().setAttributeDword(kNextCheckMonth, value); }
uint32_t PiInstallSettingsWr::getNextCheckMonth(uint32_t defaultValue) {
    return key().getAttributeDword(kNextCheckMonth, defaultValue, kMandatedConfiguredSuggested);
}
uint32_t PiInstallSettingsWr::setNextCheckYear(uint32_t value) { return key().setAttributeDword(kNextCheckYear, value); }
uint32_t PiInstallSettingsWr::getNextCheckYear(uint32_t defaultValue) {
    return key().getAttributeDword(kNextCheckYear, defaultValue, kMandatedConfiguredSuggested);
}
int32_t PiInstallSettingsWr::nextCheckIsMandated() {
    for (const char* name : {kNextCheckDay, kNextCheckMonth, kNextCheckYear}) {
        // Returns the first non-zero answer itself. If the day gives 0 and the month gives 1, the
        // result is 1 and the year is not asked.
        if (int32_t mandated = isMandated(key(), name)) return mandated;
    }
    return 0;
}

// ---- PiInstallSettings ----

PiInstallSettings::PiInstallSettings() : PiConfigKeyBase("", kInstall, ">>ALLUSERS", kPathKey, false) {}
PiInstallSettings::~PiInstallSettings() = default;

// The number is stored as given, with no range check.
uint32_t PiInstallSettings::setWhen(uint32_t value) { return key().setAttributeDword(kWhen, value); }
uint32_t PiInstallSettings::getWhen(uint32_t defaultValue) {
    return key().getAttributeDword(kWhen, defaultValue, kMandatedConfiguredSuggested);
}
int32_t PiInstallSettings::whenIsMandated() { return isMandated(key(), kWhen); }

// Goes to the member's key, not to this object's own; the move spares a second copy of the text.
uint32_t PiInstallSettings::setLastChecked(PiString text) { return writable_.setLastChecked(std::move(text)); }
PiString& PiInstallSettings::getLastChecked(PiString& out, PiString defaultText) {
    return writable_.getLastChecked(out, std::move(defaultText));
}
int32_t PiInstallSettings::lastCheckedIsMandated() { return writable_.lastCheckedIsMandated(); }

uint32_t PiInstallSettings::setLocal(uint32_t value) { return key().setAttributeDword(kLocal, zeroOrOne(value)); }
// The default passes through zeroOrOne too: getLocal(7) gives 0 when nothing is stored.
uint32_t PiInstallSettings::getLocal(uint32_t defaultValue) {
    return zeroOrOne(key().getAttributeDword(kLocal, defaultValue, kMandatedConfiguredSuggested));
}
int32_t PiInstallSettings::localIsMandated() { return isMandated(key(), kLocal); }

// Normalised before the write, so setRunSilently(2) stores 0.
uint32_t PiInstallSettings::setRunSilently(uint32_t value) {
    return key().setAttributeDword(kRunSilently, zeroOrOne(value));
}
uint32_t PiInstallSettings::getRunSilently(uint32_t defaultValue) {
    return zeroOrOne(key().getAttributeDword(kRunSilently, defaultValue, kMandatedConfiguredSuggested));
}
int32_t PiInstallSettings::runSilentlyIsMandated() { return isMandated(key(), kRunSilently); }

uint32_t PiInstallSettings::setDelay(uint32_t value) { return key().setAttributeDword(kDelay, value); }
uint32_t PiInstallSettings::getDelay(uint32_t defaultValue) {
    return key().getAttributeDword(kDelay, defaultValue, kMandatedConfiguredSuggested);
}
int32_t PiInstallSettings::delayIsMandated() { return isMandated(key(), kDelay); }

uint32_t PiInstallSettings::setFrequency(uint32_t value) { return key().setAttributeDword(kFrequency, value); }
uint32_t PiInstallSettings::getFrequency(uint32_t defaultValue) {
    return key().getAttributeDword(kFrequency, defaultValue, kMandatedConfiguredSuggested);
}
int32_t PiInstallSettings::frequencyIsMandated() { return isMandated(key(), kFrequency); }

// The date calls forward to the same member as the last-check text, so getters and setters must
// stay paired on that key.
uint32_t PiInstallSettings::setNextCheckDay(uint32_t value) { return writable_.setNextCheckDay(value); }
uint32_t PiInstallSettings::getNextCheckDay(uint32_t defaultValue) { return writable_.getNextCheckDay(defaultValue); }
uint32_t PiInstallSettings::setNextCheckMonth(uint32_t value) { return writable_.setNextCheckMonth(value); }
uint32_t PiInstallSettings::getNextCheckMonth(uint32_t defaultValue) { return writable_.getNextCheckMonth(defaultValue); }
uint32_t PiInstallSettings::setNextCheckYear(uint32_t value) { return writable_.setNextCheckYear(value); }
uint32_t PiInstallSettings::getNextCheckYear(uint32_t defaultValue) { return writable_.getNextCheckYear(defaultValue); }
int32_t PiInstallSettings::nextCheckIsMandated() { return writable_.nextCheckIsMandated(); }

uint32_t PiInstallSettings::setSrcDirPath(PiString text) { return key().setAttribute(kSrcDirPath, text.c_str()); }
// Mandated and configured values count here, but a suggested directory is ignored and the default
// is used instead.
PiString& PiInstallSettings::getSrcDirPath(PiString& out, PiString defaultText) {
    return readText(key(), out, kSrcDirPath, defaultText, kMandatedConfigured);
}
int32_t PiInstallSettings::srcDirPathIsMandated() { return isMandated(key(), kSrcDirPath); }

uint32_t PiInstallSettings::setSourcePathList(PiString text) {
    return key().setAttribute(kSourcePathList, text.c_str());
}
// The list is handled as one text and is not split here; only the configured source is read.
PiString& PiInstallSettings::getSourcePathList(PiString& out, PiString defaultText) {
    return readText(key(), out, kSourcePathList, defaultText, kLookupConfigured);
}
int32_t PiInstallSettings::sourcePathListIsMandated() { return isMandated(key(), kSourcePathList); }

// ---- PiInstallKey ----

PiInstallKey::PiInstallKey()
    : PiConfigKeyBase("", kInstall, kScopeAllUsers, kPathKey, static_cast<int32_t>(kPersistenceOrdinary)) {}
PiInstallKey::~PiInstallKey() = default;

// Takes the lookup before the default, while the key wants the default first. Both are integers,
// so swapping them would compile.
uint32_t PiInstallKey::getAttributeDword(const char* name, uint32_t lookup, uint32_t defaultValue) {
    return key().getAttributeDword(name, defaultValue, lookup);
}
uint32_t PiInstallKey::setAttributeDword(const char* name, uint32_t value) {
    return key().setAttributeDword(name, value);
}
// Here too the lookup and the default change places on the way to the key.
PiString& PiInstallKey::getAttribute(PiString& out, const char* name, uint32_t lookup, const char* defaultText) {
    out = name == nullptr ? PiString(defaultText) : key().getAttribute(name, defaultText, lookup);
    return out;
}
uint32_t PiInstallKey::setAttribute(const char* name, const char* text) { return key().setAttribute(name, text); }
