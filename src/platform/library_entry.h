// The library's load and unload entry (DllMain) and the globals it keeps.
//
// The shared library's load hook calls DllMain with reason 1 after static construction, and its unload
// hook with reason 0 before the destructors; tests call it with any reason. Each attach and detach step
// is one line of the step lists in library_entry.cc and belongs to the Part that owns it.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/win_types.h"

inline constexpr uint32_t kDllProcessDetach = 0;
inline constexpr uint32_t kDllProcessAttach = 1;

// The base of the loaded library while it is attached; null before the attach and after the detach.
extern std::atomic<hlx::os::ModuleHandle> libraryModuleHandle;
// 1 once DllMain has run with any reason; nothing clears it.
extern std::atomic<uint8_t> libraryInitialized;
// The ANSI code page and the process code page as the attach found them; 65535 until then.
extern std::atomic<uint32_t> nlProcessAnsiCodePage;
extern std::atomic<uint32_t> nlProcessCodePage;

hlx::os::BOOL DllMain(hlx::os::ModuleHandle module, uint32_t reason, void* reserved);

namespace hlx::platform {

// What the shared library's load hook saw: whether the attach failed (a constructor cannot fail a
// dlopen on Linux, so the failure is recorded here and the library stays loaded, detached).
bool libraryLoadFailed();
void recordLibraryLoadFailure(const char* why);
const char* libraryLoadFailureText();

}  // namespace hlx::platform
