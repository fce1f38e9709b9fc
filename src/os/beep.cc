/*
 * Checks a beep's frequency and keeps accepted beeps in one process-wide log, which a mutex guards
 * for callers on different threads.
 */
#include "os/beep.h"

#include <mutex>

#include "os/last_error.h"
#include "os/leak_check.h"
#include "os/win_errors.h"

namespace hlx::os {

namespace {

constexpr size_t kKept = 256;

struct BeepLog {
    std::mutex lock;
    std::vector<BeepRecord> beeps;
};

BeepLog& log() {
    static BeepLog* beeps = keepForever(new BeepLog());
    return *beeps;
}

}  // namespace

BOOL beep(uint32_t frequency, uint32_t durationMilliseconds) {
    if (frequency < 37 || frequency > 32767) {
        setLastError(err::kInvalidParameter);
        return kFalse;
    }
    BeepLog& l = log();
    std::lock_guard<std::mutex> guard(l.lock);
    // At 256 records the oldest is dropped before the new one goes in, so the log stays bounded
    // and in order.
    if (l.beeps.size() == kKept) l.beeps.erase(l.beeps.begin());
    l.beeps.push_back({frequency, durationMilliseconds});
    return kTrue;
}

std::vector<BeepRecord> beepsForTest() {
    BeepLog& l = log();
    std::lock_guard<std::mutex> guard(l.lock);
    // The copy is made while the guard is still held.
    return l.beeps;
}

}  // namespace hlx::os
