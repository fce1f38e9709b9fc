#include "platform/pi_named_lock.h"

#include <atomic>
#include <new>

#include "platform/ope_log_failure.h"
#include "platform/ope_process.h"

namespace {

namespace ope = hlx::platform::ope;

// Rounds of open and create. A create that finds the name taken (7: another process created it
// after this one's open found nothing) opens again; the winner may close it again meanwhile, so the
// rounds are bounded.
constexpr int kOpenRounds = 3;

std::atomic<hlx::platform::NamedLockRaceHook> gRaceHook{nullptr};

}  // namespace

PiNamedLock::PiNamedLock(const PiString& name) : name_(name) {}

PiNamedLock::~PiNamedLock() {
    if (opened_ != 0 && lock_ != nullptr) lock_->closeOpened();
    delete lock_;
}

void PiNamedLock::create(PiNamedLock** holder, const PiString& name) {
    if (holder == nullptr) return;
    *holder = new (std::nothrow) PiNamedLock(name);
}

void PiNamedLock::destroy(PiNamedLock* holder) { delete holder; }

hlx::os::BOOL PiNamedLock::lock(PiNamedLock* holder) {
    return holder != nullptr && holder->obtain() ? hlx::os::kTrue : hlx::os::kFalse;
}

hlx::os::BOOL PiNamedLock::unlock(PiNamedLock* holder) {
    return holder != nullptr && holder->release() ? hlx::os::kTrue : hlx::os::kFalse;
}

bool PiNamedLock::obtain() {
    if (lock_ == nullptr && !openOrCreate()) return false;
    opeStatus status = lock_->lock();
    if (status == 0) return true;
    opeLogFailure(status);
    return false;
}

bool PiNamedLock::release() {
    if (lock_ == nullptr) return false;
    opeStatus status = lock_->unlock();
    if (status == 0) return true;
    opeLogFailure(status);
    return false;
}

bool PiNamedLock::openOrCreate() {
    // Without an initialised process record the lock cannot be used: fail now and try again at the
    // next call (get() has logged why).
    OpeProcessRef* process = theOpeProcess.get();
    if (process == nullptr) return false;
    lock_ = new (std::nothrow) OpeLock(process, name_);
    if (lock_ == nullptr) return false;

    opeStatus status = 0;
    for (int round = 0; round < kOpenRounds; ++round) {
        status = name_.empty() ? ope::makeStatus(ope::kNotFound, 0) : lock_->open();
        if (ope::statusCode(status) == ope::kNotFound) {
            if (hlx::platform::NamedLockRaceHook hook = gRaceHook.load()) hook();
            status = lock_->create();
        }
        if (ope::statusCode(status) != ope::kAlreadyExists || name_.empty()) break;
    }
    if (status == 0) {
        opened_ = 1;
        return true;
    }
    opeLogFailure(status);
    delete lock_;
    lock_ = nullptr;
    return false;
}

namespace hlx::platform {

void setNamedLockRaceHookForTesting(NamedLockRaceHook hook) { gRaceHook.store(hook); }

}  // namespace hlx::platform
