// ServiceDaemon: the service daemon of one user. It publishes itself in the user's runtime block
// (SvRuntimeCfg), answers the control messages of SvHlxsvdEvent on its control window and, for each of
// its three logs that runs, takes the records that the library's writers post to the log's queue
// window.
//
// Start-up: the block attached (or created), the user's instance lock taken (a daemon that finds it
// held by a live daemon ends: only one runs per user; a daemon that ended, also by a crash, leaves it
// free), slots left by a daemon that crashed cleared, the handle inbox opened, the control window
// made, its process recorded, the logs set to start at start-up started (unless "noauto"), then the
// daemon marked active and the ready event "SvHlxsvdEvent" (per user) set.
//
// Control results (controlResult in the block and the send's result, service/daemon_control.h):
// 0 done (also when the log already ran, or did not run), 8 the log's pool or queue window cannot be
// made, 87 a log kind other than 0 to 2, 4018 the log's service file cannot be opened, 50 for a message
// the daemon does not know (controlResult unchanged).
//
// A log starts with the daemon when its service setting "ActivateQueueOnStartup" is 1; its file is the
// setting "FileName" (service/service_file_cfg.h), published in the block when the log starts. Each
// record taken is appended to the log's service file (ServiceFile, opened for writing while the log runs,
// with the settings' "MaxFileSize" and "FileWrap"; created 0600, its folder 0700 when missing), so that
// the published path is the file that the readers find the records in.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "os/named_objects.h"
#include "os/window_messages.h"
#include "platform/ope_types.h"
#include "platform/pi_string.h"
#include "service/daemon_control.h"
#include "service/queue_element_intake.h"
#include "service/service_file.h"

namespace hlx::daemon {

struct DaemonOptions {
    bool automaticStart = true;  // false with "noauto"
};

class ServiceDaemon {
public:
    // Exit codes of the program.
    static constexpr int kExitOk = 0;                 // stopped, or another daemon of the user runs
    static constexpr int kExitNoEnvironment = 2;      // no service ope environment
    static constexpr int kExitNoRuntimeBlock = 3;     // the shared runtime block cannot be had
    static constexpr int kExitNoWindow = 4;           // the control window or the handle inbox failed

    explicit ServiceDaemon(const DaemonOptions& options);
    ~ServiceDaemon();
    ServiceDaemon(const ServiceDaemon&) = delete;
    ServiceDaemon& operator=(const ServiceDaemon&) = delete;

    // Starts up, serves until stopped (stop daemon, or requestStop), shuts down; the exit code.
    int run();
    // Ends run() soon (from a signal handler too).
    static void requestStop();

private:
    struct Log {
        uint32_t kind = 0;
        opePool pool{};
        std::unique_ptr<hlx::os::Window> window;
        std::thread thread;
        std::atomic<bool> stopping{false};
        std::mutex lock;  // the file: written by the log's thread, counted by the control window's
        ServiceFile file;
        uint32_t refused = 0;      // elements dropped by the intake
        uint32_t writeFailed = 0;  // records the file did not take
    };

    int startUp(bool* anotherRuns);
    void shutDown();
    uint32_t handleControl(const hlx::os::WindowMessage& message);
    uint32_t startLog(uint32_t kind);
    uint32_t stopLog(uint32_t kind);
    void stopAllLogs();
    uint32_t recordCount(uint32_t kind);
    void serveQueue(Log& log);
    uint32_t takeRecord(Log& log, const hlx::os::WindowMessage& message);
    // Opens the log's service file for writing with its settings; false when it cannot be opened.
    static bool openLogFile(uint32_t kind, ServiceFile& file);

    DaemonOptions options_;
    opeProcessInfo env_{};
    bool attached_ = false;
    std::unique_ptr<hlx::os::NamedMutex> instance_;
    bool instanceHeld_ = false;
    std::unique_ptr<hlx::os::Window> control_;
    std::unique_ptr<Log> logs_[hlx::service::daemon::kLogKinds];
    bool stopped_ = false;
};

}  // namespace hlx::daemon
