/*
 * Asks the configuration lookup for a number and counts only an exact 1 as on, so other nonzero
 * values read as off.
 */
#include "security/fips_mode_setting.h"

#include "config/config_words.h"
#include "config/pi_config_key.h"

namespace hlx::security {

bool fipsModeSettingOn() {
    PiConfigKey key("", "Security", 0, 2, 1);
    PiConfigOrigin origin = 0;
    uint32_t value = key.getAttributeDwordEx(&origin, "FIPS Mode", 1, kLookupAll, 2, "", "Security",
                                             nullptr, nullptr, 1, 1);
    return value == 1;
}

}  // namespace hlx::security
