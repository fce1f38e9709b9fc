#include "os/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "os/last_error.h"
#include "support/test_root.h"

namespace {

using hlx::os::Process;

// The state letter of /proc/<id>/stat ('Z' for a zombie), or 0 when the process is gone.
char stateOf(uint32_t id) {
    std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return 0;
    std::string::size_type paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : 0;
}

TEST(Process, StartedProgramsGiveTheirExitCodes) {
    auto exits = Process::start("/bin/sh", {"-c", "exit 5"});
    ASSERT_NE(exits, nullptr);
    EXPECT_EQ(exits->wait(hlx::os::kInfinite), hlx::os::kWaitObject0);
    uint32_t code = 0;
    EXPECT_TRUE(exits->exitCode(&code));
    EXPECT_EQ(code, 5u);
    EXPECT_TRUE(exits->exitCode(&code));  // read again after the reap
    EXPECT_EQ(code, 5u);

    auto sleeper = Process::start("/bin/sleep", {"30"});
    ASSERT_NE(sleeper, nullptr);
    EXPECT_EQ(sleeper->wait(0), hlx::os::kWaitTimeout);
    EXPECT_TRUE(sleeper->running());
    EXPECT_FALSE(sleeper->exitCode(&code));
    EXPECT_EQ(hlx::os::getLastError(), 259u);
    EXPECT_TRUE(sleeper->terminate(9));
    EXPECT_EQ(sleeper->wait(hlx::os::kInfinite), hlx::os::kWaitObject0);
    EXPECT_TRUE(sleeper->exitCode(&code));
    EXPECT_EQ(code, 9u);
}

TEST(Process, AMissingProgramAndAnIdOfNoProcessGiveWindowsCodes) {
    EXPECT_EQ(Process::start("/nonexistent/program", {}), nullptr);
    EXPECT_EQ(hlx::os::getLastError(), 2u);
    EXPECT_EQ(Process::open(0x7FFFFFF0), nullptr);
    EXPECT_EQ(hlx::os::getLastError(), 87u);
    EXPECT_EQ(Process::open(0), nullptr);
    EXPECT_EQ(hlx::os::getLastError(), 87u);

    auto self = Process::open(hlx::os::currentProcessId());
    ASSERT_NE(self, nullptr);
    uint32_t code = 0;
    EXPECT_FALSE(self->exitCode(&code));  // not a child
    EXPECT_EQ(hlx::os::getLastError(), 6u);
}

TEST(Process, AProgramWhoseHandleWasClosedWhileRunningLeavesNoZombie) {
    auto sleeper = Process::start("/bin/sleep", {"30"});
    ASSERT_NE(sleeper, nullptr);
    uint32_t id = sleeper->id();
    sleeper.reset();  // closed while it runs
    EXPECT_NE(stateOf(id), 0);
    EXPECT_NE(stateOf(id), 'Z');
    ASSERT_EQ(kill(static_cast<pid_t>(id), SIGKILL), 0);
    // Each start sweeps the programs that have ended since; the killed one is reaped by one of them.
    for (int i = 0; i < 1000 && stateOf(id) != 0; ++i) {
        auto quick = Process::start("/bin/true", {});
        ASSERT_NE(quick, nullptr);
        quick->wait(hlx::os::kInfinite);
    }
    EXPECT_EQ(stateOf(id), 0);
}

TEST(Process, ReadsTheExecutableAndItsImageOfALiveProcessOnly) {
    auto sleeper = Process::start("/bin/sleep", {"30"});
    ASSERT_NE(sleeper, nullptr);
    auto view = Process::open(sleeper->id());
    ASSERT_NE(view, nullptr);
    std::string path;
    ASSERT_TRUE(view->executablePath(&path));
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "sleep");
    EXPECT_NE(view->imageBase(), 0u);
    sleeper->terminate(0);
    view->wait(hlx::os::kInfinite);
    EXPECT_FALSE(view->executablePath(&path));  // ended: nothing read from a number that may pass on
    EXPECT_EQ(hlx::os::getLastError(), 87u);
    EXPECT_EQ(view->imageBase(), 0u);
}

TEST(Process, EnumProcessesFillsWhatFitsAndSaysHowMuch) {
    uint32_t ids[4] = {0, 0, 0, 0};
    uint32_t written = 99;
    ASSERT_TRUE(hlx::os::enumProcesses(ids, sizeof ids, &written));
    EXPECT_EQ(written, 16u);  // a machine runs more than four processes: the buffer is full
    ASSERT_TRUE(hlx::os::enumProcesses(ids, 3, &written));
    EXPECT_EQ(written, 0u);   // room for none
}

// A process of another user may not be read: as on Windows without rights, it does not "exist" for
// PiCoProcess's read mode.
TEST(Process, AnUnprivilegedCallerCannotReadAnotherUsersProcess) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    auto rootsProcess = Process::start("/bin/sleep", {"30"});
    ASSERT_NE(rootsProcess, nullptr);
    std::string id = std::to_string(rootsProcess->id());
    auto run = Process::start("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                   hlx::test::helperPath("picoos_peer"), "process-exists", id});
    ASSERT_NE(run, nullptr);
    run->wait(hlx::os::kInfinite);
    uint32_t code = 0;
    ASSERT_TRUE(run->exitCode(&code));
    if (code == 126 || code == 127) GTEST_SKIP() << "the helper cannot be run as another user here";
    EXPECT_EQ(code, 11u);
    auto self = Process::start(hlx::test::helperPath("picoos_peer"), {"process-exists", id});
    ASSERT_NE(self, nullptr);
    self->wait(hlx::os::kInfinite);
    ASSERT_TRUE(self->exitCode(&code));
    EXPECT_EQ(code, 10u);  // its own user may read it
    rootsProcess->terminate(0);
}

}  // namespace

namespace {

class ProcessOptions : public hlx::test::TestRoot {};

TEST_F(ProcessOptions, StartsInTheDirectoryWithTheGivenStandardDescriptorsAndInput) {
    const std::string out = path("out.txt");
    std::FILE* file = std::fopen(out.c_str(), "w");
    ASSERT_NE(file, nullptr);
    hlx::os::StartOptions options;
    options.workingDirectory = root();
    options.standardOutput = fileno(file);
    options.standardError = fileno(file);
    options.inputText = "secret line\n";
    auto child = Process::start("/bin/sh", {"-c", "pwd; read -r x; echo \"got=$x\"; echo err >&2; ls /proc/self/fd | wc -l"},
                                options);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->wait(hlx::os::kInfinite), hlx::os::kWaitObject0);
    std::fclose(file);
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // ls's own descriptors: 0, 1, 2 and the directory it reads; nothing else of the parent.
    EXPECT_EQ(text, root() + "\ngot=secret line\nerr\n4\n");

    options = {};
    options.workingDirectory = path("no-such-directory");
    EXPECT_EQ(Process::start("/bin/true", {}, options), nullptr);
    EXPECT_EQ(hlx::os::getLastError(), 2u);

    // A child that never reads its input neither blocks the start nor raises SIGPIPE in the parent.
    options = {};
    options.inputText = std::string(60000, 'x');
    auto deaf = Process::start("/bin/true", {}, options);
    ASSERT_NE(deaf, nullptr);
    EXPECT_EQ(deaf->wait(hlx::os::kInfinite), hlx::os::kWaitObject0);
}

}  // namespace
