// Whether the process has a visible desktop, that is, whether it may show dialogs and prompt the user.
//
// The UI host answers (os/ui_host.h): the headless one, the default, has none, so prompting is off, as
// for a Windows process without a visible desktop. A probe installed here answers in its place.
#pragma once

namespace hlx::os {

using DesktopProbe = bool (*)();

// Installs a probe (null: the UI host answers) and returns the previous one.
DesktopProbe setDesktopProbe(DesktopProbe probe);

bool hasVisibleDesktop();

}  // namespace hlx::os
