// Command lines split into words and switches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pi_command_line.h"

namespace {

std::vector<std::string> texts(const std::vector<PiString>& list) { return {list.begin(), list.end()}; }

TEST(CommandLine, SplitsWordsAndSwitchesAfterTheProgramName) {
    // A lone "-" or "/" gives an empty switch, while "" is an empty word. The null entry is
    // skipped without ending the scan, as the "/" behind it still counts.
    const char* argv[] = {"prog", "-v", "file", "/Out:x", "", "-", "two words", nullptr, "/"};
    PiCommandLine line(9, argv);
    EXPECT_EQ(texts(line.words()), (std::vector<std::string>{"file", "", "two words"}));
    EXPECT_EQ(texts(line.switches()), (std::vector<std::string>{"v", "Out:x", "", ""}));
    line.upperSwitches();
    EXPECT_EQ(texts(line.switches()), (std::vector<std::string>{"V", "OUT:X", "", ""}));
    EXPECT_EQ(texts(line.words()), (std::vector<std::string>{"file", "", "two words"}));
    line.upperAll();
    EXPECT_EQ(texts(line.words()), (std::vector<std::string>{"FILE", "", "TWO WORDS"}));
}

TEST(CommandLine, TheProgramNameAloneOrNothingGivesNothing) {
    // The name starts with a switch character, yet the first entry is never read as a switch.
    const char* argv[] = {"/prog"};
    PiCommandLine one(1, argv);
    EXPECT_TRUE(one.words().empty());
    EXPECT_TRUE(one.switches().empty());
    // A count of zero or less gives empty lists, so argv may be null here.
    PiCommandLine none(0, nullptr);
    EXPECT_TRUE(none.words().empty());
    PiCommandLine negative(-3, argv);
    EXPECT_TRUE(negative.switches().empty());
}

}  // namespace
