// PiCoProcess: a view of a process by its ID, which opens the process anew for each operation.
//
// The operations answer about the process that has the ID at that moment; while one operation runs
// the process is held open (a pidfd), so its ID cannot pass to another process in between. Failures
// are traced on the "Comm-System" stream as the operation's "picoos:" line.
#pragma once

#include <cstdint>
#include <memory>

#include "os/win_types.h"

namespace hlx::os {
class Process;
}

// The process handle of one operation; closes it when it goes.
class HLX_EXPORT PiCoProcessHandle {
public:
    PiCoProcessHandle();
    explicit PiCoProcessHandle(std::unique_ptr<hlx::os::Process> process);
    PiCoProcessHandle(PiCoProcessHandle&& other) noexcept;
    PiCoProcessHandle& operator=(PiCoProcessHandle&& other) noexcept;
    ~PiCoProcessHandle();

    hlx::os::Process* process() const { return process_.get(); }
    // The handle's number as traces show it, 0 when none.
    uint32_t value() const;

private:
    std::unique_ptr<hlx::os::Process> process_;
};

class HLX_EXPORT PiCoProcess {
public:
    // Access modes of open().
    static constexpr uint32_t kQueryAndRead = 0;       // query information and read memory (0x410)
    static constexpr uint32_t kQueryAndSynchronize = 1;  // query information and synchronize (0x100400)

    // The current process.
    PiCoProcess();
    explicit PiCoProcess(uint32_t processId);

    uint32_t processId() const { return processId_; }

    // Opens the process for the mode: kQueryAndRead only when the caller may read its image (as
    // reading another user's process memory is refused on Windows), the other modes whenever the
    // process exists. The handle is empty when the process cannot be opened.
    PiCoProcessHandle open(uint32_t mode) const;
    // The module handle of the process's executable image (its base address there), null when the
    // handle is empty or the image cannot be read.
    hlx::os::ModuleHandle exehmod(const PiCoProcessHandle& handle) const;
    // Writes the base name (exename) or the full path (fullname) of the executable into the buffer,
    // cut to size - 1 bytes and NUL-terminated; an empty text when it cannot be read.
    PiCoProcess& exename(char* buffer, uint32_t size);
    PiCoProcess& fullname(char* buffer, uint32_t size);
    // True when the process can be opened with kQueryAndRead.
    bool exists() const;
    // 0 the process has ended, 1 it still runs after the time-out (milliseconds), 2 the wait failed or
    // the process cannot be opened.
    uint32_t wait(uint32_t timeoutMs) const;

private:
    PiCoProcess& executableName(char* buffer, uint32_t size, bool baseOnly, const char* traceText,
                                const char* traceRc);

    uint32_t processId_;
};
