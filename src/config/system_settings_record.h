// The stored settings of one configured system, as the configuration store reads and writes them for
// a system object: each value with its can-modify mark (0 when a policy mandates the value). The
// system object (comm/pi_co_system.h) applies a record that PiCoSCfg read, and hands one to
// PiCoSCfg to save; the configuration store itself never reaches the object.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pi_string.h"

struct PiCoSystemSetting {
    uint32_t value = 0;
    uint32_t canModify = 1;
};

struct PiCoSystemSettings {
    // Read for a fill (the marks of the values whose setters a mandate guards).
    uint32_t hostCcsid = 0;
    uint32_t hostVrm = 0;
    uint32_t adminSystemIndicator = 0;
    PiCoSystemSetting ipAddressLookupMode;
    PiCoSystemSetting portLookupMode;
    uint32_t connectTimeout = 0;
    PiCoSystemSetting secureSockets;
    PiCoSystemSetting persistenceMode;
    PiCoSystemSetting defaultUserMode;
    PiWString defaultUserId;
    uint32_t defaultUserIdCanModify = 1;
    PiWString description;
    uint32_t descriptionCanModify = 1;

    // Given for a save, besides the values above (marks unused).
    std::string systemName;   // the object's system name in both forms
    PiWString systemNameW;
    std::string ipAddrOverride;  // empty: none
};
