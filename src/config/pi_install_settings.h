// Install settings: the client's update-check settings in the all-users "Install" key.
//
// PiInstallSettings reads and writes HKEY_LOCAL_MACHINE\...\CurrentVersion\Install (the ">>ALLUSERS"
// view), which only the machine's owner may write (others get 5 from the setters). The last-check
// text and the next-check date go to ...\CurrentVersion\Common\Install (the ">>ALLUSERSWR" view),
// which every user may write, through its member PiInstallSettingsWr. Getters never fail: a value
// that no source has gives the caller's default. Setters return the registry's code unchanged.
// PiInstallKey is a plain accessor of the same "Install" key for the administration calls.
#pragma once

#include <cstdint>

#include "config/pi_config_key_base.h"
#include "os/win_types.h"
#include "platform/pi_string.h"

// The Common\Install values; it lives only as the member of PiInstallSettings.
class PiInstallSettingsWr : public PiConfigKeyBase {
public:
    PiInstallSettingsWr();
    ~PiInstallSettingsWr() override;

    uint32_t setLastChecked(PiString text);
    PiString& getLastChecked(PiString& out, PiString defaultText);
    int32_t lastCheckedIsMandated();
    uint32_t setNextCheckDay(uint32_t value);
    uint32_t getNextCheckDay(uint32_t defaultValue);
    uint32_t setNextCheckMonth(uint32_t value);
    uint32_t getNextCheckMonth(uint32_t defaultValue);
    uint32_t setNextCheckYear(uint32_t value);
    uint32_t getNextCheckYear(uint32_t defaultValue);
    // Non-zero when any of the day, the month and the year is mandated.
    int32_t nextCheckIsMandated();
};

class HLX_EXPORT PiInstallSettings : public PiConfigKeyBase {
public:
    PiInstallSettings();
    ~PiInstallSettings() override;

    uint32_t setWhen(uint32_t value);
    uint32_t getWhen(uint32_t defaultValue);
    int32_t whenIsMandated();
    uint32_t setLastChecked(PiString text);
    PiString& getLastChecked(PiString& out, PiString defaultText);
    int32_t lastCheckedIsMandated();
    // "Local" and "Run silently" are 0 or 1: a setter stores 1 only for 1, a getter gives 1 only for 1.
    uint32_t setLocal(uint32_t value);
    uint32_t getLocal(uint32_t defaultValue);
    int32_t localIsMandated();
    uint32_t setRunSilently(uint32_t value);
    uint32_t getRunSilently(uint32_t defaultValue);
    int32_t runSilentlyIsMandated();
    uint32_t setDelay(uint32_t value);
    uint32_t getDelay(uint32_t defaultValue);
    int32_t delayIsMandated();
    uint32_t setFrequency(uint32_t value);
    uint32_t getFrequency(uint32_t defaultValue);
    int32_t frequencyIsMandated();
    uint32_t setNextCheckDay(uint32_t value);
    uint32_t getNextCheckDay(uint32_t defaultValue);
    uint32_t setNextCheckMonth(uint32_t value);
    uint32_t getNextCheckMonth(uint32_t defaultValue);
    uint32_t setNextCheckYear(uint32_t value);
    uint32_t getNextCheckYear(uint32_t defaultValue);
    int32_t nextCheckIsMandated();
    uint32_t setSrcDirPath(PiString text);
    PiString& getSrcDirPath(PiString& out, PiString defaultText);
    int32_t srcDirPathIsMandated();
    uint32_t setSourcePathList(PiString text);
    PiString& getSourcePathList(PiString& out, PiString defaultText);
    int32_t sourcePathListIsMandated();

private:
    PiInstallSettingsWr writable_;
};

// The "Install" key of the all-users tree (scope 1, the key itself, the main tree).
class PiInstallKey : public PiConfigKeyBase {
public:
    PiInstallKey();
    ~PiInstallKey() override;

    uint32_t getAttributeDword(const char* name, uint32_t lookup, uint32_t defaultValue);
    uint32_t setAttributeDword(const char* name, uint32_t value);
    // With a null name: the default text itself (empty for a null default), without a registry read.
    PiString& getAttribute(PiString& out, const char* name, uint32_t lookup, const char* defaultText);
    uint32_t setAttribute(const char* name, const char* text);
};
