// PiCoLibrary: a code library loaded at run time (LoadLibrary, GetProcAddress).
//
// The file name is the one a Windows caller gives: a logical name such as "tsq7ssl.dll" (mapped by
// os/logical_names.h) or a file path. Results are 0 or the Windows error (126 library not loaded, 127
// entry not found, 6 no library held); failures are traced on the "Comm-System" stream. The holder
// never frees the library: its owner calls hlx::os::freeLibrary on module().
#pragma once

#include <cstdint>

#include "os/win_types.h"

class HLX_EXPORT PiCoLibrary {
public:
    uint32_t LoadLibrary(const char* fileName);
    uint32_t LoadLibraryW(const char16_t* fileName);
    // Stores the entry's address in *entryAddress, null on failure.
    uint32_t GetProcAddress(const char* entryName, void** entryAddress);
    // The name converted to the ANSI code page first (an empty name when that fails).
    uint32_t GetProcAddressW(const char16_t* entryName, void** entryAddress);

    hlx::os::ModuleHandle module() const { return module_; }

private:
    uint32_t loaded(const char* shownName);

    hlx::os::ModuleHandle module_ = nullptr;
};
