#include "os/module.h"

#include <dlfcn.h>

#include <string>

#include "os/last_error.h"
#include "os/logical_names.h"
#include "os/module_ordinals.h"
#include "os/win_errors.h"

namespace hlx::os {

void* loadLibrary(std::string_view logicalName) {
    return loadLibraryFile(codeLibraryPath(logicalName).c_str());
}

void* loadLibraryFile(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        setLastError(err::kModNotFound);
        return nullptr;
    }
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) setLastError(err::kModNotFound);
    return handle;
}

bool freeLibrary(void* library) {
    if (library == nullptr) {
        setLastError(err::kInvalidHandle);
        return false;
    }
    return dlclose(library) == 0;
}

void* getProcAddress(void* library, const char* name) {
    if (library == nullptr || name == nullptr) {
        setLastError(library == nullptr ? err::kInvalidHandle : err::kProcNotFound);
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) setLastError(err::kProcNotFound);
    return symbol;
}

const void* getProcAddressByOrdinal(std::string_view module, uint32_t ordinal) {
    const void* symbol = findByOrdinal(module, ordinal);
    if (symbol == nullptr) setLastError(err::kProcNotFound);
    return symbol;
}

}  // namespace hlx::os
