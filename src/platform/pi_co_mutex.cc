/*
 * Puts an in-process mutex or a named one behind a single handle, so that locking works the same
 * for both. CreateMutex and CreateMutexW convert the name to UTF-8, mutexFor picks the kind,
 * handleFor wraps the result, and created stores it or traces the failure. Locking and releasing
 * then forward to the handle.
 */
#include "platform/pi_co_mutex.h"

#include <memory>
#include <new>
#include <optional>
#include <string>

#include "os/last_error.h"
#include "os/mutex.h"
#include "os/named_objects.h"
#include "os/win_errors.h"
#include "platform/object_names.h"
#include "service/trace_stream.h"

// The mutex behind a PiCoMutex: an unnamed one inside the process or a named one of the store.
class PiCoMutex::Handle {
public:
    // Each constructor fills one of the two pointers and leaves the other null. wait and release
    // rely on this: when unnamed_ is null they use named_ without a test, so handleFor turns a
    // null mutex away first.
    explicit Handle(std::unique_ptr<hlx::os::Mutex> unnamed) : unnamed_(std::move(unnamed)) {}
    explicit Handle(std::unique_ptr<hlx::os::NamedMutex> named) : named_(std::move(named)) {}

    uint32_t wait(uint32_t timeoutMs) { return unnamed_ ? unnamed_->wait(timeoutMs) : named_->wait(timeoutMs); }
    bool release() { return unnamed_ ? unnamed_->release() : named_->release(); }

private:
    std::unique_ptr<hlx::os::Mutex> unnamed_;
    std::unique_ptr<hlx::os::NamedMutex> named_;
};

namespace {

template <class Mutex>
PiCoMutex::Handle* handleFor(std::unique_ptr<Mutex> mutex) {
    // The last error is not touched here, so that created traces whatever the failed creation
    // left.
    if (mutex == nullptr) return nullptr;
    auto* handle = new (std::nothrow) PiCoMutex::Handle(std::move(mutex));
    if (handle == nullptr) hlx::os::setLastError(hlx::os::err::kNotEnoughMemory);
    return handle;
}

// An unnamed mutex for a null or empty name, else the named mutex (opened when it exists).
PiCoMutex::Handle* mutexFor(const std::optional<std::string>& name, bool unnamed) {
    if (unnamed || (name && name->empty())) return handleFor(hlx::os::Mutex::create());
    // The name was given but could not be converted. Falling back to an unnamed mutex would appear
    // to succeed while excluding no other process.
    if (!name) {
        hlx::os::setLastError(hlx::os::err::kNoUnicodeTranslation);
        return nullptr;
    }
    return handleFor(hlx::os::NamedMutex::create(*name, false));
}

// A time-out or a failed wait gives another value and counts as not taken.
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
    std::optional<std::string> utf8 = name != nullptr ? hlx::platform::utf8FromAnsi(name) : std::nullopt;
    // The null test is passed separately because an empty optional alone cannot tell a null name
    // from a failed conversion.
    return created(mutexFor(utf8, name == nullptr), "picoos:CreateMutex:");
}

bool PiCoMutex::CreateMutexW(const char16_t* name) {
    CloseMutex();
    std::optional<std::string> utf8 = name != nullptr ? hlx::platform::utf8FromWide(name) : std::nullopt;
    return created(mutexFor(utf8, name == nullptr), "picoos:CreateMutexW:");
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
