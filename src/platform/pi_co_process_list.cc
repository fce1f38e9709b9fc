#include "platform/pi_co_process_list.h"

#include "os/last_error.h"
#include "os/process.h"
#include "os/win_errors.h"
#include "service/trace_stream.h"

PiCoProcessList::PiCoProcessList() : ids_(500, 0) {
    uint32_t written = 0;
    bool listed = false;
    for (;;) {
        uint32_t bytes = static_cast<uint32_t>(ids_.size() * 4);
        listed = hlx::os::enumProcesses(ids_.data(), bytes, &written);
        if (!listed || written < bytes) break;
        ids_.resize(ids_.size() + 50);  // full: the list may have been cut short
    }
    if (!listed) {
        uint32_t error = hlx::os::getLastError();
        if (error != hlx::os::err::kBufferOverflow && TraceStream::isTraceActive()) {
            dTraceCommSystem << "picoos:PiCoProcessList failed! rc=" << error << std::endl;
        }
        written = 0;  // a failed call reports no count: nothing is kept
    }
    ids_.resize(written / 4);
}
