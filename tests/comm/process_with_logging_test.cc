// The command tool's runs with their log: a stand-in tool (a shell script) that prints its arguments,
// keeps what it read on standard input, its command line and its directory beside the log, and ends as
// its first argument says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "comm/keydb/process_with_logging.h"
#include "support/test_root.h"

namespace hlx::test {
namespace {

// The tool must receive this on its standard input alone, so the tests search the log and the
// command line for it.
constexpr char kSecret[] = "s3cret-pw";

// A missing file reads as an empty string, not as an error. The wait for the process id below
// relies on that.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Widens byte by byte, which is right for ASCII text only.
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class ProcessWithLogging : public TestRoot {
protected:
    // The base set-up runs first, because path needs the root. The script writes under HLX_ROOT,
    // which has to be the same directory for the tests to find its files.
    void SetUp() override {
        TestRoot::SetUp();
        tool_ = path("tool.sh");
        std::ofstream script(tool_);
        // read takes the line without its newline, so stdin.txt holds the bare password. The
        // process id is written before the sleep, so a test can learn it while the tool still
        // runs.
        script << "#!/bin/sh\n"
                  "for a in \"$@\"; do echo \"arg=$a\"; done\n"
                  "IFS= read -r line; printf '%s' \"$line\" > \"$HLX_ROOT/stdin.txt\"\n"
                  "tr '\\0' ' ' < /proc/$$/cmdline > \"$HLX_ROOT/cmdline.txt\"\n"
                  "pwd > \"$HLX_ROOT/cwd.txt\"\n"
                  "echo $$ > \"$HLX_ROOT/pid.txt\"\n"
                  "echo 'to standard error' >&2\n"
                  "case \"$1\" in exit1) exit 1;; sleep) sleep 2;; esac\n"
                  "exit 0\n";
        // The script must be closed before it is run: this flushes its text, and Linux can refuse
        // to execute a file that is still open for writing.
        script.close();
        ::chmod(tool_.c_str(), 0700);
        ::mkdir(path("work").c_str(), 0700);
        log_ = path("keyringdb.txt");
    }
    void TearDown() override {
        // The wait is not part of the fixture, so a short one set by a test would carry over into
        // the next if it were not put back.
        setToolWaitForTesting(120000);
        TestRoot::TearDown();
    }

    uint32_t run(const std::string& action) {
        ToolCommand command;
        command.program = tool_;
        // The label has spaces, quotes and a false -pw inside it, so any splitting or requoting on
        // the way to the tool would change the arguments it prints.
        command.arguments = {action, "-label", "He said \"-pw x\" CA", "-pw", "-"};
        // The text for the log is built apart from the real arguments and shows asterisks after
        // -pw.
        command.shown = "\"" + tool_ + "\" " + action + " -label \"He said \"-pw x\" CA\" -pw ********";
        // The newline ends the line that the script waits for.
        command.input = std::string(kSecret) + "\n";
        const std::u16string directory = wide(path("work"));
        const std::u16string log = wide(log_);
        return hlxCO_CreateProcessWithLogging(command, directory.c_str(), log.c_str());
    }

    std::string tool_;
    std::string log_;
};

TEST_F(ProcessWithLogging, RunsTheToolAndLogsHeaderOutputAndResult) {
    struct Case {
        const char* action;
        uint32_t waitMs;
        uint32_t rc;
    } cases[] = {{"ok", 120000, 0}, {"exit1", 120000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // The log is appended to and the other files would keep the last pass's content, so each
        // pass starts without them.
        for (const char* leaf : {"keyringdb.txt", "stdin.txt", "cmdline.txt", "cwd.txt", "pid.txt"}) ::unlink(path(leaf).c_str());
        setToolWaitForTesting(c.waitMs);
        EXPECT_EQ(run(c.action), c.rc);
        const std::string log = readFile(log_);
        const std::regex head("^\n\\*{18} \\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\nWorking dir =" + path("work") +
                              "\nCommand line=\"[^\n]*\" " + c.action + " -label [^\n]* -pw \\*{8}\n");
        EXPECT_TRUE(std::regex_search(log, head)) << log;
        const std::string footer = "****************** rc=" + std::to_string(c.rc) + "\n";
        ASSERT_GE(log.size(), footer.size());
        // The result line has to be the very end of the log, after all output of the tool.
        EXPECT_EQ(log.substr(log.size() - footer.size()), footer);
        EXPECT_NE(log.find("arg=He said \"-pw x\" CA\n"), std::string::npos) << "the label stays one argument";
        EXPECT_NE(log.find("to standard error\n"), std::string::npos);
        EXPECT_EQ(log.find(kSecret), std::string::npos);
        EXPECT_EQ(readFile(path("stdin.txt")), kSecret) << "the password reaches the tool on its standard input";
        // Other processes can read a command line through /proc, so the password must not be there
        // either.
        EXPECT_EQ(readFile(path("cmdline.txt")).find(kSecret), std::string::npos);
        EXPECT_EQ(readFile(path("cwd.txt")), path("work") + "\n");
        struct stat st {};
        ASSERT_EQ(::stat(log_.c_str(), &st), 0);
        // Readable and writable by the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_F(ProcessWithLogging, ToolOutlivingTheWaitGives8411AndIsReapedWhenItEnds) {
    // 300 ms against a tool that sleeps for 2 seconds: the call gives up while the tool is still
    // running.
    setToolWaitForTesting(300);
    EXPECT_EQ(run("sleep"), 8411u);
    EXPECT_NE(readFile(log_).find("****************** rc=8411\n"), std::string::npos);
    // One deadline covers both loops below, so a hanging tool costs the test 20 seconds at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string pid;
    // The file may be missing or still empty when the call returns; both read as an empty string.
    while ((pid = readFile(path("pid.txt"))).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(pid.empty());
    // Its process entry goes away once it has ended: reaped, no zombie left.
    const std::string proc = "/proc/" + pid.substr(0, pid.find('\n'));
    while (::access(proc.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(::access(proc.c_str(), F_OK), 0) << proc << " is still there";
}

TEST_F(ProcessWithLogging, AppendsOneRunAfterAnother) {
    EXPECT_EQ(run("ok"), 0u);
    EXPECT_EQ(run("exit1"), 1u);
    const std::string log = readFile(log_);
    // If the second run had replaced the log, the first find would give npos, the largest value,
    // and the comparison would fail.
    EXPECT_LT(log.find("rc=0\n"), log.find("rc=1\n"));
}

TEST_F(ProcessWithLogging, MissingToolAndUnsafeLogFail) {
    tool_ = path("no-such-tool");
    EXPECT_EQ(run("ok"), 2u);
    // A tool that cannot be started still leaves a complete log entry with its result.
    EXPECT_NE(readFile(log_).find("****************** rc=2\n"), std::string::npos);
    ::unlink(log_.c_str());
    ASSERT_EQ(::symlink(path("elsewhere").c_str(), log_.c_str()), 0);
    EXPECT_EQ(run("ok"), 5u) << "a log that is a link is never opened";
    // The link points to a file that does not exist; opening the log through it for writing could
    // have created that file.
    EXPECT_NE(::access(path("elsewhere").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace hlx::test
