/*
 * Passes the wrapper's answer on as 0 or 1, keeping nothing between calls.
 */
#include "platform/visible_desktop.h"

#include "os/desktop.h"

uint32_t hasVisibleDesktopForceCheck() { return hlx::os::hasVisibleDesktop() ? 1 : 0; }
