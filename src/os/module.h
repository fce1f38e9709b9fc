// Code libraries and their symbols (LoadLibrary, FreeLibrary, GetProcAddress).
//
// A library is named by its logical name ("tsq7ssl.dll"), mapped to its file in logical_names.h. A
// failed load sets the last error 126, a missing symbol 127. A name that a stand-in inside the library
// registered (os/builtin_module.h) loads that stand-in instead of a file.
#pragma once

#include <cstdint>
#include <string_view>

namespace hlx::os {

// Loads the library; null with the last error 126 when it cannot be loaded.
void* loadLibrary(std::string_view logicalName);

// Loads a library by its file path (no mapping).
void* loadLibraryFile(const char* path);

// Loads a library by the file name a LoadLibrary caller gives: a name ending in ".dll" or ".ocx" (any
// case) is a logical name, mapped as loadLibrary does but in the directory given with it, if any; any
// other name is a file path, loaded as it is.
void* loadLibraryByFileName(std::string_view fileName);

// Releases one load of the library; false (last error 6) for a null handle.
bool freeLibrary(void* library);

// The named symbol, or null with the last error 127.
void* getProcAddress(void* library, const char* name);

// The symbol with that ordinal in a module that registered an ordinal table (module_ordinals.h), or
// null with the last error 127.
const void* getProcAddressByOrdinal(std::string_view module, uint32_t ordinal);

// The base address of the loaded image that holds the address (GetModuleHandleEx by address), or null.
void* moduleBaseOf(const void* address);

}  // namespace hlx::os
