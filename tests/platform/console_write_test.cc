// Console output in the OEM code page, to a terminal and to a redirected standard output.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "os/console.h"
#include "platform/console_write.h"
#include "support/code_page_scope.h"

namespace {

TEST(ConsoleWrite, WritesTheOemTextIntoARedirectedStandardOutput) {
    hlx::test::CodePageScope pages(1252, 437);
    testing::internal::CaptureStdout();
    EXPECT_EQ(consoleWrite("caf\xE9", true), 1);  // e acute is 0xE9 in 1252, 0x82 in 437
    EXPECT_EQ(consoleWrite(nullptr, true), 1);
    EXPECT_EQ(consoleWrite("x", false), 1);
    std::cout.flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "caf\x82\n\nx");
}

TEST(ConsoleWrite, WritesStraightToATerminal) {
    hlx::test::CodePageScope pages(1252, 850);
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
    std::cout.flush();
    int saved = dup(STDOUT_FILENO);
    ASSERT_EQ(dup2(slave, STDOUT_FILENO), STDOUT_FILENO);
    const bool console = hlx::os::standardOutputIsConsole();
    const int result = consoleWrite("\xC4rger", true);  // A umlaut: 0xC4 in 1252, 0x8E in 850
    std::cout.flush();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(slave);
    EXPECT_TRUE(console);
    EXPECT_EQ(result, 1);
    // The text and the end of line were written apart: read until both are there.
    std::string seen;
    char buffer[64];
    pollfd ready{master, POLLIN, 0};
    while (seen.size() < 6 && poll(&ready, 1, 5000) == 1) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    EXPECT_EQ(seen, "\x8Erger\n");
}

}  // namespace
