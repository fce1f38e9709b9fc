/*
 * Forwards lock operations to the ope layer, passing the process record, the stored name and one
 * handle slot. Call create or open first to fill the slot that the later calls use.
 */
#include "platform/ope_lock.h"

#include "platform/ope_layer.h"

namespace {

// The Windows half is 0 here, whereas the layer's own null checks give 15 together with 87.
constexpr opeStatus kNotUsable = hlx::platform::ope::kInvalidParameter;

}  // namespace

// The process is borrowed and must outlive the lock. Destruction makes no ope call, so close() has
// to come before it.
OpeLockImpl::OpeLockImpl(OpeProcessRef* process, const PiString& name) : name_(name), process_(process) {}

OpeLockImpl::~OpeLockImpl() = default;

opeStatus OpeLockImpl::create() {
    if (!usable()) return kNotUsable;
    return opeCreateLock(process_->record(), name_.c_str(), &handle_);
}

opeStatus OpeLockImpl::close() {
    if (!usable()) return kNotUsable;
    opeStatus status = opeCloseLock(process_->record(), &handle_);
    if (status == 0) handle_ = opeHandle{};
    return status;
}

opeStatus OpeLockImpl::open() {
    if (!usable()) return kNotUsable;
    return opeOpenLock(process_->record(), name_.c_str(), &handle_);
}

opeStatus OpeLockImpl::closeOpened() { return close(); }

opeStatus OpeLockImpl::tryLock() {
    if (!usable()) return kNotUsable;
    return opeLock(process_->record(), handle_, 0);
}

opeStatus OpeLockImpl::lock() {
    if (!usable()) return kNotUsable;
    return opeLock(process_->record(), handle_, 1);
}

opeStatus OpeLockImpl::unlock() {
    if (!usable()) return kNotUsable;
    return opeUnlock(process_->record(), handle_);
}

OpeLock::OpeLock(OpeProcessRef* process, const PiString& name) : impl_(new OpeLockImpl(process, name)) {}

OpeLock::~OpeLock() { delete impl_; }
