/*
 * Answers for a process ID what its executable is, whether it can be opened and whether it has
 * ended. The name, existence and wait operations each get a handle from open, whose destructor
 * closes it when the method returns; exehmod works on a handle the caller opened. exename and
 * fullname share executableName and differ only in the cut to the base name and in the trace text.
 */
#include "platform/pi_co_process.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "os/last_error.h"
#include "os/process.h"
#include "os/win_errors.h"
#include "service/trace_stream.h"

// The special members are defined here because the unique_ptr needs the complete Process type to
// destroy it, and the header only declares that type.
PiCoProcessHandle::PiCoProcessHandle() = default;
PiCoProcessHandle::PiCoProcessHandle(std::unique_ptr<hlx::os::Process> process) : process_(std::move(process)) {}
PiCoProcessHandle::PiCoProcessHandle(PiCoProcessHandle&& other) noexcept = default;
PiCoProcessHandle& PiCoProcessHandle::operator=(PiCoProcessHandle&& other) noexcept = default;
PiCoProcessHandle::~PiCoProcessHandle() = default;

uint32_t PiCoProcessHandle::value() const {
    return process_ != nullptr ? static_cast<uint32_t>(process_->descriptor()) : 0;
}

PiCoProcess::PiCoProcess() : processId_(hlx::os::currentProcessId()) {}

PiCoProcess::PiCoProcess(uint32_t processId) : processId_(processId) {}

PiCoProcessHandle PiCoProcess::open(uint32_t mode) const {
    std::unique_ptr<hlx::os::Process> process = hlx::os::Process::open(processId_);
    if (process != nullptr && mode == kQueryAndRead) {
        std::string path;
        // Reading the path serves as the access test: the text is dropped, and a failure turns the
        // handle into an empty one.
        if (!process->executablePath(&path)) process.reset();
    }
    return PiCoProcessHandle(std::move(process));
}

hlx::os::ModuleHandle PiCoProcess::exehmod(const PiCoProcessHandle& handle) const {
    uintptr_t base = 0;
    if (handle.process() != nullptr) {
        base = handle.process()->imageBase();
    } else {
        // No system call ran that could have set an error, so one is set for the trace and the
        // caller.
        hlx::os::setLastError(hlx::os::err::kInvalidHandle);
    }
    if (base == 0 && TraceStream::isTraceActive()) {
        dTraceCommSystem << "picoos:exehmod h =" << toHex(handle.value()) << "rc=" << hlx::os::getLastError()
                         << std::endl;
    }
    return reinterpret_cast<hlx::os::ModuleHandle>(base);
}

PiCoProcess& PiCoProcess::executableName(char* buffer, uint32_t size, bool baseOnly, const char* traceText,
                                         const char* traceRc) {
    if (buffer == nullptr || size == 0) return *this;
    // Terminated before anything can fail, so that each later return leaves a valid text.
    buffer[0] = '\0';
    PiCoProcessHandle handle = open(kQueryAndRead);
    std::string path;
    bool read = handle.process() != nullptr && handle.process()->executablePath(&path);
    if (handle.process() == nullptr) hlx::os::setLastError(hlx::os::err::kInvalidHandle);
    if (!read) {
        if (TraceStream::isTraceActive()) {
            dTraceCommSystem << traceText << handle.value() << traceRc << hlx::os::getLastError() << std::endl;
        }
        return *this;
    }
    // For "/usr/bin/tool" the last slash is at 8, so 9 characters go and "tool" stays. Without a
    // slash, npos + 1 wraps to 0 and nothing is erased.
    if (baseOnly) path.erase(0, path.find_last_of('/') + 1);
    // One byte is kept for the NUL: size 4 cuts "tool" to "too". The early return for size 0 keeps
    // size - 1 from wrapping.
    size_t length = std::min<size_t>(path.size(), size - 1);
    std::memcpy(buffer, path.data(), length);
    buffer[length] = '\0';
    return *this;
}

PiCoProcess& PiCoProcess::exename(char* buffer, uint32_t size) {
    return executableName(buffer, size, true, "picoos:exename h=", "rc=");
}

PiCoProcess& PiCoProcess::fullname(char* buffer, uint32_t size) {
    return executableName(buffer, size, false, "picoos:fullname h=", "rc");
}

bool PiCoProcess::exists() const { return open(kQueryAndRead).process() != nullptr; }

uint32_t PiCoProcess::wait(uint32_t timeoutMs) const {
    // This mode skips the path test in open, so a process whose executable cannot be read can
    // still be waited for.
    PiCoProcessHandle handle = open(kQueryAndSynchronize);
    if (handle.process() == nullptr) return 2;
    switch (handle.process()->wait(timeoutMs)) {
        case hlx::os::kWaitObject0:
            return 0;
        case hlx::os::kWaitTimeout:
            return 1;
        default:
            return 2;
    }
}
