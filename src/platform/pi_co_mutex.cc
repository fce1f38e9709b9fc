#include "platform/pi_co_mutex.h"

#include <memory>
#include <new>

#include "os/last_error.h"
#include "os/mutex.h"
#include "os/win_errors.h"
#include "service/trace_stream.h"

// The mutex behind a PiCoMutex.
class PiCoMutex::Handle {
public:
    explicit Handle(std::unique_ptr<hlx::os::Mutex> unnamed) : unnamed_(std::move(unnamed)) {}

    uint32_t wait(uint32_t timeoutMs) { return unnamed_->wait(timeoutMs); }
    bool release() { return unnamed_->release(); }

private:
    std::unique_ptr<hlx::os::Mutex> unnamed_;
};

namespace {

PiCoMutex::Handle* unnamedHandle() {
    std::unique_ptr<hlx::os::Mutex> mutex = hlx::os::Mutex::create();
    if (mutex == nullptr) return nullptr;
    return new (std::nothrow) PiCoMutex::Handle(std::move(mutex));
}

bool taken(uint32_t waitResult) {
    return waitResult == hlx::os::kWaitObject0 || waitResult == hlx::os::kWaitAbandoned;
}

}  // namespace

bool PiCoMutex::created(Handle* handle, const char* tracePrefix) {
    handle_ = handle;
    if (handle_ != nullptr) return true;
    if (TraceStream::isTraceActive()) dTraceCommSystem << tracePrefix << hlx::os::getLastError() << std::endl;
    return false;
}

bool PiCoMutex::CreateMutex(const char* name) {
    CloseMutex();
    if (name != nullptr) {
        hlx::os::setLastError(hlx::os::err::kNotSupported);
        return created(nullptr, "picoos:CreateMutex:");
    }
    return created(unnamedHandle(), "picoos:CreateMutex:");
}

bool PiCoMutex::CreateMutexW(const char16_t* name) {
    CloseMutex();
    if (name != nullptr) {
        hlx::os::setLastError(hlx::os::err::kNotSupported);
        return created(nullptr, "picoos:CreateMutexW:");
    }
    return created(unnamedHandle(), "picoos:CreateMutexW:");
}

void PiCoMutex::CloseMutex() {
    delete handle_;
    handle_ = nullptr;
}

void PiCoMutex::LockMutex() {
    if (handle_ != nullptr) handle_->wait(hlx::os::kInfinite);
}

bool PiCoMutex::TryLockMutex(uint32_t timeoutMs) {
    return handle_ == nullptr || taken(handle_->wait(timeoutMs));
}

void PiCoMutex::ReleaseMutex() {
    if (handle_ != nullptr) handle_->release();
}
