// The operations of the library entry whose owners are not built yet (entry_pending.cc), and the
// configuration key that every DllMain call builds first. Steps whose owners exist are declared in
// their owners' headers.
#pragma once

#include <cstdint>

#include "config/pi_config_key.h"
#include "os/win_types.h"

namespace hlx::platform {

// The configuration key that every DllMain call builds first (the configuration store's default key:
// building it verifies the active environment).
using EntryConfigKey = PiConfigKey;

void disableThreadLibraryCalls(hlx::os::ModuleHandle module);  // no thread notifications on Linux

}  // namespace hlx::platform
