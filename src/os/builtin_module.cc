#include "os/builtin_module.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "os/ascii_case.h"
#include "os/last_error.h"
#include "os/win_errors.h"

namespace hlx::os {

// Callers of list, byName and byHandle must hold the lock; these helpers don't take it themselves.
struct BuiltInModules {
    static std::mutex& lock() {
        static std::mutex mutex;
        return mutex;
    }
    // Built by the first registration, so destroyed after the last one.
    static std::vector<BuiltInModule*>& list() {
        static std::vector<BuiltInModule*> modules;
        return modules;
    }
    // The base name of a file name, compared without regard to case.
    static bool names(const BuiltInModule& module, std::string_view fileName) {
        // A path in either slash style is reduced to its last part: "C:\sys\Security.DLL" is
        // compared as "Security.DLL" and matches "security.dll". A name without a slash is
        // compared whole.
        std::string_view::size_type slash = fileName.find_last_of("/\\");
        if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
        return equalsIgnoringAsciiCase(module.logicalName_, fileName);
    }
    static BuiltInModule* byName(std::string_view fileName) {
        // When two registrations share a name, the earlier one is found.
        for (BuiltInModule* module : list()) {
            if (names(*module, fileName)) return module;
        }
        return nullptr;
    }
    static BuiltInModule* byHandle(void* handle) {
        for (BuiltInModule* module : list()) {
            // The handle is only compared, never dereferenced, so a foreign or outdated pointer
            // simply finds nothing.
            if (module == handle) return module;
        }
        return nullptr;
    }
};

BuiltInModule::BuiltInModule(const char* logicalName, PresentCall present, ResolveCall resolve)
    : logicalName_(logicalName), present_(present), resolve_(resolve) {
    std::lock_guard<std::mutex> guard(BuiltInModules::lock());
    BuiltInModules::list().push_back(this);
}

BuiltInModule::~BuiltInModule() {
    std::lock_guard<std::mutex> guard(BuiltInModules::lock());
    std::vector<BuiltInModule*>& modules = BuiltInModules::list();
    modules.erase(std::remove(modules.begin(), modules.end(), this), modules.end());
}

void* loadBuiltInModule(std::string_view logicalName, bool* known) {
    std::lock_guard<std::mutex> guard(BuiltInModules::lock());
    BuiltInModule* module = BuiltInModules::byName(logicalName);
    *known = module != nullptr;
    if (module == nullptr) return nullptr;
    // Runs with the mutex held, as resolve_ does below. The mutex isn't recursive, so neither
    // callback may load, free or register a module on the same thread.
    if (module->present_ != nullptr && !module->present_()) {
        setLastError(err::kModNotFound);
        return nullptr;
    }
    module->loads_.fetch_add(1);
    return module;
}

void* builtInModuleEntry(void* handle, const char* entryName, bool* known) {
    std::lock_guard<std::mutex> guard(BuiltInModules::lock());
    BuiltInModule* module = BuiltInModules::byHandle(handle);
    *known = module != nullptr;
    if (module == nullptr) return nullptr;
    // Entries are given only while at least one load is outstanding.
    void* entry = module->loads_.load() > 0 && entryName != nullptr ? module->resolve_(entryName) : nullptr;
    if (entry == nullptr) setLastError(err::kProcNotFound);
    return entry;
}

bool freeBuiltInModule(void* handle, bool* known) {
    std::lock_guard<std::mutex> guard(BuiltInModules::lock());
    BuiltInModule* module = BuiltInModules::byHandle(handle);
    *known = module != nullptr;
    if (module == nullptr) return false;
    // The separate load and store can't lose an update, because each change of the count happens
    // under the mutex. The count is atomic since loadCount() reads it without the lock.
    int32_t loads = module->loads_.load();
    if (loads <= 0) {
        setLastError(err::kInvalidHandle);
        return false;
    }
    module->loads_.store(loads - 1);
    return true;
}

int32_t builtInModuleLoadCount(std::string_view logicalName) {
    std::lock_guard<std::mutex> guard(BuiltInModules::lock());
    BuiltInModule* module = BuiltInModules::byName(logicalName);
    return module != nullptr ? module->loadCount() : 0;
}

}  // namespace hlx::os
