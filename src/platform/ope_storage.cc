/*
 * Creates, attaches and frees memory that several processes map, either as a pool of small blocks
 * or as one mapping per use. Pool records hold kernel-handle values; the block functions turn them
 * back into objects through HeldPool, which takes the pool's named lock, checks the mapping
 * against the record and lets go of the lock on return. Blocks travel between processes as unit
 * indexes and shared storage as an address or a duplicated handle, and opeConvertHandle turns
 * either record into a local pointer. Failures are reported as a status code paired with the
 * Windows error, and records are emptied as their handles are closed.
 */
#include "platform/ope_storage.h"

#include <memory>
#include <string>

#include "os/handle_inbox.h"
#include "os/kernel_handles.h"
#include "os/last_error.h"
#include "os/named_objects.h"
#include "os/win_errors.h"
#include "platform/ope_layer.h"
#include "platform/ope_pool_allocator.h"

using namespace hlx::platform::ope;
using hlx::os::KernelHandles;
using hlx::os::NamedMapping;
using hlx::os::NamedMutex;
namespace err = hlx::os::err;

namespace {

// Each row pairs a Windows error with the status code reported for it. The tables differ by
// operation: 123 is an invalid name when a lock is created, but an invalid parameter when shared
// storage is allocated and "not found" when it is attached.
constexpr ErrorRow kCreateLockErrors[] = {{8, kOutOfResources}, {87, kInvalidParameter}, {123, kInvalidName}, {183, kAlreadyExists}};
constexpr ErrorRow kCreateMappingErrors[] = {{8, kOutOfResources}, {183, kAlreadyExists}};
constexpr ErrorRow kOpenLockErrors[] = {{8, kOutOfResources}, {87, kInvalidParameter}, {123, kInvalidName}};
constexpr ErrorRow kOpenMappingErrors[] = {{2, kNotFound}, {8, kOutOfResources}, {87, kInvalidParameter}, {123, kInvalidName}};
// 487 means a record whose view no longer matches its mapping: detaching a pool reports it as 16,
// while freeing shared storage reports it as 36.
constexpr ErrorRow kUnmapErrors[] = {{5, kUnmapRefused}, {487, kHandleRefused}};
constexpr ErrorRow kAllocSharedErrors[] = {{8, kOutOfResources}, {87, kInvalidParameter}, {123, kInvalidParameter}, {183, kAlreadyExists}};
constexpr ErrorRow kAttachSharedErrors[] = {{2, kNotFound}, {123, kNotFound}, {8, kOutOfResources}, {87, kInvalidParameter}};
constexpr ErrorRow kFreeSharedErrors[] = {{5, kUnmapRefused}, {487, kUnmapRefused}};
constexpr ErrorRow kGiveErrors[] = {{5, kHandleRefused}, {6, kHandleRefused}, {487, kHandleRefused}, {8, kOutOfResources}, {87, kInvalidParameter}};

constexpr uint32_t kInvalidAddress = 487;

// Handles are kept in 64-bit fields, but the value for the handle table is the low 32 bits.
uint32_t handleValue(opeHandle handle) { return static_cast<uint32_t>(handle.handle); }
opeStatus invalidParameter() { return makeStatus(kInvalidParameter, err::kInvalidParameter); }
opeStatus other(uint32_t error) { return makeStatus(kOtherError, error); }

// Takes a pool lock without time limit. A lock whose holder ended without releasing it is taken too:
// the caller owns it, and the pool behind it is as the dead holder left it under the lock.
bool takeLock(NamedMutex& lock) {
    uint32_t result = lock.wait(hlx::os::kInfinite);
    return result == hlx::os::kWaitObject0 || result == hlx::os::kWaitAbandoned;
}

// A pool in this process: its lock held for as long as this lives, its mapping checked against the
// record (the unit count comes from the mapping's real size, never from the pool's own bytes).
class HeldPool {
public:
    // 0, or the status to return.
    opeStatus hold(const opePool& pool) {
        lock_ = KernelHandles::process().get<NamedMutex>(handleValue(pool.lock));
        if (lock_ == nullptr) return other(err::kInvalidHandle);
        if (!takeLock(*lock_)) {
            uint32_t error = hlx::os::getLastError();
            // The destructor releases whatever lock_ points at, so it must be null when the lock
            // was not obtained. The error is read first, before further calls can change it.
            lock_ = nullptr;
            return other(error);
        }
        mapping_ = KernelHandles::process().get<NamedMapping>(handleValue(pool.mapping));
        // Comparing addresses catches a handle that names a different mapping from the one the
        // record was filled with.
        if (mapping_ == nullptr || mapping_->data() != pool.view) return makeStatus(kInvalidParameter, err::kInvalidHandle);
        return 0;
    }
    ~HeldPool() {
        if (lock_ != nullptr) lock_->release();
    }
    unsigned char* base() const { return static_cast<unsigned char*>(mapping_->data()); }
    uint32_t units() const {
        // Divided in 64 bits and capped before narrowing, so a very large mapping cannot wrap to a
        // small unit count.
        uint64_t units = mapping_->size() / kUnitSize;
        return units > 0xFFFFFFF0u ? 0xFFFFFFF0u : static_cast<uint32_t>(units);
    }

private:
    // Shared ownership keeps the lock and mapping objects alive during the operation, even if
    // their handles are closed meanwhile.
    std::shared_ptr<NamedMutex> lock_;
    std::shared_ptr<NamedMapping> mapping_;
};

// Releases (when taken) and closes a lock handle of a record that is being emptied.
void dropLock(opeHandle* lockHandle, const std::shared_ptr<NamedMutex>& lock, bool taken) {
    // Released before the handle is closed, so that waiting processes are not left to find an
    // abandoned lock.
    if (taken) lock->release();
    KernelHandles::process().close(handleValue(*lockHandle));
    lockHandle->handle = 0;
}

// Puts the pool's new lock into the record and takes it: 0, or the status (the record's lock emptied).
opeStatus keepAndTakeLock(const std::shared_ptr<NamedMutex>& lock, opePool* pool) {
    // The handle goes into the record before the wait; if the wait fails, dropLock closes it again
    // without releasing a lock that was never owned.
    pool->lock.handle = KernelHandles::process().add(lock);
    if (pool->lock.handle == 0) return other(hlx::os::getLastError());
    if (!takeLock(*lock)) {
        uint32_t error = hlx::os::getLastError();
        dropLock(&pool->lock, lock, false);
        return other(error);
    }
    return 0;
}

bool poolNames(const opeProcessInfo& info, const char* poolName, std::string* lockName, std::string* mappingName) {
    // Stops at the first name that fails, so the last error the caller reads belongs to that name.
    return fullObjectName("@ope@poollock@", info, poolName, lockName) &&
           fullObjectName("@ope@pool@", info, poolName, mappingName);
}

}  // namespace

opeStatus opeCreatePool(opeProcessInfo info, const char* poolName, uint32_t size, opePool* pool) {
    if (pool == nullptr) return invalidParameter();
    *pool = opePool();
    opeSecurityDescriptor descriptor;
    opeSecurityAttributes attributes;
    opeStatus status = opeObjectAttributes(&attributes, &descriptor);
    if (status != 0) return status;
    std::string lockName, mappingName;
    if (!poolNames(info, poolName, &lockName, &mappingName)) return other(hlx::os::getLastError());

    bool existed = false;
    std::shared_ptr<NamedMutex> lock = NamedMutex::create(lockName, false, &existed);
    if (lock == nullptr) return mapError(kCreateLockErrors, hlx::os::getLastError());
    // The lock's name decides who creates the pool: when it exists already, nothing has been put
    // in the record and the local reference just goes away.
    if (existed) return makeStatus(kAlreadyExists, err::kAlreadyExists);
    // The lock is held from here until the pool is formatted. opeAttachPool reads the first block
    // header under the same lock, so it does not see a half-formatted pool.
    status = keepAndTakeLock(lock, pool);
    if (status != 0) return status;

    // Rounds up to whole 16-byte units: 100 + 15 = 115, masked to 112, which is 7 units. The
    // 64-bit sum matters near the top: 0xFFFFFFF1 becomes 0x100000000 and is refused below instead
    // of wrapping to 0.
    uint64_t rounded = (static_cast<uint64_t>(size) + 15) & ~uint64_t{15};
    std::shared_ptr<NamedMapping> mapping;
    // Stands as the error when the size is refused, which happens for 0 and for anything that
    // rounds above 0xFFFFFFF0.
    uint32_t error = err::kInvalidParameter;
    if (rounded != 0 && rounded <= 0xFFFFFFF0u) {
        mapping = NamedMapping::create(mappingName, rounded, &existed);
        error = mapping == nullptr ? hlx::os::getLastError() : existed ? err::kAlreadyExists : 0;
    }
    // Handle 0 covers both a failed creation and a full handle table. In the first case error is
    // already set; in the second it is fetched before dropLock can overwrite it.
    uint32_t handle = error == 0 ? KernelHandles::process().add(mapping) : 0;
    if (handle == 0) {
        if (error == 0) error = hlx::os::getLastError();
        dropLock(&pool->lock, lock, true);  // the mapping (if any) closes with `mapping`
        return mapError(kCreateMappingErrors, error);
    }
    pool->mapping.handle = handle;
    pool->view = static_cast<unsigned char*>(mapping->data());
    pool->size = static_cast<uint32_t>(rounded);
    formatPool(pool->view, static_cast<uint32_t>(rounded / kUnitSize));
    lock->release();
    return 0;
}

opeStatus opeAttachPool(opeProcessInfo info, const char* poolName, opePool* pool) {
    if (pool == nullptr) return invalidParameter();
    *pool = opePool();
    std::string lockName, mappingName;
    if (!poolNames(info, poolName, &lockName, &mappingName)) return other(hlx::os::getLastError());

    std::shared_ptr<NamedMutex> lock = NamedMutex::open(lockName);
    if (lock == nullptr) return mapError(kOpenLockErrors, hlx::os::getLastError());
    opeStatus status = keepAndTakeLock(lock, pool);
    if (status != 0) return status;
    std::shared_ptr<NamedMapping> mapping = NamedMapping::open(mappingName);
    uint32_t handle = mapping != nullptr ? KernelHandles::process().add(mapping) : 0;
    // Either the open or the handle table failed. The error is saved before dropLock, whose
    // release and close may change it.
    if (handle == 0) {
        uint32_t error = hlx::os::getLastError();
        dropLock(&pool->lock, lock, true);
        return mapError(kOpenMappingErrors, error);
    }
    pool->mapping.handle = handle;
    pool->view = static_cast<unsigned char*>(mapping->data());
    // The first block's size, read from memory others write: never more than the mapping holds.
    uint64_t first = mapping->size() >= kUnitSize ? uint64_t{readBlockHeader(pool->view, 0).size} * kUnitSize : 0;
    // A header of 7 units gives 7 * 16 = 112 bytes. Multiplying in 64 bits and taking the smaller
    // of the two values keeps a damaged header from claiming more than is mapped.
    uint64_t real = mapping->size() > 0xFFFFFFF0u ? 0xFFFFFFF0u : mapping->size();
    pool->size = static_cast<uint32_t>(first < real ? first : real);
    lock->release();
    return 0;
}

// Undoes an attach in reverse: the mapping is closed under the lock, then the lock is released,
// then its handle is closed. Fields are cleared as their step succeeds, so after a failure the
// record still shows which handles remain.
opeStatus opeDetachPool(opeProcessInfo, opePool* pool) {
    if (pool == nullptr) return invalidParameter();
    std::shared_ptr<NamedMutex> lock = KernelHandles::process().get<NamedMutex>(handleValue(pool->lock));
    if (lock == nullptr || !takeLock(*lock)) return other(hlx::os::getLastError());
    std::shared_ptr<NamedMapping> mapping = KernelHandles::process().get<NamedMapping>(handleValue(pool->mapping));
    if (mapping == nullptr || mapping->data() != pool->view) {
        // Nothing has been closed yet, so the record keeps its handles and only the lock is given
        // back.
        lock->release();
        return mapError(kUnmapErrors, kInvalidAddress);
    }
    pool->view = nullptr;
    // Drops the local reference first, so it does not keep the mapping alive past the close below.
    mapping = nullptr;
    if (!KernelHandles::process().close(handleValue(pool->mapping))) {
        uint32_t error = hlx::os::getLastError();
        lock->release();
        return mapError(kUnmapErrors, error);
    }
    pool->mapping.handle = 0;
    pool->size = 0;
    if (!lock->release()) return other(hlx::os::getLastError());
    lock = nullptr;
    if (!KernelHandles::process().close(handleValue(pool->lock))) return other(hlx::os::getLastError());
    pool->lock.handle = 0;
    return 0;
}

opeStatus opeGetPoolStorage(opeProcessInfo, opePool pool, uint32_t size, opeSharedStorage* storage, void** address) {
    if (storage == nullptr || address == nullptr) return invalidParameter();
    // A pool block has no mapping handle of its own; it is reached through the pool's.
    storage->mapping.handle = 0;
    storage->duplicate.handle = 0;
    HeldPool held;
    opeStatus status = held.hold(pool);
    if (status != 0) return status;
    uint32_t unit = opeMalloc(held.base(), held.units(), size);
    // A damaged pool and a full one are told apart: the first gives 32767 with an error, the
    // second code 2 with a zero high half.
    if (unit == kPoolCorrupt) {
        storage->location = kNoBlock;
        return other(err::kInvalidData);
    }
    storage->location = unit;
    if (unit == kNoBlock) return makeStatus(kOutOfResources, 0);
    // The size recorded is the one asked for, not rounded to units. The address is the base plus
    // 16 bytes per unit, so unit 5 starts at byte 80.
    storage->size = size;
    *address = held.base() + static_cast<uint64_t>(unit) * kUnitSize;
    return 0;
}

opeStatus opeFreePoolStorage(opeProcessInfo, opePool pool, opeSharedStorage* storage) {
    if (storage == nullptr) return invalidParameter();
    HeldPool held;
    opeStatus status = held.hold(pool);
    if (status != 0) return status;
    // Checked before narrowing: 0x100000005 would otherwise become 5 and free someone else's
    // block.
    if (storage->location > 0xFFFFFFFFu) return invalidParameter();
    uint32_t error = opeFree(held.base(), held.units(), static_cast<uint32_t>(storage->location));
    if (error == err::kInvalidParameter) return invalidParameter();
    if (error != 0) return other(error);
    // Cleared only after a successful free, so a failed call leaves the record naming the same
    // block.
    storage->location = 0;
    storage->size = 0;
    return 0;
}

opeStatus opeAllocSharedStorage(opeProcessInfo info, const char* name, uint32_t size, opeSharedStorage* storage,
                                void** address) {
    if (storage == nullptr || address == nullptr) return invalidParameter();
    storage->duplicate.handle = 0;
    opeSecurityDescriptor descriptor;
    opeSecurityAttributes attributes;
    opeStatus status = opeObjectAttributes(&attributes, &descriptor);
    if (status != 0) return status;
    std::string full;
    // Null and empty names both mean unnamed; full then stays empty and no object name is built.
    bool named = name != nullptr && name[0] != '\0';
    if (named && !fullObjectName("@ope@shared@", info, name, &full)) return other(hlx::os::getLastError());
    bool existed = false;
    std::shared_ptr<NamedMapping> mapping = NamedMapping::create(full, size, &existed);
    if (mapping == nullptr) return mapError(kAllocSharedErrors, hlx::os::getLastError());
    // An existing mapping belongs to another creator, so it is not adopted; the local reference is
    // dropped on return.
    if (existed) {
        storage->mapping.handle = 0;
        return makeStatus(kAlreadyExists, err::kAlreadyExists);
    }
    uint32_t handle = KernelHandles::process().add(mapping);
    if (handle == 0) return mapError(kAllocSharedErrors, hlx::os::getLastError());
    storage->mapping.handle = handle;
    // Here the location is an address in this process, not a unit index. opeFreeSharedStorate
    // compares it with the mapping, and opeConvertHandle returns it as it is when no pool is
    // given.
    storage->location = reinterpret_cast<uintptr_t>(mapping->data());
    storage->size = size;
    *address = mapping->data();
    return 0;
}

opeStatus opeAttachSharedStorate(opeProcessInfo info, const char* name, opeSharedStorage* storage, void** address) {
    if (storage == nullptr || address == nullptr) return invalidParameter();
    storage->duplicate.handle = 0;
    std::string full;
    if (!fullObjectName("@ope@shared@", info, name, &full)) return other(hlx::os::getLastError());
    std::shared_ptr<NamedMapping> mapping = NamedMapping::open(full);
    // A failed open and a failed add both end with handle 0 and their reason in the last error.
    uint32_t handle = mapping != nullptr ? KernelHandles::process().add(mapping) : 0;
    if (handle == 0) return mapError(kAttachSharedErrors, hlx::os::getLastError());
    storage->mapping.handle = handle;
    storage->location = reinterpret_cast<uintptr_t>(mapping->data());
    *address = mapping->data();
    return 0;
}

opeStatus opeFreeSharedStorate(opeProcessInfo, opeSharedStorage* storage) {
    if (storage == nullptr) return invalidParameter();
    std::shared_ptr<NamedMapping> mapping = KernelHandles::process().get<NamedMapping>(handleValue(storage->mapping));
    // The location must still be this mapping's address here; a record filled in another process
    // or altered since is refused and left unchanged.
    if (mapping == nullptr || reinterpret_cast<uintptr_t>(mapping->data()) != storage->location)
        return mapError(kFreeSharedErrors, kInvalidAddress);
    mapping = nullptr;
    if (!KernelHandles::process().close(handleValue(storage->mapping))) return other(hlx::os::getLastError());
    storage->mapping.handle = 0;
    storage->location = 0;
    storage->size = 0;
    return 0;
}

opeStatus opeGiveSharedStorage(opeProcessInfo, opeProcessInfo target, opeSharedStorage* storage) {
    if (storage == nullptr) return invalidParameter();
    // Opening the target: it must exist, run as this user and be the process that owns its inbox.
    uint32_t error = hlx::os::openProcessInbox(target.processId);
    // Bypasses kGiveErrors on purpose of meaning: an unreachable target reports 32767, while code
    // 16 is kept for a refused duplication.
    if (error != 0) return other(error);
    std::shared_ptr<NamedMapping> mapping = KernelHandles::process().get<NamedMapping>(handleValue(storage->mapping));
    if (mapping == nullptr) return mapError(kGiveErrors, err::kInvalidHandle);
    uint32_t duplicate = 0;
    error = hlx::os::giveMappingToProcess(target.processId, *mapping, &duplicate);
    if (error != 0) return mapError(kGiveErrors, error);
    // This value is meaningful only in the target's handle table. The giver's own mapping handle
    // stays open and still has to be freed here.
    storage->duplicate.handle = duplicate;
    return 0;
}

opeStatus opeConvertHandle(opeProcessInfo, const opePool* pool, opeSharedStorage storage, void** address) {
    if (address == nullptr) return invalidParameter();
    if (pool == nullptr) {
        *address = reinterpret_cast<void*>(static_cast<uintptr_t>(storage.location));
        return 0;
    }
    // Takes no pool lock, since only the mapping's size and address are used and no block header
    // is read.
    std::shared_ptr<NamedMapping> mapping = KernelHandles::process().get<NamedMapping>(handleValue(pool->mapping));
    if (mapping == nullptr || mapping->data() != pool->view) return makeStatus(kInvalidParameter, err::kInvalidHandle);
    // The location and size come from a record another process wrote: both must lie in the pool.
    uint64_t units = mapping->size() / kUnitSize;
    // The location is bounded first, so the subtraction cannot wrap. In a 64-byte mapping,
    // location 2 leaves 64 - 32 = 32 bytes, so a size of 33 is refused; location 0 never names a
    // block.
    if (storage.location == 0 || storage.location > units ||
        storage.size > mapping->size() - storage.location * kUnitSize)
        return invalidParameter();
    *address = pool->view + storage.location * kUnitSize;
    return 0;
}
