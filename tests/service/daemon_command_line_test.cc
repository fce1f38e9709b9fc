// The service daemon program's command line: usage and version without starting, the words that the
// library passes accepted with or without their trailing blank, and anything else refused with exit
// code 2 before the daemon touches a store.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_root.h"

namespace {

const std::string kDaemon = std::string(HLX_DAEMON_DIR) + "/hlxsvd";

class DaemonCommandLine : public hlx::test::TestRoot {
protected:
    int run(const std::vector<std::string>& args, std::string* output) {
        return hlx::test::runProgram(kDaemon, args, output);
    }
    bool rootIsEmpty() const { return std::filesystem::is_empty(root()); }
};

TEST_F(DaemonCommandLine, HelpPrintsTheUsageWithTheWordsAndTheEnvironment) {
    for (const char* help : {"--help", "-h"}) {
        std::string output;
        EXPECT_EQ(run({help}, &output), 0) << help;
        EXPECT_NE(output.find("Usage: "), std::string::npos) << output;
        for (const char* named : {"nogui", "nomsg", "noauto", "--version", "HLX_ROOT", "XDG_RUNTIME_DIR",
                                  "XDG_CONFIG_HOME"}) {
            EXPECT_NE(output.find(named), std::string::npos) << help << " does not name " << named;
        }
    }
    EXPECT_TRUE(rootIsEmpty());
}

TEST_F(DaemonCommandLine, VersionPrintsTheProgramAndItsVersion) {
    std::string output;
    EXPECT_EQ(run({"--version"}, &output), 0);
    ASSERT_GT(output.size(), 8u);
    EXPECT_EQ(output.rfind("hlxsvd ", 0), 0u) << output;
    EXPECT_TRUE(output[7] >= '0' && output[7] <= '9') << output;
    EXPECT_EQ(output.back(), '\n');
    EXPECT_TRUE(rootIsEmpty());
}

// The words come before --version here, so that the program ends instead of serving: a refused word
// would end it with 2 before --version is read.
TEST_F(DaemonCommandLine, TheLibrarysWordsAreAcceptedWithOrWithoutTheirBlank) {
    const std::vector<std::vector<std::string>> cases = {
        {"nogui ", "nomsg ", "noauto ", "--version"},
        {"nogui", "nomsg", "noauto", "--version"},
        {"NOAUTO", "", " ", "--version"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string output;
        EXPECT_EQ(run(args, &output), 0) << args[0];
        EXPECT_EQ(output.rfind("hlxsvd ", 0), 0u) << output;
    }
}

TEST_F(DaemonCommandLine, AnUnknownArgumentIsRefusedWithExitCodeTwoAndStartsNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"}, {"nogui", "auto"}, {"-help"}, {"noauto", "--help=1"}, {"--version ", "x"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string output;
        EXPECT_EQ(run(args, &output), 2) << args.back();
        EXPECT_EQ(output, "") << "a refusal prints to standard error only";
    }
    EXPECT_TRUE(rootIsEmpty());
}

}  // namespace
