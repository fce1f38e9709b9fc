#include "service/pwsd.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "os/last_error.h"
#include "os/process.h"
#include "os/thread.h"
#include "os/win_errors.h"
#include "os/window_messages.h"
#include "platform/ope_layer.h"
#include "platform/ope_storage.h"
#include "service/service_time_text.h"
#include "service/sv_ope_env.h"
#include "service/sv_runtime_cfg.h"
#include "service/user_object_name.h"

namespace {

constexpr const char* kDiscardMessage = "Buffer space exceeded, entry discarded:";
constexpr const char* kNoticeProduct = "Velmora";
constexpr const char* kNoticeComponent = "Service";

void copyName(char (&target)[pwsd::kNameMax + 1], const char* source) {
    size_t length = strnlen(source, pwsd::kNameMax);
    std::memcpy(target, source, length);
    target[length] = '\0';
}

bool poolAttached(const opePool& pool) { return pool.view != nullptr; }

bool samePool(const opePool& a, const opePool& b) {
    return a.view == b.view && a.lock.handle == b.lock.handle && a.mapping.handle == b.mapping.handle;
}

// The daemon's pools that this process attached, kept attached from one record to the next while their
// service runs: attaching opens and maps two named objects, which every record would pay again. A kept
// pool is the one the daemon uses even across a restart of the daemon (a pool that a writer holds is
// taken over, not made anew). Once its service stops, a pool is let go as soon as no record uses it, so
// that the next daemon makes the pool afresh.
class KeptPools {
public:
    opeStatus take(const opeProcessInfo& env, const char* name, opePool* pool) {
        std::lock_guard<std::mutex> guard(lock_);
        for (Kept& kept : pools_) {
            if (kept.stale || kept.name != name) continue;
            ++kept.users;
            *pool = kept.pool;
            return 0;
        }
        opePool attached;
        opeStatus status = opeAttachPool(env, name, &attached);
        if (status != 0) return status;
        try {
            pools_.push_back(Kept{name, attached, 1, false});
        } catch (const std::bad_alloc&) {
            opeDetachPool(env, &attached);
            return hlx::platform::ope::makeStatus(hlx::platform::ope::kOutOfResources, hlx::os::err::kNotEnoughMemory);
        }
        *pool = attached;
        return 0;
    }

    // Gives back a pool that take() handed out (any other is detached); `keep` is false once the
    // pool's service stopped.
    void give(const opeProcessInfo& env, opePool* pool, bool keep) {
        std::lock_guard<std::mutex> guard(lock_);
        for (size_t i = 0; i < pools_.size(); ++i) {
            Kept& kept = pools_[i];
            if (!samePool(kept.pool, *pool) || kept.users == 0) continue;
            --kept.users;
            if (!keep) kept.stale = true;
            if (kept.stale && kept.users == 0) detach(env, i);
            return;
        }
        opeDetachPool(env, pool);
    }

    // The services stopped: every pool is let go once no record uses it.
    void letGo(const opeProcessInfo& env) {
        std::lock_guard<std::mutex> guard(lock_);
        for (size_t i = pools_.size(); i-- > 0;) {
            pools_[i].stale = true;
            if (pools_[i].users == 0) detach(env, i);
        }
    }

private:
    struct Kept {
        std::string name;
        opePool pool;
        uint32_t users;
        bool stale;
    };

    void detach(const opeProcessInfo& env, size_t i) {
        opeDetachPool(env, &pools_[i].pool);
        pools_.erase(pools_.begin() + static_cast<std::ptrdiff_t>(i));
    }

    std::mutex lock_;
    std::vector<Kept> pools_;
};

KeptPools& keptPools() {
    static auto* pools = new KeptPools();  // used until the very end
    return *pools;
}

}  // namespace

namespace hlx::service {

void letGoOfServicePools() {
    opeProcessInfo env;
    if (isSvOpeEnvOpen() != 0 && getSvOpeEnv(&env) != 0) keptPools().letGo(env);
}

}  // namespace hlx::service

pwsd::pwsd() = default;

pwsd::pwsd(const char* product, const char* component) {
    setProduct(product);
    setComponent(component);
}

pwsd::pwsd(const pwsd& other) : bufferSize_(other.bufferSize_) {
    std::memcpy(poolName_, other.poolName_, sizeof poolName_);
    std::memcpy(product_, other.product_, sizeof product_);
    std::memcpy(component_, other.component_, sizeof component_);
}

pwsd::~pwsd() {
    opeProcessInfo env;
    if ((recordBuffer_.data() != nullptr || poolAttached(pool_)) && getSvOpeEnv(&env) != 0) {
        // The open record is lost.
        if (recordBuffer_.data() != nullptr) opeFreePoolStorage(env, pool_, &storage_);
        if (poolAttached(pool_)) keptPools().give(env, &pool_, true);
    }
    recordBuffer_.release();
}

pwsd& pwsd::operator=(const pwsd& other) {
    if (this == &other) return *this;
    std::memcpy(poolName_, other.poolName_, sizeof poolName_);
    std::memcpy(product_, other.product_, sizeof product_);
    std::memcpy(component_, other.component_, sizeof component_);
    bufferSize_ = other.bufferSize_;
    entryType_ = other.entryType_;
    return *this;
}

bool pwsd::operator==(const pwsd& other) const {
    return std::strcmp(product_, other.product_) == 0 && std::strcmp(component_, other.component_) == 0 &&
           bufferSize_ == other.bufferSize_ && recordBuffer_.sameContent(other.recordBuffer_);
}

bool pwsd::operator!=(const pwsd& other) const { return !(*this == other); }

const char* pwsd::getProduct() const { return product_; }
const char* pwsd::getComponent() const { return component_; }

void pwsd::setProduct(const char* product) {
    if (product != nullptr) copyName(product_, product);
}

void pwsd::setComponent(const char* component) {
    if (component != nullptr) copyName(component_, component);
}

PiString pwsd::dateText() const { return formatServiceDate(timeStamp_.seconds, timeStamp_.microseconds); }
PiString pwsd::timeText() const { return formatServiceTime(timeStamp_.seconds, timeStamp_.microseconds); }

PiByteBuffer& pwsd::recordBuffer() { return recordBuffer_; }

PiByteBuffer* pwsd::copyRecordBuffer() const { return new (std::nothrow) PiByteBuffer(recordBuffer_); }

uint32_t pwsd::getBufferSize() const { return bufferSize_; }
void pwsd::setBufferSize(uint32_t size) { bufferSize_ = size; }

opeTime pwsd::getTimeStamp() const { return timeStamp_; }
void pwsd::setTimeStamp(opeTime time) { timeStamp_ = time; }
void pwsd::clearTimeStamp() { timeStamp_ = opeTime(); }

opeSharedStorage pwsd::getStorage() const { return storage_; }
void pwsd::setStorage(opeSharedStorage storage) { storage_ = storage; }
void pwsd::clearStorage() { storage_ = opeSharedStorage(); }

opePool pwsd::getPool() const { return pool_; }
void pwsd::setPool(opePool pool) { pool_ = pool; }
void pwsd::clearPool() { pool_ = opePool(); }

uint32_t pwsd::getProcessID() const { return processID_; }

uint32_t pwsd::setProcessID() {
    processID_ = hlx::os::currentProcessId();
    return processID_;
}

uint32_t pwsd::getThreadID() const { return threadID_; }

uint32_t pwsd::setThreadID() {
    threadID_ = hlx::os::currentThreadId();
    return threadID_;
}

uint32_t pwsd::getEntryType() const { return entryType_; }
void pwsd::setEntryType(uint32_t type) { entryType_ = type; }

uint32_t pwsd::isDiscarding() const { return discarding_.load(std::memory_order_relaxed); }
void pwsd::setDiscarding(uint32_t discarding) { discarding_.store(discarding, std::memory_order_relaxed); }

const char* pwsd::cachedPoolName(const char* name) {
    if (poolName_[0] == '\0' && name != nullptr) {
        std::string full = hlx::service::userObjectName(name);
        if (full.size() < sizeof poolName_) std::memcpy(poolName_, full.c_str(), full.size() + 1);
    }
    return poolName_;
}

void pwsd::enterCounted(uint32_t& counter) {
    lock_.enter();
    ++counter;
}

void pwsd::leaveAll(uint32_t& counter) {
    uint32_t entries = counter;
    counter = 0;
    while (entries-- > 0) lock_.leave();
}

void pwsd::stampTime() {
    opeProcessInfo env;
    if (getSvOpeEnv(&env) == 0) return;
    opeTime now;
    if (opeGetTime(env, &now) == 0) timeStamp_ = now;
}

void pwsd::append(const void* data, uint32_t length) {
    opeProcessInfo env;
    if (data == nullptr || length == 0 || !isServiceActive() || getSvOpeEnv(&env) == 0) return;
    enterCounted(lockCount_);
    // Tested under the lock: the discarding state belongs to the record that holds it.
    if (isDiscarding() != 0) return;

    if (recordBuffer_.data() == nullptr) {
        opePool pool;
        if (keptPools().take(env, poolName(), &pool) != 0) return;
        pool_ = pool;
        if (length > bufferSize_) bufferSize_ = length;
        opeSharedStorage storage;
        void* address = nullptr;
        if (opeGetPoolStorage(env, pool_, bufferSize_, &storage, &address) != 0) {
            // The size remembered from a larger record may no longer fit: the record's own length
            // may, and is remembered instead, so that one large record does not doom every later one.
            if (bufferSize_ == length || opeGetPoolStorage(env, pool_, length, &storage, &address) != 0) {
                reportDiscard(kDiscardMessage);
                return;
            }
            bufferSize_ = length;
        }
        recordBuffer_.attach(address, bufferSize_);
        storage_ = storage;
    }

    uint32_t used = recordBuffer_.length();
    if (length > recordBuffer_.capacity() - used) {
        // Grows to exactly what the record needs; a size beyond 32 bits is as good as no storage.
        opeSharedStorage storage;
        void* address = nullptr;
        bool grown = length <= UINT32_MAX - used &&
                     opeGetPoolStorage(env, pool_, used + length, &storage, &address) == 0;
        if (!grown) {
            reportDiscard(kDiscardMessage);  // lets go of the record's storage first
            return;
        }
        std::memcpy(address, recordBuffer_.data(), used);
        opeFreePoolStorage(env, pool_, &storage_);
        recordBuffer_.attach(address, used + length);
        recordBuffer_.setLength(used);
        storage_ = storage;
        bufferSize_ = used + length;
    }
    recordBuffer_.write(data, length, used);
}

void pwsd::reportDiscard(const char* message) {
    opeProcessInfo env;
    if (getSvOpeEnv(&env) == 0) return;
    enterCounted(lockCount_);
    std::string notice;
    try {
        notice = std::string(message != nullptr ? message : "") + " " + product_ + "  " + component_;
    } catch (const std::bad_alloc&) {
        return;
    }
    // A record still held is discarded first, so that its storage is not lost in the pool.
    if (recordBuffer_.data() != nullptr) {
        opeFreePoolStorage(env, pool_, &storage_);
        recordBuffer_.release();
        clearStorage();
    }
    opeSharedStorage storage;
    void* address = nullptr;
    if (poolAttached(pool_) &&
        opeGetPoolStorage(env, pool_, static_cast<uint32_t>(notice.size()), &storage, &address) == 0) {
        recordBuffer_.attach(address, static_cast<uint32_t>(notice.size()));
        storage_ = storage;
        recordBuffer_.write(notice.data(), static_cast<uint32_t>(notice.size()), 0);
        char product[kNameMax + 1];
        char component[kNameMax + 1];
        std::memcpy(product, product_, sizeof product);
        std::memcpy(component, component_, sizeof component);
        setProduct(kNoticeProduct);
        setComponent(kNoticeComponent);
        sendRecord();
        std::memcpy(product_, product, sizeof product);
        std::memcpy(component_, component, sizeof component);
    } else if (poolAttached(pool_)) {
        keptPools().give(env, &pool_, isServiceActive());
        clearPool();
    }
    setDiscarding(1);
}

void pwsd::write() {
    enterCounted(lockCount_);
    sendRecord();
    leaveAll(lockCount_);
}

void pwsd::dropRecord(const opeProcessInfo& env) {
    if (recordBuffer_.data() != nullptr) opeFreePoolStorage(env, pool_, &storage_);
    reset();
}

void pwsd::sendRecord() {
    setDiscarding(0);
    opeProcessInfo env;
    if (getSvOpeEnv(&env) == 0) return;
    if (!isServiceActive()) {
        // The service stopped while the record was filling: its storage lies in a pool that the
        // daemon may already have replaced, so it is not kept for a later write.
        dropRecord(env);
        return;
    }
    if (recordBuffer_.length() == 0) return;

    stampTime();
    setProcessID();
    setThreadID();
    opeTrace("pwsd::write - getpid -> %d", processID_);
    opeTrace("pwsd::write - svd Q is active");

    opeSharedStorage element;
    void* address = nullptr;
    opeStatus status = opeAllocSharedStorage(env, "", PiSvQueueElement::kSize, &element, &address);
    opeTrace("pwsd::write - opeAllocSharedStorage rc=%d", status);
    if (status != 0) return;  // the record stays and leaves with the next write

    PiSvQueueElement queueElement;
    queueElement.setRequestType(PiSvQueueConst::ADD_ENTRY);
    fillQueueElement(queueElement);
    std::memcpy(address, queueElement.bytes(), PiSvQueueElement::kSize);
    opeTrace("pwsd::write - pwsd decomposed into qElt -- take a look now!");

    opeProcessInfo daemon = SvRuntimeCfg::getDaemonProcess();
    opeTrace("pwsd::write - daemon PID = %d", daemon.processId);
    // Only the daemon's process, checked to be that process of this user, receives the storage.
    status = daemon.processId != 0 ? opeGiveSharedStorage(env, daemon, &element)
                                   : hlx::platform::ope::makeStatus(hlx::platform::ope::kInvalidParameter,
                                                                    hlx::os::err::kInvalidParameter);
    opeTrace("pwsd::write - opeAssignSharedStorage rc=%d", status);
    if (status != 0) {
        opeFreePoolStorage(env, pool_, &storage_);
    } else {
        uint32_t window = queueWindow();
        uint32_t handle = static_cast<uint32_t>(element.duplicate.handle);
        opeTrace("pwsd::write - about to post message!  Params: HWND:%lu, PiSvQueueConst::ADD_ENTRY, WPARAM:%lu, "
                 "LPARAM:0",
                 window, handle);
        if (!hlx::os::postMessage(window, PiSvQueueConst::ADD_ENTRY, handle, 0)) {
            opeTrace("pwsd::write - FAILED to post message, rc=%d", hlx::os::getLastError());
            opeFreePoolStorage(env, pool_, &storage_);
        }
    }
    opeFreeSharedStorate(env, &element);
    reset();
    opeTrace("trcd::write - exiting write()...");
}

void pwsd::reset() {
    opeProcessInfo env;
    if (getSvOpeEnv(&env) == 0) return;
    recordBuffer_.release();
    clearStorage();
    if (poolAttached(pool_)) keptPools().give(env, &pool_, isServiceActive());
    clearPool();
}

uint32_t pwsd::fillQueueElement(PiSvQueueElement& element) {
    element.setProductId(product_);
    element.setComponentId(component_);
    element.setServiceType(typeName());
    element.setTime(timeStamp_);
    element.setProcessId(processID_);
    element.setThreadId(threadID_);
    element.setEntryType(entryType_);
    element.setDataHandle(storage_);
    element.setDataLength(recordBuffer_.length());
    return recordBuffer_.length();
}
