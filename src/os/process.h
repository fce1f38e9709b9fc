// Processes: views of running processes by ID (OpenProcess and what is asked of a process handle),
// programs started with posix_spawn (CreateProcess), and the list of running processes
// (EnumProcesses), over /proc and pidfd.
//
// An open Process holds a pidfd, so its ID cannot come to name another process while it is open: a
// wait polls the pidfd, and what is read from /proc is taken only when the process was still alive
// after the read. Failures set the Windows last error: 87 for an ID that names no process, 5 for a
// process whose image the caller may not read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/wait.h"

namespace hlx::os {

uint32_t currentProcessId();

// How a program is started: its working directory and the descriptors that become its standard
// input, output and error. A start with any of them set passes no other descriptor to the child.
struct StartOptions {
    std::string workingDirectory;  // empty: the caller's
    int standardInput = -1;        // -1: the caller's (/dev/null when detached)
    int standardOutput = -1;
    int standardError = -1;
    bool detachedFromConsole = false;
    // When not empty (and standardInput is -1): the child's standard input is a stream that holds
    // this text and then ends, written without ever raising SIGPIPE; at most 64 KiB. Secrets passed
    // here never appear in the child's argument list; the caller wipes its copy.
    std::string inputText;
};

class Process {
public:
    // Opens the process with that ID; null with the last error 87 when there is none.
    static std::unique_ptr<Process> open(uint32_t processId);
    // Starts the program at path (no search) with the arguments after its own name, in the caller's
    // environment and directory; null with the last error (2 for a missing program, 5 for one that
    // may not be run). Detached from the console (a detached process of CreateProcess): a session
    // of its own, standard input and output on /dev/null, no descriptor beyond them inherited, and
    // signals unblocked with their default handling.
    static std::unique_ptr<Process> start(const std::string& path, const std::vector<std::string>& arguments,
                                          bool detachedFromConsole = false);
    // The same with a working directory and standard descriptors; a working directory that cannot
    // be entered fails the start with its error.
    static std::unique_ptr<Process> start(const std::string& path, const std::vector<std::string>& arguments,
                                          const StartOptions& options);
    // Closes the handle. A started program that has ended is reaped; one still running is reaped by
    // a reaper thread as soon as it ends, so it leaves no zombie behind.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    uint32_t id() const { return id_; }
    int descriptor() const { return descriptor_; }

    // kWaitObject0 when the process has ended within the time-out (milliseconds, kInfinite for no
    // limit), kWaitTimeout, or kWaitFailed with the last error.
    uint32_t wait(uint32_t timeoutMs);
    bool running();
    // The full path of the process's executable; false with the last error (5 when it may not be
    // read, 87 when the process has ended).
    bool executablePath(std::string* path);
    // The address at which the executable's image is mapped in the process (its module handle there);
    // 0 with the last error.
    uintptr_t imageBase();
    // The exit code of a started program that has ended (its exit status; 128 + n for a signal n, or
    // the code given to terminate); false with the last error when it has not ended (259) or is not a
    // child of this process (6).
    bool exitCode(uint32_t* code);
    // Ends the process; its exit code becomes the given one.
    bool terminate(uint32_t exitCode);

private:
    Process(uint32_t id, int descriptor, bool child) : id_(id), descriptor_(descriptor), child_(child) {}
    bool aliveAfterRead();

    uint32_t id_;
    int descriptor_;
    bool child_;
    bool reaped_ = false;
    bool terminated_ = false;
    uint32_t exitCode_ = 0;
};

// EnumProcesses: writes the IDs of the running processes into ids, as many as `bytes` holds (4 bytes
// each), and the number of bytes written into *bytesWritten. A full buffer may mean that the list was
// cut short. False with the last error when the list cannot be read.
bool enumProcesses(uint32_t* ids, uint32_t bytes, uint32_t* bytesWritten);

// Tests: replaces the source of process IDs (null: /proc); returns the previous one. The source
// fills the vector or returns false with the last error set.
using ProcessIdSource = bool (*)(std::vector<uint32_t>* ids);
ProcessIdSource setProcessIdSourceForTest(ProcessIdSource source);

}  // namespace hlx::os
