// Whether the process has a visible desktop, that is, whether it may show dialogs and prompt the user.
//
// A UI host answers; with none installed (the default) the process is headless and prompting is off,
// as for a Windows process without a visible desktop.
#pragma once

namespace hlx::os {

using DesktopProbe = bool (*)();

// Installs the UI host's probe (null: headless) and returns the previous one.
DesktopProbe setDesktopProbe(DesktopProbe probe);

bool hasVisibleDesktop();

}  // namespace hlx::os
