/*
 * Runs a command-line tool as a child process and frames its output in a log file.
 * hlxCO_CreateProcessWithLogging opens the log, writes the header, lets runTool start the child
 * and wait, then writes the result line. Parent and child write to the same file, so the header
 * must be written before the start. One number carries the tool's exit code, the timeout code or a
 * system error.
 */
#include "comm/keydb/process_with_logging.h"

#include <atomic>
#include <cstdio>
#include <ctime>

#include "comm/keydb/log_file.h"
#include "os/clock.h"
#include "os/file.h"
#include "os/last_error.h"
#include "os/process.h"
#include "os/wait.h"
#include "platform/wiped_bytes.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"
#include "transport/transport_codes.h"

namespace {

constexpr uint32_t kToolWaitMs = 120000;
// Shared by all runs and read once when a wait begins, so a change does not affect a wait in
// progress.
std::atomic<uint32_t> gToolWaitMs{kToolWaitMs};

// The header of a run: "\n****************** <date> <time>\nWorking dir =<dir>\nCommand line=<shown>\n".
std::string header(const std::string& directory, const std::string& shown) {
    std::tm local{};
    // These texts stay when the local time cannot be had, so the header keeps its layout.
    char date[16] = "00/00/00";
    char time[16] = "00:00:00";
    if (hlx::os::localTime(hlx::os::wallSeconds(), &local)) {
        std::strftime(date, sizeof(date), "%m/%d/%y", &local);
        std::strftime(time, sizeof(time), "%H:%M:%S", &local);
    }
    return std::string("\n****************** ") + date + " " + time + "\nWorking dir =" + directory +
           "\nCommand line=" + shown + "\n";
}

// Starts the tool and waits for it: its exit code, 8411, or the Windows error.
uint32_t runTool(const ToolCommand& command, const std::string& directory, const LogFile& log) {
    hlx::os::StartOptions options;
    options.workingDirectory = directory;
    options.standardOutput = log.descriptor();
    options.standardError = log.descriptor();
    options.inputText = command.input;
    options.detachedFromConsole = true;  // hidden: no terminal, standard input /dev/null unless given
    std::unique_ptr<hlx::os::Process> child = hlx::os::Process::start(command.program, command.arguments, options);
    // Wiped before the null check, so a failed start is covered too; command.input is left to its
    // owner.
    hlx::platform::wipeText(options.inputText);
    if (child == nullptr) {
        // Read before tracing, whose own output could change the last error; the two failures
        // further down do the same.
        const uint32_t rc = hlx::os::getLastError();
        if (dTraceCommAPI.isActive()) dTraceCommAPI << "CreateProcess rc=" << rc << std::endl;
        return rc;
    }
    const uint32_t waited = child->wait(gToolWaitMs.load());
    if (waited == hlx::os::kWaitTimeout) {
        if (dTraceCommAPI.isActive()) dTraceCommAPI << "process timeout" << std::endl;
        return hlx::transport::kTimedOut;  // the child runs on; closing its handle hands it to the reaper
    }
    if (waited != hlx::os::kWaitObject0) {
        const uint32_t rc = hlx::os::getLastError();
        if (dTraceCommAPI.isActive()) dTraceCommAPI << "WaitForSingleObject rc=" << rc << std::endl;
        return rc;
    }
    uint32_t exitCode = 0;
    if (!child->exitCode(&exitCode)) {
        const uint32_t rc = hlx::os::getLastError();
        if (dTraceCommAPI.isActive()) dTraceCommAPI << "GetExitCodeProcess rc=" << rc << std::endl;
        return rc;
    }
    if (exitCode != 0 && dTraceCommAPI.isActive()) dTraceCommAPI << "process rc=" << exitCode << std::endl;
    return exitCode;
}

}  // namespace

uint32_t hlxCO_CreateProcessWithLogging(const ToolCommand& command, const char16_t* workingDirectory,
                                        const char16_t* logFile) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_CreateProcessWithLogging");
    return traced(frame, [&]() -> uint32_t {
        LogFile log;
        // A null name becomes an empty view, since a string view must not be built from a null
        // pointer.
        uint32_t rc = log.create(logFile != nullptr ? std::u16string_view(logFile) : std::u16string_view());
        if (rc == 0) rc = log.seek(0, LogFile::kFileEnd);
        // Without a usable log the tool is not started at all.
        if (rc != 0) return rc;
        const std::string directory =
            hlx::os::pathFromWide(workingDirectory != nullptr ? std::u16string_view(workingDirectory) : std::u16string_view());
        log.write(header(directory, command.shown));  // a failed write is traced and the run goes on
        if (dTraceCommAPI.isActive()) dTraceCommAPI << "parms:" << command.shown.c_str() << std::endl;
        rc = runTool(command, directory, log);
        // The number takes at most 11 characters, so the line fits. The cast shows large codes as
        // negative: 4294967295 is logged as rc=-1.
        char footer[48];
        std::snprintf(footer, sizeof(footer), "****************** rc=%d\n", static_cast<int>(rc));
        // Written whatever the result. After a timeout the child still holds the log, so its later
        // output can follow this line.
        log.write(footer);
        return rc;
    });
}

// Handing back the old value in the same atomic step lets a test restore it afterwards.
uint32_t setToolWaitForTesting(uint32_t milliseconds) { return gToolWaitMs.exchange(milliseconds); }
