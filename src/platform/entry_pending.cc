// Entry steps whose owners are not built yet: each does nothing until its owner replaces it.
#include "platform/entry_steps.h"

namespace hlx::platform {

EntryConfigKey::EntryConfigKey() = default;
EntryConfigKey::~EntryConfigKey() = default;

void disableThreadLibraryCalls(hlx::os::ModuleHandle) {}
void attachRuntimeCfg() {}
void loadCommTraceSettings() {}
uint32_t nlInitCodePages(uint32_t* ansiCodePage) {
    // The code-page start-up of the national-language subsystem replaces this.
    if (ansiCodePage != nullptr) *ansiCodePage = 1252;
    return 437;
}
void renameDefaultEnvironment(EntryConfigKey&) {}
void clearMessageList() {}
void endMessageListLock() {}
void detachRuntimeCfg() {}
void closeSvOpeEnv() {}

}  // namespace hlx::platform
