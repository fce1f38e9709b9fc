// The two process-wide view names of the service settings (built in their step of the static
// construction, platform/init_order.h): the per-user view of ServiceSettings and the all-users view of
// ServiceUsageKey.
#pragma once

#include "platform/pi_string.h"

extern const PiString serviceSettingsView;  // ">>CURUSER"
extern const PiString serviceUsageView;     // ">>ALLUSERS"
