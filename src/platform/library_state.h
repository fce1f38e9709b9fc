// The load state of the library that code below the library entry reads: whether DllMain has run,
// the base of the loaded image, and the code pages that the attach fixed for the process. The entry
// (entry/library_entry.h) writes them; nothing else does.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/win_types.h"

// The base of the loaded library while it is attached; null before the attach and after the detach.
extern std::atomic<hlx::os::ModuleHandle> libraryModuleHandle;
// 1 once DllMain has run with any reason; nothing clears it.
extern std::atomic<uint8_t> libraryInitialized;
// The ANSI code page and the process code page as the attach found them; 65535 until then.
extern std::atomic<uint32_t> nlProcessAnsiCodePage;
extern std::atomic<uint32_t> nlProcessCodePage;
