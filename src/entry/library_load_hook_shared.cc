// The load and unload hooks of libhlxcore.so: DllMain with reason 1 once static construction is done,
// and with reason 0 before the destructors run.
//
// No exception may leave a load hook (it runs from the loader, where an escaping exception ends the
// process): a throwing attach is caught, the detach steps run, and the failed load is recorded. A
// constructor cannot fail a dlopen on Linux, so a failed attach leaves the library loaded and detached.

#include <exception>

#include "entry/library_entry.h"
#include "os/debug_output.h"
#include "os/module.h"

extern "C" void* __dso_handle;
extern "C" int __cxa_atexit(void (*fn)(void*), void* arg, void* dso);

namespace {

hlx::os::ModuleHandle ownBase() {
    return hlx::os::moduleBaseOf(reinterpret_cast<const void*>(&ownBase));
}

void unloadHook(void*) {
    try {
        hlx::os::outputDebugString("hlxcore: process detach");
        DllMain(ownBase(), kDllProcessDetach, nullptr);
    } catch (...) {
        // Nothing may escape from unloading.
    }
}

// Unprioritised, so it runs after every object of the initialisation order. Registering the detach
// with the C++ runtime after all of them makes it run before all of their destructors.
__attribute__((constructor)) void loadHook() {
    hlx::os::ModuleHandle base = ownBase();
    try {
        hlx::os::outputDebugString("hlxcore: process attach");
        if (DllMain(base, kDllProcessAttach, nullptr) == hlx::os::kFalse) {
            hlx::platform::recordLibraryLoadFailure("the attach reported failure");
            DllMain(base, kDllProcessDetach, nullptr);
            return;
        }
    } catch (const std::exception& e) {
        hlx::platform::recordLibraryLoadFailure(e.what());
        unloadHook(nullptr);
        return;
    } catch (...) {
        hlx::platform::recordLibraryLoadFailure("unknown exception in the attach");
        unloadHook(nullptr);
        return;
    }
    __cxa_atexit(unloadHook, nullptr, &__dso_handle);
}

}  // namespace
