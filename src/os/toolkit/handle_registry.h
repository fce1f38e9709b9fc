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
