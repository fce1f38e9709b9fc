// The library's load and unload entry (DllMain); the load state it writes is in platform/library_state.h.
//
// The shared library's load hook calls DllMain with reason 1 after static construction, and its unload
// hook with reason 0 before the destructors; tests call it with any reason. Each attach and detach step
// is one line of the step lists in library_entry.cc and belongs to the subsystem that owns it.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/win_types.h"
#include "platform/library_state.h"

inline constexpr uint32_t kDllProcessDetach = 0;
inline constexpr uint32_t kDllProcessAttach = 1;

hlx::os::BOOL DllMain(hlx::os::ModuleHandle module, uint32_t reason, void* reserved);

namespace hlx::platform {

// What the shared library's load hook saw: whether the attach failed (a constructor cannot fail a
// dlopen on Linux, so the failure is recorded here and the library stays loaded, detached).
bool libraryLoadFailed();
void recordLibraryLoadFailure(const char* why);
const char* libraryLoadFailureText();

}  // namespace hlx::platform
