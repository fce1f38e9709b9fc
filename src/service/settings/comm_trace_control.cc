/*
 * Serves two separate stores of trace options. The plain setters and getters build a temporary
 * CommTraceCfg and touch only the configuration, so they do not alter a trace block that is
 * already filled. The Options calls pick a process through TargetFile and read or write its live
 * trace-control block directly, and the setter ends by moving the change counter. Each call runs
 * its body as a lambda through traced with its own call frame, so early returns leave by the same
 * way as success.
 */
#include "service/settings/comm_trace_control.h"

#include <cstring>
#include <memory>

#include "os/process.h"
#include "os/win_errors.h"
#include "platform/byte_order.h"
#include "platform/return_codes.h"
#include "service/call_frame.h"
#include "service/comm_trace_file.h"
#include "service/settings/comm_trace_cfg.h"
#include "service/settings/comm_trace_settings.h"
#include "service/trace_stream.h"

namespace ct = hlx::service::commtrace;

namespace {

using hlx::rc::kInvalidHandle;
using hlx::rc::kNullPointer;
constexpr uint32_t kMaxWrapSize = 4095;
constexpr uint32_t kMaxFolderUnits = 259;

// The trace file object of the process that `processId` names (null: the calling process): the
// process's own object, or one that only opens the other process's block.
class TargetFile {
public:
    // Passing the caller's own ID is the same as passing null: both use the global commTraceFile,
    // so no second object is made for this process.
    explicit TargetFile(const uint32_t* processId) {
        uint32_t self = hlx::os::currentProcessId();
        if (processId == nullptr || *processId == self) {
            file_ = &commTraceFile;
        } else {
            other_ = std::make_unique<CommTraceFile>(*processId);
            file_ = other_.get();
        }
    }
    CommTraceFile& file() { return *file_; }

private:
    // Set only for another process; file_ then points into it, so the reference from file() must
    // not outlive this TargetFile.
    std::unique_ptr<CommTraceFile> other_;
    CommTraceFile* file_ = nullptr;
};

}  // namespace

uint32_t setCommTrace(uint32_t value) {
    hlx::service::CallFrameRc frame(dTraceComm, "setCommTrace");
    return traced(frame, [&] { return CommTraceCfg().setTrace(value); });
}

uint32_t setCommTraceSSL(uint32_t value) {
    hlx::service::CallFrameRc frame(dTraceComm, "setCommTraceSSL");
    return traced(frame, [&] { return CommTraceCfg().setTraceSSL(value); });
}

// A missing switch is not an error: it reads as 0 with return code 0.
uint32_t getCommTrace(uint32_t* value) {
    hlx::service::CallFrameRc frame(dTraceComm, "getCommTrace");
    return traced(frame, [&]() -> uint32_t {
        if (value == nullptr) return kNullPointer;
        *value = CommTraceCfg().getDword("HLXCoTrace", 0);
        return 0;
    });
}

uint32_t getCommTraceSSL(uint32_t* value) {
    hlx::service::CallFrameRc frame(dTraceComm, "getCommTraceSSL");
    return traced(frame, [&]() -> uint32_t {
        if (value == nullptr) return kNullPointer;
        *value = CommTraceCfg().getDword("HLXCoTraceSSL", 0);
        return 0;
    });
}

uint32_t setCommTraceFilePath(const char16_t* folder) {
    hlx::service::CallFrameRc frame(dTraceComm, "setCommTraceFilePath");
    return traced(frame, [&] { return CommTraceCfg().setFilePath(folder); });
}

uint32_t getCommTraceFilePath(char16_t* buffer) {
    hlx::service::CallFrameRc frame(dTraceComm, "getCommTraceFilePath");
    return traced(frame, [&]() -> uint32_t {
        if (buffer == nullptr) return kNullPointer;
        CommTraceCfg cfg;
        PiWString path = cfg.getFolderPath();
        // The caller's buffer has no size: a folder of any length from the registry is cut to what the
        // library's paths allow.
        if (path.size() > kMaxFolderUnits) path.resize(kMaxFolderUnits);
        path += cfg.defaultFileName();
        // Folder and file name add up to at most 259 + 259 = 518 units, below the limit of 519, so
        // this cut takes effect only if one of those limits grows.
        if (path.size() > kCommTraceFilePathUnits - 1) path.resize(kCommTraceFilePathUnits - 1);
        path.copy(buffer, path.size());
        buffer[path.size()] = u'\0';
        return 0;
    });
}

uint32_t resetCommTrace() {
    hlx::service::CallFrameRc frame(dTraceComm, "resetCommTrace");
    return traced(frame, [&]() -> uint32_t {
        // Acts on the process's own global object; unlike the Options calls, there is no way to
        // name another process.
        commTraceFile.closeAndRemove();
        return 0;
    });
}

uint32_t setCommTraceOptions(uint8_t on, uint32_t* wrapSize, const uint8_t* ssl, const uint8_t* filter,
                             const uint32_t* processId) {
    hlx::service::CallFrameRc frame(dTraceComm, "setCommTraceOptions");
    return traced(frame, [&]() -> uint32_t {
        TargetFile target(processId);
        uint8_t* block = target.file().block();
        if (block == nullptr) return kInvalidHandle;
        block[ct::kOnFlag] = on;
        if (wrapSize != nullptr) {
            // The corrected size is written back, so the caller learns what was stored: 0 and 5000
            // both become 4095, while 100 stays 100. A null pointer leaves the block's size as it
            // was.
            if (*wrapSize == 0 || *wrapSize > kMaxWrapSize) *wrapSize = kMaxWrapSize;
            hlx::platform::put32le(block + ct::kWrapSize, *wrapSize);
        }
        if (ssl != nullptr) block[ct::kSslFlag] = *ssl;
        if (filter != nullptr) std::memcpy(block + ct::kFilter, filter, ct::kFilterSize);
        // The counter moves last, after all fields are stored, so that a changed counter announces
        // complete options. It moves even when the new values equal the old ones.
        hlx::service::bumpChangeCounter(block);
        return 0;
    });
}

uint32_t getCommTraceOptions(uint8_t* on, uint32_t* wrapSize, uint8_t* ssl, uint8_t* filter,
                             const uint32_t* processId) {
    hlx::service::CallFrameRc frame(dTraceComm, "getCommTraceOptions");
    return traced(frame, [&]() -> uint32_t {
        TargetFile target(processId);
        const uint8_t* block = target.file().block();
        if (block == nullptr) return kInvalidHandle;
        // Each null out pointer just skips its field, so a caller can ask for a single option;
        // reading does not move the change counter.
        if (on != nullptr) *on = block[ct::kOnFlag];
        if (wrapSize != nullptr) *wrapSize = hlx::platform::get32le(block + ct::kWrapSize);
        if (ssl != nullptr) *ssl = block[ct::kSslFlag];
        if (filter != nullptr) std::memcpy(filter, block + ct::kFilter, ct::kFilterSize);
        return 0;
    });
}
