/*
 * Defines two view strings at an explicit init priority, so that static objects of later
 * priorities can use them.
 */
#include "service/settings/service_settings_views.h"

#include "os/init_order.h"

const PiString serviceSettingsView __attribute__((init_priority(hlx::init::kServiceSettingsStrings)))(">>CURUSER");
const PiString serviceUsageView __attribute__((init_priority(hlx::init::kServiceSettingsStrings)))(">>ALLUSERS");
