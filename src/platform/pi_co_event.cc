/*
 * Owns one heap-allocated event and forwards each call to it while it is held.
 */
#include "platform/pi_co_event.h"

#include <new>

#include "os/event.h"
#include "os/last_error.h"
#include "os/win_errors.h"
#include "service/trace_stream.h"

bool PiCoEvent::CreateEvent() {
    CloseEvent();
    handle_ = new (std::nothrow) hlx::os::Event(false, false);
    if (handle_ != nullptr) return true;
    // The non-throwing new reports failure only by null, so the error is set here for the trace
    // and the caller.
    hlx::os::setLastError(hlx::os::err::kNotEnoughMemory);
    if (TraceStream::isTraceActive()) dTraceCommSystem << "picoos:CreateEvent:" << hlx::os::getLastError() << std::endl;
    return false;
}

void PiCoEvent::CloseEvent() {
    delete handle_;
    // The null makes a repeated CloseEvent harmless and turns the other operations into no-ops.
    handle_ = nullptr;
}

void PiCoEvent::SetEvent() {
    if (handle_ != nullptr) handle_->set();
}

void PiCoEvent::ResetEvent() {
    if (handle_ != nullptr) handle_->reset();
}

void PiCoEvent::WaitEvent() {
    if (handle_ != nullptr) handle_->wait(hlx::os::kInfinite);
}

bool PiCoEvent::TestEvent() {
    return handle_ == nullptr || handle_->wait(0) == hlx::os::kWaitObject0;
}
