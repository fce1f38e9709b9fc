/*
 * Gives a test its private HLX_ROOT and runs child programs for it. SetUp points the variable at a
 * new temporary directory, and TearDown restores the earlier state before deleting the tree;
 * spawned children inherit the environment and so work in the same root. The waiting run functions
 * lead to runProgramWithInput, which spawns the child, feeds it, drains its output and then reaps
 * it through waitHelper. startHelper leaves that last step to its caller.
 */
#include "support/test_root.h"

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

extern char** environ;

namespace hlx::test {

std::string makeTempDirectory(const char* prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs a writable, terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // An empty result reports failure; removeTree ignores an empty path, so it can be passed on.
    if (mkdtemp(buffer.data()) == nullptr) return {};
    return std::string(buffer.data());
}

void removeTree(const std::string& path) {
    if (path.empty()) return;
    // FTW_DEPTH visits the contents before their directory, which is then empty when remove
    // reaches it. FTW_PHYS reports a link itself, and 16 caps the directories held open at once.
    nftw(
        path.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

void TestRoot::SetUp() {
    const char* previous = std::getenv("HLX_ROOT");
    // Kept apart from the text so that TearDown can tell an unset variable from one set to an
    // empty string.
    hadPrevious_ = previous != nullptr;
    if (hadPrevious_) previous_ = previous;
    root_ = makeTempDirectory("hlxtest-");
    ASSERT_FALSE(root_.empty());
    setenv("HLX_ROOT", root_.c_str(), 1);
}

void TestRoot::TearDown() {
    if (hadPrevious_) {
        setenv("HLX_ROOT", previous_.c_str(), 1);
    } else {
        unsetenv("HLX_ROOT");
    }
    removeTree(root_);
}

std::string helperPath(const char* name) { return std::string(HLX_TEST_HELPER_DIR) + "/" + name; }

namespace {

int statusOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // The shell's convention: a child killed by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

int runHelper(const char* name, const std::vector<std::string>& args, std::string* output) {
    return runProgram(helperPath(name), args, output);
}

int startHelper(const char* name, const std::vector<std::string>& args) {
    std::string program = helperPath(name);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int waitHelper(int pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return statusOf(status);
}

int runProgram(const std::string& program, const std::vector<std::string>& args, std::string* output) {
    return runProgramWithInput(program, args, nullptr, output);
}

int runProgramWithInput(const std::string& program, const std::vector<std::string>& args, const std::string* input,
                        std::string* output) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    int inputFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != nullptr) {
        // O_CLOEXEC closes the original pipe ends when the child executes, while the copy made by
        // adddup2 stays open. A child that kept the write end of its own input pipe would never
        // see end of file.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    }
    if (input != nullptr) {
        if (pipe2(inputFds, O_CLOEXEC) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, inputFds[0], 0);
    }
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go, or the read loop below would never reach end
    // of file.
    if (output != nullptr) close(pipeFds[1]);
    if (input != nullptr) {
        close(inputFds[0]);
        // Small inputs only: the whole text fits the pipe, so this never waits on the child's output.
        if (rc == 0) (void)!write(inputFds[1], input->data(), input->size());
        close(inputFds[1]);
    }
    if (rc != 0) {
        if (output != nullptr) close(pipeFds[0]);
        return -1;
    }
    // Drained before the wait: a child blocked on a full pipe could not exit.
    if (output != nullptr) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<size_t>(n));
        close(pipeFds[0]);
    }
    return waitHelper(pid);
}

}  // namespace hlx::test
