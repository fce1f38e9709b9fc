// SvHlxsvdEvent: the library's remote control of the service daemon hlxsvd.exe. It tells whether the
// daemon runs, starts it and waits until it is ready, asks it to start or stop one of its logs or to
// end, and reports each log's state and file, all from the shared runtime block (sv_runtime_cfg.h) that
// the daemon writes.
//
// Log kinds: 0 history log, 1 detail trace, 2 entry/exit trace (service types 1 to 3). The daemon counts
// as running only while its control window is published and the process recorded with it lives, so a
// daemon that crashed is started again. The object holds no state; any thread may use one.
#pragma once

#include <cstdint>
#include <string>

#include "os/win_types.h"
#include "platform/pi_string.h"

class HLX_EXPORT SvHlxsvdEvent {
public:
    SvHlxsvdEvent();
    virtual ~SvHlxsvdEvent();

    hlx::os::BOOL isDaemonActive();
    // Starts the daemon unless it runs: creates the ready event, starts the program with "nogui "
    // (showUserInterface 0), "nomsg " (showMessages 0) and "noauto " (automaticStart 0), and waits up
    // to 30 s for the event or the program's end. 1 when a daemon runs afterwards; 0 when there is no
    // service environment, the ready event cannot be created or exists (another start is under way),
    // the program cannot be started, or it ended or did not get ready in time (it is then ended).
    hlx::os::BOOL startDaemon(hlx::os::BOOL showUserInterface, hlx::os::BOOL showMessages, hlx::os::BOOL automaticStart);
    // The same, with the configured install path (the caller reads it from the configuration): the
    // program is looked for in its "bin" directory first (os/logical_names.h, programPathIn).
    hlx::os::BOOL startDaemon(hlx::os::BOOL showUserInterface, hlx::os::BOOL showMessages, hlx::os::BOOL automaticStart,
                              const std::string& installPath);
    // Asks the daemon to end (nothing when it does not run); 1 when it no longer runs afterwards.
    hlx::os::BOOL stopDaemon();

    // Kinds 0 to 2: asks the daemon to start (stop) the log. The block's controlResult in every case.
    uint32_t startLog(uint32_t kind);
    uint32_t stopLog(uint32_t kind);
    // Kinds 0 to 2: the log's queue window is published (and the daemon lives); other kinds 0.
    hlx::os::BOOL isLogActive(uint32_t kind);
    hlx::os::BOOL isAnyLogActive();
    // The log's file path; empty for other kinds.
    void logFilePath(PiWString& path, uint32_t kind);

    // When the daemon runs: SendMessageA of the message and wParam (lParam 0) to its control window and
    // the daemon's result; otherwise 0.
    uint32_t notify(uint32_t message, uint32_t wParam, uint32_t unused);
    // Writes the ready event's per-user name (the buffer must hold 64 bytes) and returns the buffer.
    char* eventName(char* buffer);
};

namespace hlx::service {

// Test hook: the time startDaemon waits for the ready event (0 restores the 30 s).
void setDaemonStartTimeoutForTest(uint32_t milliseconds);

}  // namespace hlx::service
