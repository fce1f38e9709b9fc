/*
 * Owns at most one thread handle object, replaced by each start and deleted by CloseThread().
 */
#include "platform/pi_co_thread.h"

#include "os/thread.h"
#include "service/trace_stream.h"

bool PiCoThread::BeginThreadEx(ThreadProcedure procedure, void* argument) {
    // Without this the old handle object would leak when handle_ is overwritten below.
    CloseThread();
    int errorNumber = 0;
    handle_ = hlx::os::Thread::start(procedure, argument, &errorNumber).release();
    if (handle_ != nullptr) return true;
    if (TraceStream::isTraceActive()) {
        dTraceCommSystem << "picoos:BeginThreadEx:" << static_cast<int32_t>(errorNumber) << std::endl;
    }
    return false;
}

uint32_t PiCoThread::GetExitCodeThread(uint32_t timeoutMs) {
    if (handle_ == nullptr) return 0;
    handle_->wait(timeoutMs);
    // Must come before CloseThread(), which deletes the object being asked.
    uint32_t code = handle_->exitCode();
    CloseThread();
    return code;
}

void PiCoThread::CloseThread() {
    delete handle_;
    handle_ = nullptr;
}
