/*
 * Plays the daemon's side of a service: it creates the pool, opens a window and announces it in
 * the runtime configuration, then takes messages on a thread of its own. That thread turns each
 * message into a Record or a refusal count and wakes waitFor(). lock_ covers the records, the
 * count and the stop flag, which the test's thread shares. Construction ends at the first step
 * that fails and leaves ready_ unset.
 */
#include "support/daemon_receiver.h"

#include <chrono>
#include <cstring>

#include "os/handle_inbox.h"
#include "os/kernel_handles.h"
#include "os/named_objects.h"
#include "platform/ope_layer.h"
#include "platform/ope_pool_allocator.h"
#include "platform/ope_storage.h"
#include "service/sv_ope_env.h"
#include "service/sv_runtime_cfg.h"
#include "service/user_object_name.h"

namespace hlx::test {

DaemonReceiver::DaemonReceiver(uint32_t serviceType, const char* poolName, uint32_t poolSize, bool activate)
    : serviceType_(serviceType) {
    if (opeInitProcess(&env_, hlx::service::kServiceApplication) != 0) return;
    std::string name = hlx::service::userObjectName(poolName);
    if (opeCreatePool(env_, name.c_str(), poolSize, &pool_) != 0) return;
    if (hlx::os::openHandleInbox() != 0) return;
    window_ = hlx::os::Window::create();
    if (window_ == nullptr) return;
    SvRuntimeCfg::setDaemonProcess(env_);
    thread_ = std::thread([this] { run(); });
    if (activate) {
        // Announced last, when the thread that dispatches the window's messages has been started.
        SvRuntimeCfg::activate(serviceType_, window_->id());
        activated_ = true;
    }
    ready_ = true;
}

DaemonReceiver::~DaemonReceiver() {
    // Deactivation comes before the stop, and the join before the window and pool go, because the
    // thread uses both.
    if (activated_) SvRuntimeCfg::deactivate(serviceType_);
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    if (thread_.joinable()) thread_.join();
    window_.reset();
    if (pool_.view != nullptr) opeDetachPool(env_, &pool_);
    if (env_.applicationName != nullptr) opeTermProcess(env_);
}

uint32_t DaemonReceiver::window() const { return window_ != nullptr ? window_->id() : 0; }

void DaemonReceiver::run() {
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stop_) return;
        }
        // The limited wait lets the loop look at stop_ again even when no message comes.
        window_->dispatch(20, [this](const hlx::os::WindowMessage& message) { return handle(message); });
    }
}

uint32_t DaemonReceiver::handle(const hlx::os::WindowMessage& message) {
    Record record;
    // Service types 1 to 3 are the logs 0 to 2.
    const bool taken = hlx::service::takeQueueElement(env_, pool_, serviceType_ - 1, message, &record);
    std::lock_guard<std::mutex> guard(lock_);
    if (taken) {
        records_.push_back(std::move(record));
    } else {
        ++refused_;
    }
    arrived_.notify_all();
    return 0;
}

std::vector<DaemonReceiver::Record> DaemonReceiver::waitFor(size_t count) {
    std::unique_lock<std::mutex> guard(lock_);
    // Gives up after ten seconds and returns what has arrived, so callers must check the size.
    arrived_.wait_for(guard, std::chrono::seconds(10), [&] { return records_.size() >= count; });
    return records_;
}

std::vector<DaemonReceiver::Record> DaemonReceiver::records() {
    std::lock_guard<std::mutex> guard(lock_);
    return records_;
}

uint32_t DaemonReceiver::refused() {
    std::lock_guard<std::mutex> guard(lock_);
    return refused_;
}

bool DaemonReceiver::poolIsEmpty() {
    if (pool_.view == nullptr) return false;
    hlx::platform::ope::BlockHeader first = hlx::platform::ope::readBlockHeader(pool_.view, 0);
    // Empty means one free block at offset 0 that spans the whole pool and has no successor.
    return first.free && first.size * hlx::platform::ope::kUnitSize == pool_.size &&
           first.next == hlx::platform::ope::kNoBlock;
}

}  // namespace hlx::test
