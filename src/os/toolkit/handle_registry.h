// HandleRegistry: the toolkit's live objects of one kind by 32-bit id.
//
// Ids come from one counter of the module for every kind (never 0, and an id names one object of one
// kind, so a call that tries each kind in turn cannot take a socket for an environment); a lookup
// hands out a shared reference, so an object stays alive for a call that holds it while another thread
// closes its id.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace tsq {

inline std::atomic<uint32_t>& lastHandle() {
    static std::atomic<uint32_t> last{0};
    return last;
}

template <typename T>
class HandleRegistry {
public:
    uint32_t add(std::shared_ptr<T> object) {
        std::lock_guard<std::mutex> lock(mutex_);
        uint32_t id = 0;
        do {
            id = ++lastHandle();
        } while (id == 0 || objects_.count(id) != 0);
        objects_.emplace(id, std::move(object));
        return id;
    }

    std::shared_ptr<T> get(uint32_t id) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = objects_.find(id);
        return it == objects_.end() ? nullptr : it->second;
    }

    // The object taken out of the table, or null when the id names none.
    std::shared_ptr<T> remove(uint32_t id) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = objects_.find(id);
        if (it == objects_.end()) return nullptr;
        std::shared_ptr<T> object = std::move(it->second);
        objects_.erase(it);
        return object;
    }

private:
    mutable std::mutex mutex_;
    std::map<uint32_t, std::shared_ptr<T>> objects_;
};

}  // namespace tsq

namespace tsq {

// The registry of one kind for the module: made on first use, freed by `release` when the module is
// unloaded (its destructor step), and made anew, empty, when a caller still asks for it after that. A
// caller's own unload step may close its handles at process exit after this module's destructors
// have run: it then finds nothing instead of a destroyed table. Trivially destructible, so no static
// destructor of its own runs.
template <typename T>
class ModuleRegistry {
public:
    HandleRegistry<T>& get() {
        HandleRegistry<T>* table = table_.load(std::memory_order_acquire);
        if (table != nullptr) return *table;
        auto* fresh = new HandleRegistry<T>;
        if (table_.compare_exchange_strong(table, fresh, std::memory_order_acq_rel)) return *fresh;
        delete fresh;
        return *table;
    }
    void release() { delete table_.exchange(nullptr, std::memory_order_acq_rel); }

private:
    std::atomic<HandleRegistry<T>*> table_{nullptr};
};

}  // namespace tsq
