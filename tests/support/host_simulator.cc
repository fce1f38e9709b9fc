/*
 * Runs the Python simulator as a child process and reads its results through a pipe and files in a
 * temporary directory. start() writes the configuration, spawns the interpreter and blocks until
 * one JSON line on the child's standard output names the ports. After that the pipe is only held
 * open, and all further information comes from rereading the transcript and error files on each
 * call. stop() ends and reaps the child but leaves the directory, so the files can still be read
 * until the object is destroyed.
 */
#include "support/host_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/test_root.h"

extern char** environ;

namespace hlx::test {

namespace {

const char* const kPython = HLX_HOSTSIM_PYTHON;
const char* const kScript = HLX_HOSTSIM_SCRIPT;

// Creates the file for the owner only and fails if the path already exists, even as a symbolic
// link, so a caller that replaces a file must unlink it first. The loop continues after partial
// writes, and a failing close counts as a failed write.
bool writeFile(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return close(fd) == 0;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Folds a wait status into one number as shells do: an exit code stays as it is, and death by
// SIGKILL (9) becomes 137.
int statusOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// A key that an entry lacks reads as a null value, which gives an empty text or 0. The same code
// therefore serves the bound list and the unbound one.
std::vector<HostSimulator::Listener> listenersOf(const JsonValue& list) {
    std::vector<HostSimulator::Listener> out;
    for (const JsonValue& entry : list.items()) {
        HostSimulator::Listener l;
        l.name = entry["name"].text();
        l.service = static_cast<int>(entry["service"].integer());
        l.serviceName = entry["serviceName"].text();
        l.address = entry["address"].text();
        l.port = static_cast<uint16_t>(entry["port"].integer());
        l.reason = entry["reason"].text();
        out.push_back(l);
    }
    return out;
}

}  // namespace

HostSimulator::~HostSimulator() {
    // The child must be gone before the tree is removed, since it writes its transcript there.
    stop();
    removeTree(directory_);
}

std::string HostSimulator::unavailableReason() {
    if (kPython[0] == '\0') {
        return "no python3 with python3-cryptography and python3-gssapi was found when the build was configured";
    }
    if (access(kPython, X_OK) != 0) return std::string("the interpreter ") + kPython + " is gone";
    return {};
}

bool HostSimulator::makeCertificates(const std::string& directory, std::string* why) {
    std::string reason = unavailableReason();
    if (!reason.empty()) {
        *why = reason;
        return false;
    }
    std::string script = kScript;
    // Swaps the file name and keeps the directory: tests/hostsim/hostsim.py becomes
    // tests/hostsim/make_certificates.py. Without a slash, rfind gives npos, npos + 1 wraps to 0
    // and the bare name remains.
    script = script.substr(0, script.rfind('/') + 1) + "make_certificates.py";
    std::string output;
    if (int rc = runProgram(kPython, {"-B", script, directory}, &output); rc != 0) {
        *why = script + " gave " + std::to_string(rc) + ": " + output;
        return false;
    }
    return true;
}

bool HostSimulator::start(const std::string& configuration, std::string* why, int readyTimeoutMs) {
    std::string reason = unavailableReason();
    if (!reason.empty() || running()) {
        *why = running() ? "already started" : reason;
        return false;
    }
    // A second start after stop() uses the same directory again, so directory() stays the same for
    // the object's life.
    if (directory_.empty()) directory_ = makeTempDirectory("hlxhostsim-");
    std::string config = directory_ + "/config.json";
    std::string errors = directory_ + "/stderr.log";
    // A configuration left from an earlier start would make the exclusive create in writeFile
    // fail.
    unlink(config.c_str());
    if (directory_.empty() || !writeFile(config, configuration)) {
        *why = "cannot write the configuration in " + directory_;
        return false;
    }
    int pipeFds[2];
    // With O_CLOEXEC neither pipe end leaks into the child under its own number; the dup2 action
    // below gives it a copy as descriptor 1 without that flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        *why = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {kPython, "-B", kScript, "--config", config, "--directory", directory_};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change or go away before posix_spawn
    // returns.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, kPython, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write end, or the read below would never report end of file when
    // the simulator dies.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        *why = std::string("posix_spawn of ") + kPython + " failed";
        return false;
    }
    pid_ = pid;
    stdout_ = pipeFds[0];

    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(readyTimeoutMs);
    // The line may arrive in several pieces. The time left is worked out anew for each poll, so
    // the limit covers the whole wait and not each piece.
    while (line.find('\n') == std::string::npos) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        pollfd p{stdout_, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0) {
            stop();
            *why = "no ready line within " + std::to_string(readyTimeoutMs) + " ms: " + readFile(errors);
            return false;
        }
        char buffer[4096];
        ssize_t n = read(stdout_, buffer, sizeof buffer);
        if (n <= 0) {
            // The child has closed its output, normally because it ended. stop() then serves to
            // reap it: a signal to a child that has already exited does not change its exit
            // status.
            int status = stop();
            *why = "the simulator ended (status " + std::to_string(status) + "): " + readFile(errors);
            return false;
        }
        line.append(buffer, static_cast<size_t>(n));
    }
    readyLine_ = line.substr(0, line.find('\n'));
    JsonValue ready;
    if (!JsonValue::parse(readyLine_, &ready) || !ready["ready"].boolean()) {
        stop();
        *why = "not a ready line: " + readyLine_;
        return false;
    }
    listeners_ = listenersOf(ready["listeners"]);
    unbound_ = listenersOf(ready["unbound"]);
    return true;
}

int HostSimulator::stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    pid_t done = 0;
    // done stays 0 while the child is still running, so a 0 after the loop means that SIGTERM did
    // not end it within 5 s and SIGKILL is needed.
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Resetting the process id makes running() false and a repeated stop() harmless; the system
    // may give the old number to another process.
    pid_ = -1;
    if (stdout_ >= 0) close(stdout_);
    stdout_ = -1;
    return statusOf(status);
}

uint16_t HostSimulator::port(const std::string& name) const {
    for (const Listener& l : listeners_) {
        if (l.name == name) return l.port;
    }
    return 0;
}

std::string HostSimulator::errorOutput() const { return readFile(directory_ + "/stderr.log"); }

std::vector<JsonValue> HostSimulator::transcript() const {
    std::vector<JsonValue> out;
    std::istringstream lines(readFile(directory_ + "/transcript.jsonl"));
    std::string line;
    while (std::getline(lines, line)) {
        JsonValue value;
        // A line that does not parse is left out, such as the last one when it is read while half
        // written.
        if (JsonValue::parse(line, &value)) out.push_back(std::move(value));
    }
    return out;
}

std::vector<JsonValue> HostSimulator::events(const std::string& event) const {
    std::vector<JsonValue> out;
    for (JsonValue& value : transcript()) {
        if (value["event"].text() == event) out.push_back(std::move(value));
    }
    return out;
}

JsonValue HostSimulator::waitForEvent(const std::string& event, const std::string& contains, int timeoutMs) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        std::istringstream lines(readFile(directory_ + "/transcript.jsonl"));
        std::string line;
        while (std::getline(lines, line)) {
            JsonValue value;
            // The plain text search runs first and spares parsing lines that cannot match; an
            // empty `contains` matches every line. The search starts at the top of the transcript
            // each time, so an event from before the call also counts and the earliest match is
            // returned.
            if (line.find(contains) != std::string::npos && JsonValue::parse(line, &value) &&
                value["event"].text() == event) {
                return value;
            }
        }
        // The deadline is checked only after a full pass, so a timeout of 0 still reads the
        // transcript once.
        if (std::chrono::steady_clock::now() >= deadline) return JsonValue();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace hlx::test
