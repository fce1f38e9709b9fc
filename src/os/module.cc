/*
 * Loads, searches and frees code libraries, asking the built-in modules first and the system's
 * dynamic loader second. The builtIn flag decides between them: once it is set, the built-in
 * answer is final, even a null one. Handles of both kinds share one pointer type, so each call
 * that takes a handle repeats that question.
 */
#include "os/module.h"

#include <dlfcn.h>

#include <string>

#include "os/builtin_module.h"
#include "os/last_error.h"
#include "os/logical_names.h"
#include "os/module_ordinals.h"
#include "os/win_errors.h"

namespace hlx::os {

void* loadLibrary(std::string_view logicalName) {
    bool builtIn = false;
    void* module = loadBuiltInModule(logicalName, &builtIn);
    if (builtIn) return module;
    return loadLibraryFile(codeLibraryPath(logicalName).c_str());
}

void* loadLibraryFile(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        setLastError(err::kModNotFound);
        return nullptr;
    }
    // RTLD_NOW makes an unresolved function fail the load here and not at its first call;
    // RTLD_LOCAL keeps the symbols out of the lookups of libraries loaded later.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) setLastError(err::kModNotFound);
    return handle;
}

void* loadLibraryByFileName(std::string_view fileName) {
    // Only the file name is folded to lower case, so the suffix must be given in lower case.
    auto endsWith = [&](std::string_view suffix) {
        if (fileName.size() < suffix.size()) return false;
        for (size_t i = 0; i < suffix.size(); ++i) {
            char c = fileName[fileName.size() - suffix.size() + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != suffix[i]) return false;
        }
        return true;
    };
    if (!endsWith(".dll") && !endsWith(".ocx")) return loadLibraryFile(std::string(fileName).c_str());
    std::string_view::size_type slash = fileName.find_last_of("/\\");
    // Without a directory the name takes loadLibrary's route, where a built-in module may answer;
    // a name with a directory goes straight to a file.
    if (slash == std::string_view::npos) return loadLibrary(fileName);
    std::string directory(fileName.substr(0, slash));
    for (char& c : directory) {
        if (c == '\\') c = '/';
    }
    std::string path = directory + "/" + fileForLogicalName(fileName, LogicalKind::CodeLibrary);
    return loadLibraryFile(path.c_str());
}

bool freeLibrary(void* library) {
    if (library == nullptr) {
        setLastError(err::kInvalidHandle);
        return false;
    }
    bool builtIn = false;
    // Must come before dlclose, which accepts only handles that came from dlopen.
    bool freed = freeBuiltInModule(library, &builtIn);
    if (builtIn) return freed;
    return dlclose(library) == 0;
}

void* getProcAddress(void* library, const char* name) {
    if (library == nullptr || name == nullptr) {
        setLastError(library == nullptr ? err::kInvalidHandle : err::kProcNotFound);
        return nullptr;
    }
    bool builtIn = false;
    void* entry = builtInModuleEntry(library, name, &builtIn);
    if (builtIn) return entry;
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

void* moduleBaseOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) != 0) return info.dli_fbase;
    return nullptr;
}

}  // namespace hlx::os
