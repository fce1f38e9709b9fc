/*
 * Starts a detached child process, waits for it with a timeout, and kills it on request. The child
 * is watched through a pidfd, which becomes readable when the process ends, so waits can use poll.
 * A ChildProcess destroyed before its child was reaped passes the pidfd to a process-wide reaper
 * thread, which collects the exit status so that no zombie remains. Without a pidfd, the code
 * falls back to calls on the process ID.
 */
#include "os/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>

#include "os/last_error.h"
#include "os/named_objects.h"
#include "os/win_errors.h"

extern char** environ;

namespace hlx::os {

namespace {

// Through syscall(): the C library's own declarations of these lack C linkage in some versions.
int pidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
int pidfdKill(int pidfd) { return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0)); }

// Death by a signal follows the shell's convention: SIGKILL (9) gives 128 + 9 = 137.
uint32_t exitCodeFromStatus(int status) {
    if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return 128u + static_cast<uint32_t>(WTERMSIG(status));
    return 0;
}

// Reaps the children whose handles were closed before they ended: one thread, started on first use,
// sleeping in poll on their pidfds; stopped and joined when the library is unloaded or the process
// exits.
class Reaper {
public:
    ~Reaper() {
        std::unique_lock<std::mutex> guard(lock_);
        if (!thread_.joinable()) return;
        stopping_ = true;
        // The thread takes this lock to see stopping_, so joining with it held would deadlock.
        guard.unlock();
        wake();
        thread_.join();
        for (auto& child : children_) close(child.second);
        close(wake_);
    }

    // Takes ownership of the pidfd. A thread started here blocks on the lock until the child has
    // been added.
    void adopt(pid_t pid, int pidfd) {
        std::lock_guard<std::mutex> guard(lock_);
        if (!thread_.joinable()) {
            wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (wake_ < 0) {
                close(pidfd);  // no reaper: the child is reaped when this process ends
                return;
            }
            thread_ = std::thread([this] { run(); });
        }
        children_.emplace_back(pid, pidfd);
        wake();
    }

private:
    void wake() {
        uint64_t one = 1;
        ssize_t ignored = write(wake_, &one, sizeof one);
        (void)ignored;
    }

    void run() {
        std::vector<pollfd> fds;
        for (;;) {
            {
                // The poll set is a snapshot made under the lock, and poll then sleeps without it,
                // so adopt is not held up. The wake-up makes poll return, and the next round
                // includes the new child.
                std::lock_guard<std::mutex> guard(lock_);
                if (stopping_) return;
                fds.assign(1, pollfd{wake_, POLLIN, 0});
                for (auto& child : children_) fds.push_back(pollfd{child.second, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
            uint64_t count;
            // Resets the event counter; otherwise poll would return at once forever. The
            // descriptor is non-blocking, so this doesn't stall when only a child woke the thread.
            ssize_t ignored = read(wake_, &count, sizeof count);
            (void)ignored;
            std::lock_guard<std::mutex> guard(lock_);
            for (size_t i = 1; i < fds.size(); ++i) {
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
                for (auto it = children_.begin(); it != children_.end(); ++it) {
                    // Matched by descriptor, since children_ may have grown since the snapshot.
                    if (it->second != fds[i].fd) continue;
                    int status = 0;
                    pid_t done = waitpid(it->first, &status, WNOHANG);
                    // ECHILD means the child was already reaped elsewhere. It is dropped too, as
                    // its pidfd would stay readable and keep poll spinning.
                    if (done == it->first || (done < 0 && errno == ECHILD)) {
                        close(it->second);
                        children_.erase(it);
                    }
                    break;
                }
            }
        }
    }

    std::mutex lock_;
    std::vector<std::pair<pid_t, int>> children_;
    std::thread thread_;
    int wake_ = -1;
    bool stopping_ = false;
};

Reaper& reaper() {
    static Reaper instance;
    return instance;
}

}  // namespace

// The arguments become argv unchanged, so the first must be the program's own name. Returns null
// with the last error set when the spawn fails.
std::unique_ptr<ChildProcess> ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Descriptors from 3 up are closed so that the child inherits none of this process's files or
    // sockets.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals survive an exec, so both are reset; otherwise the child would
    // depend on the state of the calling thread.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        // posix_spawn returns the error number instead of setting errno.
        setLastError(winErrorFromErrno(rc));
        return nullptr;
    }
    std::unique_ptr<ChildProcess> child(new ChildProcess());
    child->pid_ = static_cast<uint32_t>(pid);
    // Race-free: the child cannot be reaped (and its ID reused) before this process waits for it.
    child->pidfd_ = pidfdOpen(pid);
    setLastError(0);
    return child;
}

// Neither kills the child nor waits for it: a running child carries on.
ChildProcess::~ChildProcess() {
    if (reaped_) return;
    if (pidfd_ >= 0) {
        reaper().adopt(static_cast<pid_t>(pid_), pidfd_);
    } else {
        // Without a pidfd (the kernel has none) the reaper cannot watch it: reaped now if it ended.
        int status = 0;
        waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
    }
}

uint32_t ChildProcess::wait(uint32_t timeoutMs) {
    // The status can be collected only once, so later waits answer from reaped_.
    if (reaped_) return kWaitObject0;
    int status = 0;
    if (pidfd_ >= 0) {
        pollfd fd{pidfd_, POLLIN, 0};
        timespec start {};
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            int timeout = -1;
            if (timeoutMs != kInfinite) {
                timespec now {};
                clock_gettime(CLOCK_MONOTONIC, &now);
                // The remaining time is worked out anew after each interruption. From 10.9 s to
                // 11.1 s this is 1000 - 800 = 200 ms, so a 500 ms wait continues with 300.
                int64_t elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
                timeout = elapsed >= timeoutMs ? 0 : static_cast<int>(timeoutMs - elapsed);
            }
            int n = poll(&fd, 1, timeout);
            if (n > 0) break;
            if (n == 0) return kWaitTimeout;
            if (errno != EINTR) {
                setLastError(winErrorFromErrno(errno));
                return kWaitFailed;
            }
        }
    }
    pid_t done;
    do {
        done = waitpid(static_cast<pid_t>(pid_), &status, timeoutMs == kInfinite || pidfd_ >= 0 ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) return kWaitTimeout;
    if (done < 0) {
        setLastError(winErrorFromErrno(errno));
        return kWaitFailed;
    }
    reaped_ = true;
    if (pidfd_ >= 0) close(pidfd_);
    pidfd_ = -1;
    // A terminated child reports the code its caller asked for, not the 137 of the SIGKILL.
    exitCode_ = terminated_ ? requestedExitCode_ : exitCodeFromStatus(status);
    return kWaitObject0;
}

bool ChildProcess::terminate(uint32_t exitCode) {
    // A child that has ended already cannot be terminated (as on Windows, access is denied).
    pollfd ended{pidfd_, POLLIN, 0};
    // An ended but unreaped child would still accept the signal, so a zero-timeout poll looks for
    // it first.
    bool gone = reaped_ || (pidfd_ >= 0 && poll(&ended, 1, 0) > 0);
    int rc = gone ? -1 : pidfd_ >= 0 ? pidfdKill(pidfd_) : kill(static_cast<pid_t>(pid_), SIGKILL);
    if (rc != 0) {
        setLastError(err::kAccessDenied);
        return false;
    }
    // When a second call also succeeds before the child is gone, the first exit code stands.
    if (!terminated_) {
        terminated_ = true;
        requestedExitCode_ = exitCode;
    }
    return true;
}

}  // namespace hlx::os
