/*
 * Runs the library's attach and detach steps from DllMain and keeps the record of a failed load.
 * DllMain picks a step list by reason, and the result of the SSL initialisation alone decides
 * whether runAttach reports success. The failure record is a text under a mutex and an atomic
 * flag, written by recordLibraryLoadFailure and read by the two query functions.
 */
#include "entry/library_entry.h"

#include <mutex>
#include <string>

#include "entry/entry_steps.h"
#include "nls/nl_code_pages.h"
#include "os/debug_output.h"
#include "service/settings/comm_trace_settings.h"
#include "service/sv_message.h"
#include "service/sv_ope_env.h"
#include "service/sv_runtime_cfg.h"
#include "transport/ssl_library.h"
#include "transport/winsock_state.h"

namespace hlx::platform {

namespace {

// A function-local static is built on first use, so the lock and the text exist even if a failure
// is recorded during static construction.
std::mutex& failureLock() {
    static std::mutex lock;
    return lock;
}

std::string& failureText() {
    static std::string text;
    return text;
}

std::atomic<bool> gLoadFailed{false};

// The attach steps, in order. Each belongs to the subsystem that owns it.
bool runAttach(hlx::os::ModuleHandle module, EntryConfigKey& key) {
    disableThreadLibraryCalls(module);
    libraryModuleHandle.store(module);
    ::attachRuntimeCfg();
    loadCommTraceSettings();
    uint32_t ansiCodePage = 0;
    uint32_t processCodePage = ::nlInitCodePages(&ansiCodePage);
    nlProcessAnsiCodePage.store(ansiCodePage);
    nlProcessCodePage.store(processCodePage);
    // The result is kept, not returned at once, so the default environment is renamed even when
    // this step fails.
    bool ok = ::sslLibraryInit() == 0;
    key.renameDefaultEnvironment();
    return ok;
}

// The detach steps, in order.
void runDetach() {
    ::sslLibraryUnload();
    ::wsaCleanup();
    ::SvMessage::clearMessageList();
    ::SvMessage::endMessageListLock();
    ::detachRuntimeCfg();
    ::closeSvOpeEnv();
    libraryModuleHandle.store(nullptr);
}

}  // namespace

bool libraryLoadFailed() { return gLoadFailed.load(); }

void recordLibraryLoadFailure(const char* why) {
    {
        std::lock_guard<std::mutex> guard(failureLock());
        failureText() = why != nullptr ? why : "";
    }
    // Set after the text is stored, so a reader that sees true finds the reason in place.
    gLoadFailed.store(true);
    hlx::os::outputDebugString(std::string("hlxcore: load failed: ") + (why != nullptr ? why : ""));
}

const char* libraryLoadFailureText() {
    std::lock_guard<std::mutex> guard(failureLock());
    return failureText().c_str();
}

}  // namespace hlx::platform

hlx::os::BOOL DllMain(hlx::os::ModuleHandle module, uint32_t reason, void* /*reserved*/) {
    // Built before the reason is looked at, and destroyed on every path (also when a step throws).
    hlx::platform::EntryConfigKey key;
    hlx::os::BOOL result = hlx::os::kTrue;
    if (reason == kDllProcessAttach) {
        if (!hlx::platform::runAttach(module, key)) result = hlx::os::kFalse;
    } else if (reason == kDllProcessDetach) {
        hlx::platform::runDetach();
    }
    // Reached for every reason, after a failed attach or a detach too; a step that throws skips
    // it.
    libraryInitialized.store(1);
    return result;
}
