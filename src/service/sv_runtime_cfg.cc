#include "service/sv_runtime_cfg.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "os/kernel_handles.h"
#include "platform/ope_storage.h"
#include "platform/shared_word.h"
#include "service/core_providers.h"
#include "service/pwsd.h"
#include "service/sv_ope_env.h"
#include "service/user_object_name.h"

using hlx::platform::exchangeShared64le;
using hlx::platform::loadShared16le;
using hlx::platform::loadShared32le;
using hlx::platform::loadShared64le;
using hlx::platform::storeShared16le;
using hlx::platform::storeShared32le;
using hlx::platform::storeShared64le;
namespace ex = hlx::service::exchange;

SvRuntimeCfg svRuntimeCfgDefault{};
std::atomic<SvRuntimeCfg*> svRuntimeCfgPtr{&svRuntimeCfgDefault};
opeSharedStorage svRuntimeCfgStorage{};

namespace {

constexpr const char* kBlockName = "SvRuntimeCfg";

std::atomic<hlx::service::RuntimeCfgRaceHook> gRaceHook{nullptr};

// Serialises attach and detach (svRuntimeCfgStorage is theirs alone).
std::mutex& attachLock() {
    static std::mutex lock;
    return lock;
}

uint8_t* block() { return svRuntimeCfgPtr.load(std::memory_order_acquire)->bytes(); }

// Moves a window slot to `value` and keeps the log's usage count with the switch: service types 1, 2
// and 3 count in the service settings' logs 0, 1 and 2.
void switchWindow(uint32_t serviceType, uint64_t value) {
    uint32_t slot = 0;
    if (!ex::windowSlotOf(serviceType, &slot)) return;
    uint64_t previous = exchangeShared64le(block() + slot, value);
    if (serviceType < 1 || serviceType > 3 || (previous == 0) == (value == 0)) return;
    if (value != 0) {
        hlx::service::incrementServiceUsage(serviceType - 1);
    } else {
        hlx::service::decrementServiceUsage(serviceType - 1);
    }
}

// The size of the mapping behind an attached storage record (0 when unknown).
uint64_t mappingSize(const opeSharedStorage& storage) {
    auto mapping = hlx::os::KernelHandles::process().get<hlx::os::NamedMapping>(
        static_cast<uint32_t>(storage.mapping.handle));
    return mapping != nullptr ? mapping->size() : 0;
}

// A block another process created is outside input: it must be large enough and aligned for the
// word accesses.
bool usableBlock(const opeSharedStorage& storage, void* address) {
    return address != nullptr && reinterpret_cast<uintptr_t>(address) % 8 == 0 &&
           mappingSize(storage) >= ex::kRuntimeCfgSize;
}

// A new shared block is zero-filled; the built-in block's contents go into it. Only its non-zero
// words are stored, so that a process that attached meanwhile loses none of what it wrote.
void seedFromDefault(uint8_t* shared) {
    const uint8_t* source = svRuntimeCfgDefault.bytes();
    for (uint32_t at = 0; at < ex::kRuntimeCfgSize; at += 8) {
        uint64_t word = loadShared64le(source + at);
        if (word != 0) storeShared64le(shared + at, word);
    }
}

}  // namespace

hlx::os::BOOL SvRuntimeCfg::isActive(uint32_t serviceType) {
    uint32_t slot = 0;
    if (!ex::windowSlotOf(serviceType, &slot)) return 0;
    return loadShared64le(block() + slot) != 0 ? 1 : 0;
}

uint32_t SvRuntimeCfg::getQueueWindow(uint32_t serviceType) {
    uint32_t slot = 0;
    if (!ex::windowSlotOf(serviceType, &slot)) return 0;
    return static_cast<uint32_t>(loadShared64le(block() + slot));
}

void SvRuntimeCfg::activate(uint32_t serviceType, uint32_t window) { switchWindow(serviceType, window); }

void SvRuntimeCfg::deactivate(uint32_t serviceType) {
    switchWindow(serviceType, 0);
    // The daemon lets go of the service's pool next: this process's records do too, so that the pool
    // ends with the daemon's hold.
    hlx::service::letGoOfServicePools();
}

void SvRuntimeCfg::getFilePath(PiWString& path, uint32_t serviceType) {
    path.clear();
    uint32_t slot = 0;
    if (!ex::pathSlotOf(serviceType, &slot)) return;
    const uint8_t* units = block() + slot;
    for (uint32_t i = 0; i < ex::kPathUnits; ++i) {
        uint16_t unit = loadShared16le(units + 2 * i);
        if (unit == 0) break;
        path.push_back(static_cast<char16_t>(unit));
    }
}

void SvRuntimeCfg::setFilePath(uint32_t serviceType, const PiWString& path) {
    uint32_t slot = 0;
    if (!ex::pathSlotOf(serviceType, &slot)) return;
    uint8_t* units = block() + slot;
    size_t length = path.size() < ex::kPathUnits - 1 ? path.size() : ex::kPathUnits - 1;
    // The terminator and the rest of the slot are zero.
    for (uint32_t i = 0; i < ex::kPathUnits; ++i) {
        storeShared16le(units + 2 * i, i < length ? static_cast<uint16_t>(path[i]) : 0);
    }
}

void SvRuntimeCfg::setDaemonProcess(opeProcessInfo daemon) {
    uint8_t* at = block() + ex::kDaemonProcessAt;
    storeShared32le(at + 4, daemon.reserved1);
    storeShared64le(at + 8, daemon.process.handle);
    storeShared64le(at + 16, reinterpret_cast<uintptr_t>(daemon.applicationName));
    storeShared32le(at + 24, daemon.reserved2);
    storeShared32le(at + 28, daemon.reserved3);
    // The process ID last: a reader that sees it sees the rest.
    storeShared32le(at + 0, daemon.processId);
}

opeProcessInfo SvRuntimeCfg::getDaemonProcess() {
    const uint8_t* at = block() + ex::kDaemonProcessAt;
    opeProcessInfo daemon;
    daemon.processId = loadShared32le(at + 0);
    daemon.reserved1 = loadShared32le(at + 4);
    daemon.process.handle = loadShared64le(at + 8);
    daemon.applicationName = nullptr;
    daemon.reserved2 = loadShared32le(at + 24);
    daemon.reserved3 = loadShared32le(at + 28);
    return daemon;
}

void SvRuntimeCfg::setControlResult(uint32_t value) { storeShared32le(block() + ex::kControlResultAt, value); }

uint32_t SvRuntimeCfg::getControlResult() { return loadShared32le(block() + ex::kControlResultAt); }

char* SvRuntimeCfg::poolName(char* buffer) {
    if (buffer == nullptr) return buffer;
    std::strcpy(buffer, kBlockName);
    return makeUserPoolName(buffer);
}

namespace hlx::service {

void setRuntimeCfgRaceHookForTesting(RuntimeCfgRaceHook hook) { gRaceHook.store(hook, std::memory_order_release); }

}  // namespace hlx::service

void attachRuntimeCfg() {
    std::lock_guard<std::mutex> guard(attachLock());
    if (svRuntimeCfgStorage.location != 0) return;
    opeProcessInfo env;
    if (getSvOpeEnv(&env) != 0) {
        std::string name = hlx::service::userObjectName(kBlockName);
        // Two rounds: a create that finds the block made by another process since our attach (7)
        // attaches again, once.
        for (int round = 0; round < 2; ++round) {
            opeSharedStorage storage{};
            void* address = nullptr;
            if (opeAttachSharedStorate(env, name.c_str(), &storage, &address) == 0) {
                if (!usableBlock(storage, address)) {
                    opeFreeSharedStorate(env, &storage);
                    break;
                }
                svRuntimeCfgStorage = storage;
                svRuntimeCfgPtr.store(static_cast<SvRuntimeCfg*>(address), std::memory_order_release);
                break;
            }
            if (auto hook = gRaceHook.load(std::memory_order_acquire)) hook();
            storage = opeSharedStorage{};
            address = nullptr;
            opeStatus status = opeAllocSharedStorage(env, name.c_str(), ex::kRuntimeCfgSize, &storage, &address);
            if (status == 0) {
                if (!usableBlock(storage, address)) {
                    opeFreeSharedStorate(env, &storage);
                    break;
                }
                seedFromDefault(static_cast<uint8_t*>(address));
                svRuntimeCfgStorage = storage;
                svRuntimeCfgPtr.store(static_cast<SvRuntimeCfg*>(address), std::memory_order_release);
                break;
            }
            if (hlx::platform::ope::statusCode(status) != hlx::platform::ope::kAlreadyExists) break;
        }
    }
    if (svRuntimeCfgPtr.load(std::memory_order_acquire) == nullptr) {
        svRuntimeCfgPtr.store(&svRuntimeCfgDefault, std::memory_order_release);
    }
}

opeStatus detachRuntimeCfg() {
    std::lock_guard<std::mutex> guard(attachLock());
    if (svRuntimeCfgStorage.location == 0) return 0;
    // The built-in block first, so that no reader uses the shared one while it is unmapped.
    svRuntimeCfgPtr.store(&svRuntimeCfgDefault, std::memory_order_release);
    opeProcessInfo env;
    opeStatus status = 0;
    if (getSvOpeEnv(&env) != 0) status = opeFreeSharedStorate(env, &svRuntimeCfgStorage);
    svRuntimeCfgStorage = opeSharedStorage{};
    return status;
}
