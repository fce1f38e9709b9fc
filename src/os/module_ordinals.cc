/*
 * Keeps a process-wide list of ordinal tables, which registration objects extend when built and
 * shorten when destroyed. Lookups scan the list in order of registration, and one mutex guards
 * every access to it.
 */
#include "os/module_ordinals.h"

#include <mutex>
#include <string>
#include <vector>

#include "os/ascii_case.h"

namespace hlx::os {

namespace {

struct Table {
    std::string module;
    const OrdinalEntry* entries;
    size_t count;
};

// Built on first use, so a registration that runs during static initialisation finds the mutex
// ready.
std::mutex& tablesLock() {
    static std::mutex lock;
    return lock;
}

// Callers must hold tablesLock() for as long as they use the list.
std::vector<Table>& tables() {
    // Built by the first registration, so destroyed after the last one.
    static std::vector<Table> list;
    return list;
}

const OrdinalEntry* find(std::string_view module, uint32_t ordinal) {
    std::lock_guard<std::mutex> guard(tablesLock());
    for (const Table& table : tables()) {
        if (!equalsIgnoringAsciiCase(table.module, module)) continue;
        for (size_t i = 0; i < table.count; ++i) {
            // An entry with a null address counts as absent, and the search goes on, also into
            // later tables of the same module.
            if (table.entries[i].ordinal == ordinal && table.entries[i].address != nullptr) {
                return &table.entries[i];
            }
        }
    }
    return nullptr;
}

}  // namespace

// The entries are not copied, so the array must outlive the registration, and so must the module
// string, which the destructor compares.
OrdinalTableRegistration::OrdinalTableRegistration(const char* module, const OrdinalEntry* entries,
                                                   size_t count)
    : module_(module) {
    std::lock_guard<std::mutex> guard(tablesLock());
    tables().push_back(Table{module, entries, count});
}

OrdinalTableRegistration::~OrdinalTableRegistration() {
    std::lock_guard<std::mutex> guard(tablesLock());
    std::vector<Table>& list = tables();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->module == module_) {
            list.erase(it);
            break;
        }
    }
}

const void* findByOrdinal(std::string_view module, uint32_t ordinal) {
    const OrdinalEntry* entry = find(module, ordinal);
    return entry != nullptr ? entry->address : nullptr;
}

const char* nameOfOrdinal(std::string_view module, uint32_t ordinal) {
    const OrdinalEntry* entry = find(module, ordinal);
    return entry != nullptr ? entry->name : nullptr;
}

}  // namespace hlx::os
