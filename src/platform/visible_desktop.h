// Whether the process's window station is visible, that is, whether dialogs may be shown.
#pragma once

#include <cstdint>

#include "os/win_types.h"

// 0 when the process has no visible desktop (headless, os/desktop.h), else 1. The security object
// forces its prompt mode to Never on 0.
HLX_EXPORT uint32_t hasVisibleDesktopForceCheck();
