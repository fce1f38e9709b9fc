/*
 * Runs an openssl child process and learns its port from what it prints. start() spawns the child
 * with both output streams going to a log file, then polls that file through output() until the
 * accept line appears, the child exits or the time is up. pid_ is positive only while there is a
 * child still to be reaped, and stop() relies on that.
 */
#include "support/openssl_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/test_root.h"

extern char** environ;

namespace hlx::test {

OpenSslServer::~OpenSslServer() {
    // The child goes first, since it holds the log file in this directory open.
    stop();
    if (!directory_.empty()) removeTree(directory_);
}

std::string OpenSslServer::output() const {
    std::ifstream in(directory_ + "/output.txt");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool OpenSslServer::start(const std::vector<std::string>& args, std::string* why) {
    if (directory_.empty()) directory_ = makeTempDirectory("hlxsserver-");
    const std::string log = directory_ + "/output.txt";
    std::vector<std::string> all = {"openssl", "s_server", "-accept", "127.0.0.1:0"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in `all`, which must therefore stay unchanged until the
    // spawn call has returned.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added, so standard output is already the log when
    // standard error is made a copy of it.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        *why = "openssl could not be started";
        return false;
    }
    pid_ = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = output();
        const size_t at = text.find("ACCEPT 127.0.0.1:");
        const size_t end = at == std::string::npos ? at : text.find('\n', at);
        if (end != std::string::npos) {
            port_ = static_cast<uint16_t>(std::stoul(text.substr(at + 17, end - at - 17)));
            return true;
        }
        // A child that exited early is reaped here. Its pid must then be forgotten, or stop()
        // would signal a number the system may have given to another process.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *why = "no ACCEPT line from openssl s_server: " + output();
    // Ends a child that is still running after the deadline; does nothing when the loop has
    // already reaped it.
    stop();
    return false;
}

void OpenSslServer::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace hlx::test
