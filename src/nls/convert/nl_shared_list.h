// NlSharedList: the process-wide list of the converter cache and of the table cache.
//
// Objects are appended in creation order and stay until clear() (at unload), so a position names one
// object for the life of the process. Searches run newest-first as readers of the gate; an append is
// serialised by the critical section and done with the gate closed, so no reader sees the list grow.
// Objects are built outside both locks by the caller; when two callers built the same key, the
// second to add finds the first one's object (the length changed since it searched), deletes its own
// and gets the first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "os/critical_section.h"
#include "platform/rw_gate.h"

template <typename T>
class NlSharedList {
public:
    NlSharedList() = default;
    ~NlSharedList() { clear(); }
    NlSharedList(const NlSharedList&) = delete;
    NlSharedList& operator=(const NlSharedList&) = delete;

    // The newest object that matches, or null; *length gets the list length seen.
    template <typename Match>
    T* find(const Match& match, size_t* length) {
        gate_.enter();
        T* found = findLocked(match);
        *length = items_.size();
        gate_.leave();
        return found;
    }

    // Adds the candidate unless a matching object was added since the search that saw `length`;
    // returns the object that stands in the list (the candidate is deleted when it lost), or null
    // when the list cannot grow.
    // `beforeAppend` runs under the critical section just before the append.
    template <typename Match, typename Hook>
    T* add(std::unique_ptr<T> candidate, size_t length, const Match& match, const Hook& beforeAppend) {
        hlx::os::CriticalSectionGuard guard(section_);
        if (items_.size() != length) {
            if (T* found = findLocked(match)) return found;
        }
        beforeAppend();
        // The vector may move when it grows: only with the gate closed, since readers walk it.
        gate_.close();
        try {
            items_.push_back(candidate.get());
        } catch (const std::bad_alloc&) {
            gate_.reopen();
            return nullptr;
        }
        gate_.reopen();
        return candidate.release();
    }

    // The position (0 based) of the object, or -1.
    int64_t indexOf(const T* object) {
        gate_.enter();
        int64_t index = -1;
        for (size_t i = 0; i < items_.size() && index < 0; ++i) {
            if (items_[i] == object) index = static_cast<int64_t>(i);
        }
        gate_.leave();
        return index;
    }

    // The object at the position, or null beyond the list.
    T* at(size_t index) {
        gate_.enter();
        T* object = index < items_.size() ? items_[index] : nullptr;
        gate_.leave();
        return object;
    }

    size_t size() {
        gate_.enter();
        const size_t n = items_.size();
        gate_.leave();
        return n;
    }

    // Deletes every object. Nothing may use the list or its objects at the same time.
    void clear() {
        hlx::os::CriticalSectionGuard guard(section_);
        gate_.close();
        for (T* object : items_) delete object;
        items_.clear();
        gate_.reopen();
    }

    // For a caller that must search under the gate it entered itself.
    template <typename Match>
    T* findLocked(const Match& match) const {
        for (size_t i = items_.size(); i > 0; --i) {
            if (match(*items_[i - 1])) return items_[i - 1];
        }
        return nullptr;
    }

private:
    RwGate gate_;
    hlx::os::CriticalSection section_;
    std::vector<T*> items_;
};
