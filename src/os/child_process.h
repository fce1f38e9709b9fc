// A program started by the library (CreateProcess of the ope layer): posix_spawn, no shell.
//
// The child runs detached from the caller's terminal (a session of its own, standard input and output
// on /dev/null, no inherited descriptors beyond those, default signal handling) with the caller's
// environment and directory. glibc's posix_spawn reports a failed exec as its own result, so a program
// that cannot be started fails the start with its error (2 not found, 3 a directory on the way is not
// one, 5 not executable). Waits use a pidfd, so a reused process ID can never be mistaken for the
// child. A child whose handle closes before it was waited for is reaped by a process-wide reaper
// thread, so it never stays a zombie.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hlx::os {

class ChildProcess {
public:
    // Starts `program` with the arguments (argv[0] is the program path). Null with the last error.
    static std::unique_ptr<ChildProcess> start(const std::string& program, const std::vector<std::string>& arguments);
    // A child that has not been waited for is handed to the reaper.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    uint32_t pid() const { return pid_; }
    // kWaitObject0 when the child has ended (its exit code is then known), kWaitTimeout, or
    // kWaitFailed with the last error.
    uint32_t wait(uint32_t timeoutMs);
    // The exit code once ended (killed by signal n: 128 + n, or the code given to terminate); 259
    // (still active) before.
    uint32_t exitCode() const { return exitCode_; }
    // Ends the child at once; false with the last error (5 when it has ended already and was reaped).
    bool terminate(uint32_t exitCode);

private:
    ChildProcess() = default;
    uint32_t pid_ = 0;
    int pidfd_ = -1;
    bool reaped_ = false;
    bool terminated_ = false;
    uint32_t requestedExitCode_ = 0;
    uint32_t exitCode_ = 259;
};

}  // namespace hlx::os
