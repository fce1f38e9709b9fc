/*
 * Starts programs, opens running processes by ID and answers questions about them, with a pidfd as
 * the anchor for each. Process::open and Process::start both end in a Process that owns the
 * descriptor. Waiting polls it, terminating signals through it, and answers taken from /proc are
 * accepted only after a further poll shows that the process has not ended. When the handle of a
 * started child is dropped before its exit was collected, the descriptor moves to one shared
 * Reaper, whose thread collects the exit. Failures are left in the last error, so code that cleans
 * up must save errno first.
 */
#include "os/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "os/last_error.h"
#include "os/win_errors.h"

extern char** environ;

namespace hlx::os {

namespace {

// Through syscall(): the C library's declarations of these lack C linkage for C++.
int pidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
int pidfdKill(int descriptor, int signal) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, descriptor, signal, nullptr, 0));
}

std::string procPath(uint32_t id, const char* leaf) { return "/proc/" + std::to_string(id) + "/" + leaf; }

// Set when the reaper has been destroyed (at exit or unload): a handle closed after that leaves its
// child to the process's end.
std::atomic<bool> gReaperGone{false};

// Started programs whose handles were closed while they ran: one thread, started on first use, sleeps
// in poll on their pidfds and reaps each as soon as it ends. It is stopped and joined by its static
// destructor, before the library's code can go away.
class Reaper {
public:
    // The flag and stopping_ are set under the lock, but the lock is released before the join:
    // run() takes it after each poll, so joining with it held would deadlock. The wake is needed
    // because that poll has no time-out. Children still pending lose only their descriptors here
    // and are not waited for.
    ~Reaper() {
        std::unique_lock<std::mutex> guard(lock_);
        gReaperGone.store(true);
        if (thread_.joinable()) {
            stopping_ = true;
            guard.unlock();
            wake();
            thread_.join();
            close(wake_);
        }
        for (int descriptor : pending_) close(descriptor);
    }

    // Takes ownership of the descriptor. The thread is woken because its current poll set was
    // built without the new entry. The pass over the list at the end reaps a child that has
    // already ended on the caller's own thread. If no eventfd can be made, no thread starts, and
    // such passes in later calls are what reaps the children.
    void add(int descriptor) {
        std::lock_guard<std::mutex> guard(lock_);
        if (!thread_.joinable()) {
            wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (wake_ >= 0) thread_ = std::thread([this] { run(); });
        }
        pending_.push_back(descriptor);
        if (wake_ >= 0) wake();
        reapEnded();
    }

private:
    // Adds one to the eventfd's counter, which makes the poll in run() return. Several wakes
    // before the thread gets to run add up, and its single read clears them all.
    void wake() {
        uint64_t one = 1;
        ssize_t ignored = write(wake_, &one, sizeof one);
        (void)ignored;
    }

    // Reaps what has ended; called with the lock held.
    void reapEnded() {
        // The index moves on only past a running child. A finished one is overwritten by the last
        // entry, which must then be examined in the same place: with {5, 6, 7} and 5 ended, the
        // list becomes {7, 6} and i stays 0.
        for (size_t i = 0; i < pending_.size();) {
            siginfo_t info{};
            int result = waitid(P_PIDFD, static_cast<id_t>(pending_[i]), &info, WEXITED | WNOHANG);
            // With WNOHANG, waitid also returns 0 when nothing has ended. A process id still zero
            // in the cleared structure is what tells the two cases apart.
            if (result == 0 && info.si_pid == 0) {
                ++i;  // still running
                continue;
            }
            close(pending_[i]);  // reaped, or reaped by someone else
            pending_[i] = pending_.back();
            pending_.pop_back();
        }
    }

    // The descriptor list is copied under the lock and polled without it, so add() is not held up
    // by a sleeping thread. add() may close a descriptor that is in the copied set, but it also
    // wakes this thread, which then builds a new set.
    void run() {
        std::vector<pollfd> fds;
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                if (stopping_) return;
                fds.assign(1, pollfd{wake_, POLLIN, 0});
                for (int descriptor : pending_) fds.push_back(pollfd{descriptor, POLLIN, 0});
            }
            // An interrupted poll falls through to a harmless pass over the list; any other error
            // ends the thread.
            if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
            uint64_t count;
            // The eventfd is non-blocking, so this read returns at once when a pidfd rather than a
            // wake ended the poll.
            ssize_t ignored = read(wake_, &count, sizeof count);
            (void)ignored;
            std::lock_guard<std::mutex> guard(lock_);
            reapEnded();
        }
    }

    std::mutex lock_;
    std::vector<int> pending_;
    std::thread thread_;
    int wake_ = -1;
    bool stopping_ = false;
};

// Constructed at the first handover, so a program that never drops a running child has neither
// thread nor eventfd.
Reaper& reaper() {
    static Reaper instance;
    return instance;
}

bool procIds(std::vector<uint32_t>* ids) {
    DIR* dir = opendir("/proc");
    if (dir == nullptr) {
        setLastErrorFromErrno();
        return false;
    }
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        unsigned long value = std::strtoul(entry->d_name, &end, 10);
        // The first character is tested because strtoul would also accept leading blanks, a sign
        // or zeros, and gives 0 for names such as "self". The end test drops names that only begin
        // with digits.
        if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9' && *end == '\0' && value <= UINT32_MAX) {
            ids->push_back(static_cast<uint32_t>(value));
        }
    }
    closedir(dir);
    return true;
}

std::atomic<ProcessIdSource> gIdSource{nullptr};

}  // namespace

uint32_t currentProcessId() { return static_cast<uint32_t>(getpid()); }

std::unique_ptr<Process> Process::open(uint32_t processId) {
    // Zero names no process, and an ID above INT_MAX would turn negative in the cast to pid_t.
    if (processId == 0 || processId > INT_MAX) {
        setLastError(err::kInvalidParameter);
        return nullptr;
    }
    int descriptor = pidfdOpen(static_cast<pid_t>(processId));
    if (descriptor < 0) {
        setLastError(errno == ESRCH || errno == EINVAL ? err::kInvalidParameter : winErrorFromErrno(errno));
        return nullptr;
    }
    return std::unique_ptr<Process>(new Process(processId, descriptor, false));
}

std::unique_ptr<Process> Process::start(const std::string& path, const std::vector<std::string>& arguments,
                                        bool detachedFromConsole) {
    StartOptions options;
    options.detachedFromConsole = detachedFromConsole;
    return start(path, arguments, options);
}

std::unique_ptr<Process> Process::start(const std::string& path, const std::vector<std::string>& arguments,
                                        const StartOptions& options) {
    const bool detachedFromConsole = options.detachedFromConsole;
    std::vector<char*> argv;
    // The array borrows the strings of the caller, which must outlive the spawn. The path itself
    // serves as the program's own name in argv[0].
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // A socket pair rather than a pipe: the parent's send with MSG_NOSIGNAL cannot raise SIGPIPE
    // when the child ends without reading.
    int inputPair[2] = {-1, -1};
    if (!options.inputText.empty() && options.standardInput < 0) {
        if (options.inputText.size() > 65536) {
            setLastError(err::kInvalidParameter);
            return nullptr;
        }
        // Both ends are close-on-exec. If the child kept a copy of the parent's end, it would hold
        // its own input open and never read an end of file.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inputPair) != 0) {
            setLastErrorFromErrno();
            return nullptr;
        }
    }
    const int standard[3] = {inputPair[1] >= 0 ? inputPair[1] : options.standardInput, options.standardOutput,
                             options.standardError};
    const bool redirected = standard[0] >= 0 || standard[1] >= 0 || standard[2] >= 0;
    for (int fd = 0; fd < 3; ++fd) {
        if (standard[fd] >= 0) {
            posix_spawn_file_actions_adddup2(&actions, standard[fd], fd);
        } else if (detachedFromConsole) {
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        }
    }
    // File actions run in the order they were added, so this must follow the dup2 actions: it
    // closes the originals once their copies sit on 0, 1 and 2.
    if (redirected || detachedFromConsole) posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!options.workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
    }
    // A signal mask and ignored signals survive exec, so without these attributes the child would
    // inherit whatever the calling thread had blocked. The set calls take effect only through the
    // matching flags.
    if (detachedFromConsole) {
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    pid_t pid = 0;
    // glibc reports a failed exec as the result of posix_spawn itself (it starts the child with
    // CLONE_VFORK), so a program that cannot be run fails the start with its error.
    int result = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent drops the child's end first, so that a send fails instead of waiting once the
    // child is gone. Closing its own end afterwards is what gives the child its end of input. The
    // text is sent before start() returns, and a child that stops reading early does not make the
    // start fail.
    if (inputPair[1] >= 0) {
        close(inputPair[1]);
        if (result == 0) {
            size_t done = 0;
            while (done < options.inputText.size()) {
                const ssize_t n = send(inputPair[0], options.inputText.data() + done, options.inputText.size() - done,
                                       MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
        }
        close(inputPair[0]);
    }
    if (result != 0) {
        // posix_spawn returns its error code directly; errno is not used for it.
        setLastError(winErrorFromErrno(result));
        return nullptr;
    }
    // The child has not been waited for yet, so its ID still belongs to it here even if it has
    // already ended.
    int descriptor = pidfdOpen(pid);
    if (descriptor < 0) {
        // The error is saved before kill and waitpid can change errno. The child is ended and
        // reaped here because no Process will exist to do it.
        uint32_t error = winErrorFromErrno(errno);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        setLastError(error);
        return nullptr;
    }
    return std::unique_ptr<Process>(new Process(static_cast<uint32_t>(pid), descriptor, true));
}

Process::~Process() {
    // A child whose exit code was already collected, or a process that was merely opened, has
    // nothing left to reap, so its descriptor is closed directly.
    if (child_ && !reaped_ && !gReaperGone.load()) {
        reaper().add(descriptor_);  // closes it once reaped
    } else {
        close(descriptor_);
    }
}

uint32_t Process::wait(uint32_t timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int waitMs = -1;
        if (timeoutMs != kInfinite) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // The remaining time is cut to whole milliseconds and limited to what poll accepts.
            // With 0.4 ms left it becomes 0 and poll returns early, so a result of 0 counts as a
            // time-out only once the clock has reached the deadline; otherwise the loop goes round
            // again.
            waitMs = static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX));
        }
        pollfd entry{descriptor_, POLLIN, 0};
        int result = poll(&entry, 1, waitMs);
        if (result > 0) return kWaitObject0;
        if (result == 0) {
            if (timeoutMs != kInfinite && Clock::now() >= deadline) return kWaitTimeout;
            continue;
        }
        if (errno != EINTR) {
            setLastErrorFromErrno();
            return kWaitFailed;
        }
    }
}

bool Process::running() { return wait(0) == kWaitTimeout; }

// Called after a read from /proc. A process that still runs now also ran during the read, so its
// ID cannot have passed to another process in between.
bool Process::aliveAfterRead() {
    if (running()) return true;
    setLastError(err::kInvalidParameter);
    return false;
}

bool Process::executablePath(std::string* path) {
    std::string link = procPath(id_, "exe");
    std::string target(256, '\0');
    for (;;) {
        ssize_t length = readlink(link.c_str(), target.data(), target.size());
        if (length < 0) {
            // errno is turned into a code before the liveness poll can overwrite it. A missing
            // link of a live process means that it shows no image, while for an ended process the
            // code set by aliveAfterRead stands.
            uint32_t error = errno == ENOENT ? err::kAccessDenied : winErrorFromErrno(errno);
            if (!aliveAfterRead()) return false;
            setLastError(error);
            return false;
        }
        // readlink cuts a long path silently, so a result that fills the whole buffer may be
        // incomplete. It is read again with 512 bytes, then 1024, until some room is left over.
        if (static_cast<size_t>(length) < target.size()) {
            target.resize(static_cast<size_t>(length));
            break;
        }
        target.resize(target.size() * 2);
    }
    if (!aliveAfterRead()) return false;
    *path = std::move(target);
    return true;
}

uintptr_t Process::imageBase() {
    std::string executable;
    if (!executablePath(&executable)) return 0;
    std::ifstream maps(procPath(id_, "maps"));
    std::string line;
    while (std::getline(maps, line)) {
        // start-end perms offset device inode path
        std::string::size_type slash = line.find('/');
        // The kernel lists mappings by rising address, so the first line with the executable's
        // path gives its lowest mapping. Parsing stops at the dash: a line that begins
        // "55d0a0000000-55d0a0001000" yields 0x55d0a0000000.
        if (slash == std::string::npos || line.compare(slash, std::string::npos, executable) != 0) continue;
        uintptr_t start = static_cast<uintptr_t>(std::strtoull(line.c_str(), nullptr, 16));
        if (!aliveAfterRead()) return 0;
        return start;
    }
    if (!aliveAfterRead()) return 0;
    setLastError(err::kAccessDenied);
    return 0;
}

bool Process::exitCode(uint32_t* code) {
    if (!child_) {
        setLastError(err::kInvalidHandle);
        return false;
    }
    // The exit can be collected from the kernel only once, so it is kept in exitCode_ for later
    // calls. An exit status of 3 is reported as 3 and death by signal 9 as 137, unless terminate()
    // has already set the code.
    if (!reaped_) {
        siginfo_t info{};
        if (waitid(P_PIDFD, static_cast<id_t>(descriptor_), &info, WEXITED | WNOHANG) != 0) {
            setLastErrorFromErrno();
            return false;
        }
        if (info.si_pid == 0) {
            setLastError(kStillActive);
            return false;
        }
        reaped_ = true;
        if (!terminated_) {
            exitCode_ = info.si_code == CLD_EXITED ? static_cast<uint32_t>(info.si_status)
                                                   : 128u + static_cast<uint32_t>(info.si_status);
        }
    }
    *code = exitCode_;
    return true;
}

bool Process::terminate(uint32_t exitCode) {
    if (pidfdKill(descriptor_, SIGKILL) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    // The first successful call fixes the code; later ones still send the signal but leave it
    // alone, as does a call after the exit was collected.
    if (!reaped_ && !terminated_) {
        terminated_ = true;
        exitCode_ = exitCode;
    }
    return true;
}

bool enumProcesses(uint32_t* ids, uint32_t bytes, uint32_t* bytesWritten) {
    std::vector<uint32_t> all;
    ProcessIdSource source = gIdSource.load();
    if (!(source != nullptr ? source(&all) : procIds(&all))) return false;
    // Only whole IDs are written: a buffer of 10 bytes takes two of them, and *bytesWritten
    // becomes 8.
    size_t count = std::min<size_t>(all.size(), bytes / 4);
    if (count > 0) std::memcpy(ids, all.data(), count * 4);
    *bytesWritten = static_cast<uint32_t>(count * 4);
    return true;
}

ProcessIdSource setProcessIdSourceForTest(ProcessIdSource source) { return gIdSource.exchange(source); }

}  // namespace hlx::os
