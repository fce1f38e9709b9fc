/*
 * Defines the load-state atomics with constant initial values, set before dynamic initialisation.
 */
#include "platform/library_state.h"

std::atomic<hlx::os::ModuleHandle> libraryModuleHandle{nullptr};
std::atomic<uint8_t> libraryInitialized{0};
std::atomic<uint32_t> nlProcessAnsiCodePage{65535};
std::atomic<uint32_t> nlProcessCodePage{65535};
