// Entry steps whose owners are not built yet: each does nothing until its owner replaces it.
#include "entry/entry_steps.h"

namespace hlx::platform {

void disableThreadLibraryCalls(hlx::os::ModuleHandle) {}

}  // namespace hlx::platform
