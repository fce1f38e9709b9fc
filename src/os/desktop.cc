/*
 * Answers from the installed probe, or from the UI host when there is none.
 */
#include "os/desktop.h"

#include <atomic>

#include "os/ui_host.h"

namespace hlx::os {

namespace {
std::atomic<DesktopProbe> gProbe{nullptr};
}

DesktopProbe setDesktopProbe(DesktopProbe probe) { return gProbe.exchange(probe); }

bool hasVisibleDesktop() {
    // Loaded once, so a concurrent removal cannot put a null between test and call.
    DesktopProbe probe = gProbe.load(std::memory_order_acquire);
    return probe != nullptr ? probe() : ui::uiHost()->hasDesktop();
}

}  // namespace hlx::os
