// The service component's ope environment: the process record through which the service code uses
// ope objects (pools, shared storage), with the application name "Velmorix", so that its objects are
// named "@ope@...@Velmorix@<name>".
//
// The environment is opened on first use (at the latest by the runtime block's attach at load) and
// closed at unload, after the runtime block is freed. Opening is serialised; a copy handed out stays
// valid until the environment is closed, which happens only at unload when no other thread of the
// library runs.
#pragma once

#include <cstdint>

#include "os/win_types.h"
#include "platform/ope_types.h"

// 1 when the environment is open, opening it when it is not; 0 when opening fails.
HLX_EXPORT hlx::os::BOOL openSvOpeEnv();
// Closes an open environment: 1 (and closed) on success, 0 (still open) on failure; 1 when not open.
HLX_EXPORT hlx::os::BOOL closeSvOpeEnv();
// Opens the environment when needed and copies it out: 1, or 0 when it cannot be opened (or env is
// null).
HLX_EXPORT hlx::os::BOOL getSvOpeEnv(opeProcessInfo* env);
// 1 while the environment is open.
HLX_EXPORT hlx::os::BOOL isSvOpeEnvOpen();

namespace hlx::service {

// The application name of the service environment.
inline constexpr const char* kServiceApplication = "Velmorix";

}  // namespace hlx::service
