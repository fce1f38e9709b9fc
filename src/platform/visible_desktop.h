// Whether the process's window station is visible, that is, whether dialogs may be shown.
#pragma once

#include <cstdint>

// 0 when the process has no visible desktop (headless, os/desktop.h), else 1. The security object
// forces its prompt mode to Never on 0.
uint32_t hasVisibleDesktopForceCheck();
