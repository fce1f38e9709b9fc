// A re-entrant lock with an owner: the stand-in for a Windows critical section.
//
// The library's code re-enters its critical sections on one thread (a trace record holds its stream's
// section from the first insertion to the end of the record, and inserts re-enter it), so the lock
// counts entries by its owning thread. leave() by a thread that does not own it is refused.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace hlx::os {

class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void enter();
    bool tryEnter();
    // Leaves one entry; returns false (and changes nothing) when the caller does not own the lock.
    bool leave();
    bool ownedByCurrentThread() const;
    uint32_t depth() const;  // entries of the calling thread: 0 unless it owns the lock

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    uint32_t depth_ = 0;  // read and written by the owner only
};

// RAII entry of a CriticalSection.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& section) : section_(section) { section_.enter(); }
    ~CriticalSectionGuard() { section_.leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection& section_;
};

}  // namespace hlx::os
