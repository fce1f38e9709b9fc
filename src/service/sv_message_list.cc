// The process-wide list of recent messages and its lock, built at load in the step of the message-list
// container (init_order.h); the failure-message seam is bound to the service messages while the list
// exists.
#include <atomic>
#include <mutex>

#include "os/critical_section.h"
#include "os/init_order.h"
#include "platform/ope_layer.h"
#include "service/message_seam_binding.h"
#include "service/sv_message.h"
#include "service/sv_ope_env.h"

namespace {

// The list lock: an unnamed ope lock of the service environment, created by the first lock. A
// creation that fails is tried again by the next call; creating takes a mutex so that threads that
// arrive together create one lock.
std::mutex gCreateLock;
std::atomic<uint32_t> gListLockCreated{0};
opeHandle gListLock;

// Set by the first lock: until then the list has never been touched (and is empty).
std::atomic<bool> gListUsed{false};

// True from the list's construction to its destruction: messages reported before or after that
// (by other static objects) are not listed.
std::atomic<bool> gListAlive{false};

bool takeOpeListLock() {
    opeProcessInfo env;
    if (getSvOpeEnv(&env) == 0) return false;
    if (gListLockCreated.load(std::memory_order_acquire) == 0) {
        std::lock_guard<std::mutex> guard(gCreateLock);
        if (gListLockCreated.load(std::memory_order_relaxed) == 0) {
            opeHandle handle;
            if (opeCreateLock(env, "", &handle) != 0) return false;
            gListLock = handle;
            gListLockCreated.store(1, std::memory_order_release);
        }
    }
    return opeLock(env, gListLock, 1) == 0;
}

class ListGuard {
public:
    ListGuard() { SvMessage::lockMessageList(); }
    ~ListGuard() { SvMessage::unlockMessageList(); }
    ListGuard(const ListGuard&) = delete;
    ListGuard& operator=(const ListGuard&) = delete;
};

// Marks the list alive and binds the seam; destroyed before the list.
struct ListLifetime {
    ListLifetime() {
        gListAlive.store(true);
        hlx::os::setMessageSink(&hlx::service::reportToServiceMessages);
    }
    ~ListLifetime() {
        hlx::os::MessageSink current = hlx::os::setMessageSink(nullptr);
        if (current != &hlx::service::reportToServiceMessages) hlx::os::setMessageSink(current);
        gListAlive.store(false);
    }
};

}  // namespace

namespace {
// Without the service environment (or its lock) the list is guarded by this re-entrant lock instead,
// so that threads never touch the list unguarded. A thread that holds it stays with it until it has
// let go of it, so that its unlocks pair up. (Built before the list and destroyed after it.)
hlx::os::CriticalSection gFallbackLock __attribute__((init_priority(hlx::init::kMessageListContainer)));
}  // namespace

std::vector<SvMessage> SvMessage::messageList __attribute__((init_priority(hlx::init::kMessageListContainer)));

namespace {
ListLifetime gListLifetime __attribute__((init_priority(hlx::init::kMessageListContainer)));
}  // namespace

void SvMessage::lockMessageList() {
    gListUsed.store(true);
    if (!gFallbackLock.ownedByCurrentThread() && takeOpeListLock()) return;
    gFallbackLock.enter();
}

void SvMessage::unlockMessageList() {
    if (gFallbackLock.ownedByCurrentThread()) {
        gFallbackLock.leave();
        return;
    }
    opeProcessInfo env;
    if (gListLockCreated.load(std::memory_order_acquire) != 0 && getSvOpeEnv(&env) != 0) opeUnlock(env, gListLock);
}

void SvMessage::clearMessageList() {
    // A list never used is empty: no lock is made for it (the detach of a process that reported
    // nothing creates none).
    if (!gListAlive.load() || !gListUsed.load()) return;
    ListGuard guard;
    messageList.clear();
}

void SvMessage::addToMessageList(uint32_t limit) {
    if (!gListAlive.load()) return;
    ListGuard guard;
    if (limit != 0 && messageList.size() >= limit) return;
    SvMessage copy(*this);
    copy.stampTime();
    messageList.push_back(std::move(copy));
}

void SvMessage::copyMessageList() {
    if (!gListAlive.load()) return;
    ListGuard guard;
    messageList_ = messageList;
}

void SvMessage::endMessageListLock() {
    std::lock_guard<std::mutex> guard(gCreateLock);
    if (gListLockCreated.load() == 0) return;
    opeProcessInfo env;
    if (getSvOpeEnv(&env) != 0 && opeCloseLock(env, &gListLock) != 0) return;
    gListLock = opeHandle{};
    gListLockCreated.store(0);
}
