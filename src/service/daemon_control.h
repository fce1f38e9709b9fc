// The control interface of the service daemon, shared by the library (SvHlxsvdEvent) and the daemon
// program: the control messages sent to its control window, their results, the ready event, and the
// liveness rule of a published daemon.
//
// A control message is a SendMessageA to the daemon's control window (the window slot of service type
// 0 in SvRuntimeCfg); the call returns when the daemon has handled it, and the daemon leaves its answer
// in the block's controlResult before it replies, so that the sender reads the answer afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "service/service_codes.h"

namespace hlx::service::daemon {

// wParam: the log kind (0 history log, 1 detail trace, 2 entry/exit trace); lParam 0.
inline constexpr uint32_t kStartLog = 32968;  // 0x80C8
inline constexpr uint32_t kStopLog = 32969;   // 0x80C9
// wParam 0, lParam 0.
inline constexpr uint32_t kStopDaemon = 32970;  // 0x80CA
// The stand-in daemon's own query (no library code sends it): the number of records in the file of the
// log kind in wParam; 0 for a log that does not run.
inline constexpr uint32_t kRecordCount = 32971;  // 0x80CB

inline constexpr uint32_t kLogKinds = 3;

// The daemon's answers in controlResult (and as the result of the send).
inline constexpr uint32_t kResultOk = hlx::rc::kSuccess;  // done, or nothing to do (the log already ran, or did not)
inline constexpr uint32_t kResultNoMemory = hlx::rc::kOutOfMemory;  // the log's pool or queue window cannot be made
inline constexpr uint32_t kResultBadKind = hlx::rc::kInvalidParameter;  // the log kind is not 0, 1 or 2
inline constexpr uint32_t kResultUnknown = hlx::rc::kNotSupported;  // not a control message of the daemon
inline constexpr uint32_t kResultFileNotOpened = hlx::service::rc::kFileFailed;  // the log's service file cannot be opened

// The service type of a log kind in SvRuntimeCfg (kind + 1).
inline constexpr uint32_t serviceTypeOfLog(uint32_t kind) { return kind + 1; }

// The daemon's arguments, each with its trailing blank, in this order.
inline constexpr const char* kNoGui = "nogui ";
inline constexpr const char* kNoMessages = "nomsg ";
inline constexpr const char* kNoAutoStart = "noauto ";

// The base name of the ready event (made per user) and of the lock the running daemon holds for its
// lifetime, so that two daemons of one user never run at once (a daemon that ends, also by a crash,
// leaves it free).
inline constexpr const char* kReadyEventName = "SvHlxsvdEvent";
inline constexpr const char* kInstanceLockName = "SvHlxsvdInstance";

// True when the runtime block in use publishes a daemon (its control window slot is set) and the
// daemon process it records still lives. A slot left by a daemon that crashed counts as not set.
bool publishedDaemonLives();

}  // namespace hlx::service::daemon
