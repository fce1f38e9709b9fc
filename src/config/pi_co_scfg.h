// PiCoSCfg: the configuration of the host systems as the communication component sees it.
//
// One PiConfigKey bound to the per-user component key "Communication" reaches everything: which
// environments and systems exist (forwarded to the key's environment operations), the stored
// connection settings of a system (fill puts them into a system object with its can-modify marks,
// save stores them back), the cached IP address of a system, and the 60-byte tuning blocks of the
// connection parameters (a system's block over the general one over the built-in row).
//
// Places, below the per-user root (main tree) or its "\Volatile" section:
//   system values            Environments\ENV\SYS\Communication           main      path kind 10
//   general values           Communication                                main      path kind 2
//   volatile system values   Environments\ENV\SYS\Communication           volatile  path kind 10
//   connected system         Environments\Connected Systems\SYS           volatile  path kind 8
//   connected system values  Environments\Connected Systems\SYS\Communication volatile  path kind 10
//
// The environment of an operation is its argument when given and not empty, else the name set on
// the key, else the active environment. Every operation exists in an ANSI form and a wide form
// (suffix W) that behave alike; the ANSI forms convert their texts with the thread's ANSI code page.
// Trace lines go to dTraceComm and begin with "scfg:". An object is used by one thread at a time;
// save serialises the saves of one system across threads and processes with the named mutex
// "PiCoSCfg-save-" + system name.
#pragma once

#include <cstdint>
#include <vector>

#include "config/pi_config_key.h"
#include "os/win_types.h"
#include "platform/pi_string.h"

class PiCoSystem;
struct PiCoSystemSettings;

// Where a system stands: 0 connected (listed under the volatile "Connected Systems"), 1 configured
// in an environment.
using PiCoScfg_System_Status = uint32_t;

class HLX_EXPORT PiCoSCfg {
  public:
    PiCoSCfg();
    PiCoSCfg(const PiCoSCfg&) = delete;
    PiCoSCfg& operator=(const PiCoSCfg&) = delete;
    virtual ~PiCoSCfg();

    // Equal when the two keys are equal.
    bool operator==(const PiCoSCfg& other) const;
    bool operator!=(const PiCoSCfg& other) const;

    PiConfigKey& key() { return key_; }

    // Forwarders to the key's environment and system operations (their codes unchanged).
    uint32_t removeEnvironment(const char* environment);
    uint32_t removeEnvironmentW(const char16_t* environment);
    uint32_t getConfigSystemList(std::vector<PiString>& names, const char* environment);
    uint32_t getConfigSystemListW(std::vector<PiWString>& names, const char16_t* environment);
    uint32_t getNumEnvironments(uint32_t* count);
    uint32_t getEnvironment(uint32_t index, PiString& name);
    uint32_t getEnvironmentW(uint32_t index, PiWString& name);
    uint32_t environmentIsAvailable(const char* environment, int32_t* flag);
    uint32_t environmentIsAvailableW(const char16_t* environment, int32_t* flag);
    uint32_t systemIsAvailable(const char* environment, const char* system, int32_t* flag);
    uint32_t systemIsAvailableW(const char16_t* environment, const char16_t* system, int32_t* flag);
    uint32_t createEnvironment(const char* environment);
    uint32_t createEnvironmentW(const char16_t* environment);
    // Calls activeEnvironmentChanged on success.
    uint32_t setActiveEnvironment(const char* environment);
    uint32_t setActiveEnvironmentW(const char16_t* environment);
    uint32_t renameEnvironment(const char* oldName, const char* newName);
    uint32_t renameEnvironmentW(const char16_t* oldName, const char16_t* newName);
    uint32_t setDefaultSystemName(const char* system, const char* environment);
    uint32_t setDefaultSystemNameW(const char16_t* system, const char16_t* environment);
    uint32_t getDefaultSystemName(PiString& system, const char* environment);
    uint32_t getDefaultSystemNameW(PiWString& system, const char16_t* environment);
    uint32_t environmentIsMandated(const char* environment, int32_t* flag);
    uint32_t environmentIsMandatedW(const char16_t* environment, int32_t* flag);
    uint32_t systemIsMandated(const char* system, int32_t* flag, const char* environment);
    uint32_t systemIsMandatedW(const char16_t* system, int32_t* flag, const char16_t* environment);

    // Status 0: deletes the connected-system key (a failure only traced); status 1: removes the
    // configured system; any other status 87, nothing deleted.
    uint32_t removeSystem(const char* system, PiCoScfg_System_Status status, const char* environment);
    uint32_t removeSystemW(const char16_t* system, PiCoScfg_System_Status status,
                           const char16_t* environment);
    // 0 with out 0 for a null or empty system; status 0: whether the connected-system key exists;
    // status 1: whether the system is available in the environment; any other status 1, out unchanged.
    uint32_t getSystemStatus(const char* system, PiCoScfg_System_Status status, int32_t* flag,
                             const char* environment);
    uint32_t getSystemStatusW(const char16_t* system, PiCoScfg_System_Status status, int32_t* flag,
                              const char16_t* environment);
    // The active environment held by the key; 8999 (out unchanged) when there is none.
    uint32_t getCurrentEnvironment(PiString& name);
    uint32_t getCurrentEnvironmentW(PiWString& name);
    // Type 0: the system's "User ID"; type 1: the connected system's; other types 4011.
    uint32_t getUserID(const char* system, PiString& userId, uint32_t type, const char* environment);
    uint32_t getUserIDW(const char16_t* system, PiWString& userId, uint32_t type,
                        const char16_t* environment);
    // The stored "Signon Mode" (default 0); always 0.
    uint32_t getSignonMode(const char* system, uint32_t* mode);
    uint32_t getSignonModeW(const char16_t* system, uint32_t* mode);
    // 1 when the stored "Password Mode" is not 0; always 0.
    uint32_t getPasswordMode(const char* system, uint32_t* flag);
    uint32_t getPasswordModeW(const char16_t* system, uint32_t* flag);
    // Stores 1 for mode 1, else 0; always 0.
    uint32_t setPasswordMode(const char* system, uint32_t mode);
    uint32_t setPasswordModeW(const char16_t* system, uint32_t mode);

    // Fills the system object from the stored values of its system and sets its can-modify marks;
    // 4014 for a null object, else 0 (a value that a setter refuses becomes 0, or 30 for the time-out).
    uint32_t fill(PiCoSystem* system);
    // Stores the object's values for its system. 8505 when the environment does not exist (nothing
    // written); 6116 when the system is configured there and overwrite is 0 (only the host values,
    // and the signon mode and user ID when none was stored, written); the object's lookup code.
    uint32_t save(PiCoSystem* system, uint32_t overwrite, const char* environment);
    uint32_t saveW(PiCoSystem* system, uint32_t overwrite, const char16_t* environment);

    // The stored IP address (at most 46 characters and a terminator into the 47-character buffer);
    // the mandated and suggested values count only with lookup mode 4. The cache time, the may-change
    // flag of the stored lookup mode (only when no mode is given) and the mode may be null. 87 for a
    // null buffer, else 0.
    uint32_t getIPAddress(char* address, const char* system, const char* environment, uint32_t* cacheTime,
                          int32_t* mayChange, const uint32_t* lookupMode);
    uint32_t getIPAddressW(char16_t* address, const char16_t* system, const char16_t* environment,
                           uint32_t* cacheTime, int32_t* mayChange, const uint32_t* lookupMode);
    // For a system configured in the environment: the address, the time of caching (seconds since
    // 1970, low 32 bits; also into `time`) and the volatile lookup-done mark. Always 0.
    uint32_t setIPAddress(const char* address, const char* system, const char* environment, uint32_t* time);
    uint32_t setIPAddressW(const char16_t* address, const char16_t* system, const char16_t* environment,
                           uint32_t* time);
    uint32_t getIPAddressLookupDone(uint32_t* flag, const char* system, const char* environment);
    uint32_t getIPAddressLookupDoneW(uint32_t* flag, const char16_t* system, const char16_t* environment);

    // A binary value of `size` bytes: the system's (when a system is named) over the general one over
    // the default. A stored value of another type or another length than `size` counts as missing.
    // `level` (may be null) is 0 default, 1 general, 2 system. 87 for a null buffer, else 0.
    uint32_t getBinaryAttribute(const char* name, const char* system, unsigned char* buffer,
                                const unsigned char* defaultData, uint32_t size, uint32_t* level);
    uint32_t getBinaryAttributeW(const char16_t* name, const char16_t* system, unsigned char* buffer,
                                 const unsigned char* defaultData, uint32_t size, uint32_t* level);
    // Writes (null data: deletes) the value at the system level (the system must be configured in
    // the key's own environment: 8504, or the test's code) or, with no system, the general level.
    uint32_t setBinaryAttribute(const char* name, const char* system, const unsigned char* data,
                                uint32_t size);
    uint32_t setBinaryAttributeW(const char16_t* name, const char16_t* system, const unsigned char* data,
                                 uint32_t size);
    // The built-in tuning row of the service into the buffer (at most `size` bytes); 4014 for a null
    // buffer, 111 when size is below 60.
    uint32_t getDefaultParms(uint32_t service, unsigned char* buffer, uint32_t size);

    // 1 when the connected-system key of the system exists.
    uint32_t systemIsConnected(const char* system);
    uint32_t systemIsConnectedW(const char16_t* system);

    // Hooks at which a password-provider registration may be updated; they do nothing and return 0.
    uint32_t activeEnvironmentChanged(const char* environment);
    uint32_t activeEnvironmentChangedW(const char16_t* environment);
    uint32_t updatePasswordProvider(const char* system, uint32_t windowsLogon);
    uint32_t updatePasswordProviderW(const char16_t* system, uint32_t windowsLogon);
    uint32_t removePasswordProvider(const char* system);
    uint32_t removePasswordProviderW(const char16_t* system);

    // The stored settings of the system (a fill reads them; comm/pi_co_system_config.cc applies them);
    // 4014 for a null argument, else 0.
    uint32_t readSystemSettings(const char16_t* system, PiCoSystemSettings* settings);
    // Stores a system object's settings for its system (save's codes; the object's lock and use count
    // are the caller's).
    uint32_t saveSystemSettings(const PiCoSystemSettings& settings, uint32_t overwrite,
                                const char16_t* environment, bool wideForm);

  private:
    uint32_t saveCore(PiCoSystem* system, uint32_t overwrite, const char16_t* environment, bool wideForm);

    PiConfigKey key_;
};

namespace hlx::config {

// How long save waits for the named mutex of a system (10000 ms unless a test changes it).
uint32_t scfgSaveLockTimeout();
void setScfgSaveLockTimeout(uint32_t milliseconds);

}  // namespace hlx::config
