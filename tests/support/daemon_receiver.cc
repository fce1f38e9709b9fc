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
        SvRuntimeCfg::activate(serviceType_, window_->id());
        activated_ = true;
    }
    ready_ = true;
}

DaemonReceiver::~DaemonReceiver() {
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
        window_->dispatch(20, [this](const hlx::os::WindowMessage& message) { return handle(message); });
    }
}

uint32_t DaemonReceiver::handle(const hlx::os::WindowMessage& message) {
    auto& handles = hlx::os::KernelHandles::process();
    auto refuse = [&] {
        std::lock_guard<std::mutex> guard(lock_);
        ++refused_;
        arrived_.notify_all();
        return 0u;
    };
    if (message.message != PiSvQueueConst::ADD_ENTRY || message.lParam != 0) return refuse();
    auto mapping = handles.get<hlx::os::NamedMapping>(message.wParam);
    if (mapping == nullptr) return refuse();
    bool whole = mapping->size() >= PiSvQueueElement::kSize;
    Record record;
    if (whole) record.element = PiSvQueueElement::fromBytes(static_cast<const uint8_t*>(mapping->data()));
    mapping.reset();
    handles.close(message.wParam);
    if (!whole || record.element.requestType() != PiSvQueueConst::ADD_ENTRY) return refuse();

    opeSharedStorage storage = record.element.dataHandle();
    uint32_t length = record.element.dataLength();
    void* address = nullptr;
    if (length > storage.size || opeConvertHandle(env_, &pool_, storage, &address) != 0) return refuse();
    record.bytes.assign(static_cast<const char*>(address), length);
    if (opeFreePoolStorage(env_, pool_, &storage) != 0) return refuse();
    record.senderPid = message.senderPid;
    std::lock_guard<std::mutex> guard(lock_);
    records_.push_back(std::move(record));
    arrived_.notify_all();
    return 0;
}

std::vector<DaemonReceiver::Record> DaemonReceiver::waitFor(size_t count) {
    std::unique_lock<std::mutex> guard(lock_);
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
    return first.free && first.size * hlx::platform::ope::kUnitSize == pool_.size &&
           first.next == hlx::platform::ope::kNoBlock;
}

}  // namespace hlx::test
