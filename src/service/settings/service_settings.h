// ServiceSettings: two options of the service daemon, per user ("Service\Hlxsvd"), read mandated,
// then configured, then suggested, with their defaults when none is set.
#pragma once

#include <cstdint>

#include "config/pi_config_key_base.h"
#include "os/win_types.h"

class HLX_EXPORT ServiceSettings : public PiConfigKeyBase {
public:
    ServiceSettings();
    ~ServiceSettings() override;

    // False when "Autostart background service job" is mandated by a policy.
    bool canChangeAutostart() const;
    // "Autostart background service job" (default 0) and "Display msg at service job startup"
    // (default 1); the setters give the write's code.
    uint32_t getAutostart() const;
    uint32_t setAutostart(uint32_t value);
    uint32_t getDisplayStartupMessage() const;
    uint32_t setDisplayStartupMessage(uint32_t value);
    uint32_t defaultAutostart() const;
    uint32_t defaultDisplayStartupMessage() const;
};
