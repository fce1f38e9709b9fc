// The signon dialog on the terminal host, through a pseudo-terminal opened by Python's pty module: it
// asks for the fields, never echoes the password, cancels at the end of input, and shows a host
// text's escape sequences instead of sending them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/message_catalogue.h"
#include "support/test_root.h"

namespace {

class TerminalSignon : public hlx::test::TestRoot {
  protected:
    std::string run(const char* mode) {
        hlx::test::installShippedCatalogues();
        const std::string report = path("report.txt");
        const std::string script = std::string(HLX_SOURCE_DIR) + "/tests/security/terminal_signon.py";
        const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        std::string output;
        const int status =
            hlx::test::runProgram(python, {script, hlx::test::helperPath("terminal_signon"), report, mode}, &output);
        EXPECT_EQ(status, 0) << output;
        std::ifstream in(report);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(TerminalSignon, AsksForTheFieldsAndNeverShowsThePassword) {
    EXPECT_EQ(run("signon"), "rc=0 user=quser password=match\n");
}

TEST_F(TerminalSignon, EndOfInputCancels) { EXPECT_EQ(run("eof"), "rc=8013 user= password=empty\n"); }

}  // namespace
