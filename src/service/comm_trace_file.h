// CommTraceFile: the communications trace of one process, a wrapping text file of trace lines.
//
// The options live in the process's trace-control block (comm_trace_layout.h), which trace-control
// tools change at run time; the object keeps a local copy and refreshes it only when the block's change
// counter has moved. Each line is "t=<thread> hh:mm:ss.mmm [<instance>] <component>: <text>"; the file
// starts with a WRAP line carrying the header, OPTIONS lines follow each open and each change of the
// options, a date line precedes the first line of each hour and the first line at the start of the
// file, and "<EOF>" stands right after the newest line. When the file has grown beyond the wrap size,
// writing starts again at offset 0. Nothing is written while the library is not attached.
//
// The file is created 0600, never through a symbolic link, and refused when another user owns it.
// All operations are safe from any thread; whole lines never mix.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "os/critical_section.h"
#include "os/file.h"
#include "os/win_types.h"
#include "platform/pi_co_shared_memory.h"
#include "service/comm_trace_layout.h"

class HLX_EXPORT CommTraceFile {
public:
    // For the current process: creates its trace-control block (or maps the existing one).
    CommTraceFile();
    // For another process: only opens its block; without one the object works on its zero local copy.
    explicit CommTraceFile(uint32_t processId);
    ~CommTraceFile();
    CommTraceFile(const CommTraceFile&) = delete;
    CommTraceFile& operator=(const CommTraceFile&) = delete;

    // The trace is on (refreshing the local copy, and closing the file when the trace went off).
    bool isOn();
    // Writes one line when the trace is on and the component passes the filter.
    CommTraceFile& writeLine(const char* text, uint32_t length, uint32_t instance, const char* component,
                             uint32_t componentIndex);
    // Writes the bytes at the write position and advances it; the lock must be held.
    void writeBytes(const char* data, uint32_t length);
    // When attached: closes the file, deletes it and starts the next line at offset 0.
    CommTraceFile& closeAndRemove();
    // Copies the 40 flags into the filter of the block (of the local copy when there is no block).
    void setFilter(const uint8_t* flags);

    // The local copy's SSL option (dumps of SSL data are written).
    bool sslDumpsOn() const;
    // The mapped block, null when there is none (for the trace-control calls).
    uint8_t* block();
    uint32_t wrapCount() const { return wrapCount_; }
    uint64_t writePosition() const { return writePosition_; }

private:
    // Maps the block on first use (the current process's block is created then, once the process's
    // places are settled, rather than during static construction).
    void ensureBlock();
    uint8_t* source() { return view_ != nullptr ? view_ : local_; }
    void refreshUnderLock();
    // Hands the local copy's counter and on flag to the trace gate (os/trace_gate.h).
    void publishToGate();
    // Opens the file at the local path; false when it cannot be opened.
    bool openFile();
    std::string fileSystemPath() const;

    uint32_t processId_ = 0;
    bool create_ = false;
    std::once_flag blockOnce_;
    std::atomic<bool> blockTried_{false};  // the fast path's test of blockOnce_
    char name_[64] = {};
    int32_t nameLength_ = 0;
    std::unique_ptr<PiCoSharedMemory> shared_;
    uint8_t* view_ = nullptr;
    uint8_t local_[hlx::service::commtrace::kBlockSize] = {};
    // The local copy's change counter and on flag, read without the lock.
    std::atomic<uint32_t> localCounter_{0};
    std::atomic<uint8_t> localOn_{0};
    hlx::os::CriticalSection lock_;
    uint32_t wrapCount_ = 0;
    uint64_t writePosition_ = 0;
    uint64_t streamPosition_ = 0;  // just after the end marker of the last line
    hlx::os::File file_;
    uint8_t optionsChanged_ = 0;
};

// The process's own communications trace file, built last at load.
extern HLX_EXPORT CommTraceFile commTraceFile;

namespace hlx::service {

// The local time of a trace line (from the seam's wall clock, os/clock.h).
struct TraceLocalTime {
    uint32_t year, month, day, hour, minute, second, millisecond;
};

}  // namespace hlx::service
