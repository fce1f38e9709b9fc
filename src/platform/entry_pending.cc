// Entry steps whose owners are not built yet: each does nothing until its owner replaces it.
#include "platform/entry_steps.h"

namespace hlx::platform {

void disableThreadLibraryCalls(hlx::os::ModuleHandle) {}
void loadCommTraceSettings() {}

}  // namespace hlx::platform
