// The shipped message texts: every number that the code takes from a message-resource library
// (src/os/message_numbers.cc) has its text, with the inserts its caller fills, in every shipped
// language, and every shipped catalogue is valid and loads from the install tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "os/last_error.h"
#include "os/logical_names.h"
#include "os/message_catalogue.h"
#include "os/message_library.h"
#include "os/message_numbers.h"
#include "support/message_catalogue.h"
#include "support/test_root.h"

namespace {

namespace fs = std::filesystem;
using hlx::os::MessageNumberUse;

// The language that has to be present among the shipped catalogues; the install test also loads
// from its directory.
constexpr const char* kReferenceLanguage = "MRI2924";

// Accepts "MRI" and exactly four digits or capital letters: "MRI2924" passes, "mri2924" and
// "english" do not. The length is checked first, so the rest can rely on seven characters.
bool isLanguageDirectoryName(const std::string& name) {
    if (name.size() != 7 || name.compare(0, 3, "MRI") != 0) return false;
    return std::all_of(name.begin() + 3, name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); });
}

// Counts the places where the marker starts. In "%1%1" the marker "%1" is found at 0 and at 2,
// which gives 2. The search goes on one unit after each hit, and as a marker of "%" and a digit
// cannot overlap itself, nothing is counted twice.
size_t countOf(std::u16string_view text, std::u16string_view marker) {
    size_t count = 0;
    for (size_t at = text.find(marker); at != std::u16string_view::npos; at = text.find(marker, at + 1)) ++count;
    return count;
}

// Every problem of the catalogues below `directory` (<language directory>/<name>.cat) against the
// numbers in use, one text each; empty when all is well.
std::vector<std::string> checkMessageTexts(const std::vector<MessageNumberUse>& uses, const std::string& directory) {
    // Problems are collected rather than ending the check, so one run shows the whole list of
    // texts to write or fix.
    std::vector<std::string> problems;
    std::set<std::pair<std::string, uint32_t>> rows;
    // A set, so that a library used by many rows is reported missing once per language and not
    // once per row.
    std::set<std::string> libraries;
    for (const MessageNumberUse& use : uses) {
        std::string row = std::string(use.library) + " " + std::to_string(use.number);
        // `emplace` reports false in `second` when the pair of library and number is already
        // there. The same number in two libraries is not a duplicate.
        if (!rows.emplace(std::string(use.library), use.number).second) problems.push_back("table: " + row + " listed twice");
        // Five characters are the least for a name and ".dll". The length test comes first because
        // the subtraction in `substr` would wrap around for a shorter name.
        if (use.library.size() < 5 || use.library.substr(use.library.size() - 4) != ".dll") {
            problems.push_back("table: " + row + ": the library is not a logical name \"name.dll\"");
        }
        if (use.number > hlx::os::kMaxMessageNumber) problems.push_back("table: " + row + ": number above 65535");
        if (use.inserts > 5) problems.push_back("table: " + row + ": more than 5 inserts");
        if (use.usedBy.empty()) problems.push_back("table: " + row + ": no user named");
        libraries.emplace(use.library);
    }

    std::vector<std::string> languages;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        std::string name = entry.path().filename().string();
        // An entry that is no language directory is reported and then left out, so its content
        // cannot lead to further reports.
        if (!entry.is_directory() || !isLanguageDirectoryName(name)) {
            problems.push_back(name + ": not a language directory (\"MRI\" and a feature code)");
            continue;
        }
        languages.push_back(name);
    }
    // Directory iteration has no defined order; sorting keeps the order of languages in the report
    // the same from run to run.
    std::sort(languages.begin(), languages.end());
    if (std::find(languages.begin(), languages.end(), kReferenceLanguage) == languages.end()) {
        problems.push_back(std::string(kReferenceLanguage) + ": the English catalogues are missing");
    }

    for (const std::string& language : languages) {
        std::map<std::string, hlx::os::MessageCatalogue> catalogues;  // by file name
        for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(directory) / language)) {
            std::string name = entry.path().filename().string();
            std::string where = language + "/" + name;
            if (entry.path().extension() != ".cat" || !entry.is_regular_file()) {
                problems.push_back(where + ": not a catalogue (<name>.cat)");
                continue;
            }
            // Binary mode hands the parser the bytes as they are in the file, line endings
            // included.
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            hlx::os::CatalogueError error;
            // `catalogues[name]` creates the entry before the parse. An invalid catalogue thus
            // counts as present and is not also reported as missing, but it is left empty, so
            // numbers used from it are reported as having no text.
            if (!hlx::os::parseMessageCatalogue(bytes.str(), &catalogues[name], &error)) {
                problems.push_back(where + ": line " + std::to_string(error.line) + ": " + error.reason);
            }
        }
        for (const std::string& library : libraries) {
            std::string file = hlx::os::fileForLogicalName(library, hlx::os::LogicalKind::MessageResource);
            if (catalogues.count(file) == 0) problems.push_back(language + "/" + file + ": missing (" + library + ")");
        }
        for (const MessageNumberUse& use : uses) {
            std::string file = hlx::os::fileForLogicalName(use.library, hlx::os::LogicalKind::MessageResource);
            auto it = catalogues.find(file);
            // A missing catalogue was reported just above; going on would add a line for every
            // number in it.
            if (it == catalogues.end()) continue;
            std::string where = language + "/" + file + ": " + std::to_string(use.number) + " (" +
                                std::string(use.usedBy) + ")";
            std::u16string_view text = it->second.text(use.number);
            // Covers both a number that is not in the catalogue and one whose text is empty, since
            // `text` gives an empty view for either. The inserts are not checked then, as they
            // would add more reports for the same fault.
            if (text.empty()) {
                problems.push_back(where + ": no text");
                continue;
            }
            // Goes up to %9 although a row may have at most 5 inserts, so that a marker above the
            // range the caller fills is found too.
            for (uint32_t k = 1; k <= 9; ++k) {
                std::u16string marker = u"%" + std::u16string(1, static_cast<char16_t>(u'0' + k));
                size_t count = countOf(text, marker);
                // Bit k - 1 of `absent` stands for insert %k. With `inserts` 3 and `absent` 2, %1
                // and %3 must appear once each, while %2 and everything from %4 to %9 must not
                // appear.
                const bool absent = (use.absent & (1u << (k - 1))) != 0;
                if (k <= use.inserts && !absent && count != 1) {
                    problems.push_back(where + ": the insert %" + std::to_string(k) + " appears " + std::to_string(count) +
                                       " times, not once");
                } else if ((k > use.inserts || absent) && count != 0) {
                    problems.push_back(where + ": the text has %" + std::to_string(k) + ", which the caller never fills");
                }
            }
        }
    }
    return problems;
}

// Puts each problem on an indented line of its own for the failure message; gives an empty string
// when there is none.
std::string joined(const std::vector<std::string>& problems) {
    std::string out;
    for (const std::string& p : problems) out += "  " + p + "\n";
    return out;
}

// Runs the check on the real table and the shipped catalogues. It fails when a number is added to
// the table without its text in each shipped language, and equally when a text and the inserts of
// its row no longer agree.
TEST(MessageTexts, EveryNumberTheCodeUsesHasItsText) {
    std::vector<std::string> problems =
        checkMessageTexts(hlx::os::messageNumbersInUse(), hlx::test::shippedCatalogueDirectory());
    EXPECT_TRUE(problems.empty()) << "message texts to write or fix (data/mri, src/os/message_numbers.cc):\n"
                                  << joined(problems);
}

using MessageTextsInstalled = hlx::test::TestRoot;

TEST_F(MessageTextsInstalled, ShippedCataloguesLoadFromTheInstallTree) {
    // Without installed catalogues the rest would have nothing to load, so the test ends here with
    // the real cause.
    ASSERT_GT(hlx::test::installShippedCatalogues(), 0);
    std::string languageDirectory = hlx::test::messageInstallDirectory() + "/" + kReferenceLanguage;
    for (const fs::directory_entry& entry : fs::directory_iterator(languageDirectory)) {
        // The loader takes the logical name, so "hlxcfmsg.cat" on disk is asked for as
        // "hlxcfmsg.dll".
        std::string logical = entry.path().stem().string() + ".dll";
        SCOPED_TRACE(logical);
        hlx::os::MessageLibrary library = hlx::os::loadMessageLibrary(languageDirectory + "/" + logical);
        EXPECT_NE(library, 0u) << hlx::os::getLastError();
        hlx::os::freeMessageLibrary(library);
    }
    // The first loop goes from the files to the loader; this one goes from the numbers in use to
    // their texts, which also finds a library that was not installed.
    for (const MessageNumberUse& use : hlx::os::messageNumbersInUse()) {
        SCOPED_TRACE(std::string(use.library) + " " + std::to_string(use.number));
        // Lower-case directory and backslashes on purpose: the path has to be resolved without
        // regard to case or kind of separator.
        hlx::os::MessageLibrary library =
            hlx::os::loadMessageLibrary(hlx::test::messageInstallDirectory() + "\\mri2924\\" + std::string(use.library));
        char16_t buffer[1000];
        // More than 0 means a text that is not empty. A load that failed gives handle 0, for which
        // the result is 0, so that is caught here as well.
        EXPECT_GT(hlx::os::loadStringW(library, use.number, buffer, 1000), 0);
        hlx::os::freeMessageLibrary(library);
    }
}

using MessageTextsCheck = hlx::test::TestRoot;

// The check itself: each fault it exists to find is reported, once, with where it is.
TEST_F(MessageTextsCheck, ReportsEachMissingOrWrongText) {
    // A small world for the check: the rows of the table, the files to write and the one problem
    // that must result. The rows give no value for `absent`.
    struct Case {
        const char* name;
        std::vector<MessageNumberUse> uses;
        std::vector<std::pair<std::string, std::string>> files;  // path below the directory, content
        const char* problem;                                      // a part of the one problem; null: none
    };
    const std::string head = "version 1\n";
    // Every case apart from its one fault is complete, often with an MRI2924 catalogue that has no
    // other purpose than to avoid the report of missing English texts. In "all well" the second
    // language has its inserts as %3 %2 %1: their order is free, only their number counts.
    const std::vector<Case> cases = {
        {"all well", {{"hlxcfmsg.dll", 6041, 0, "f"}, {"hlxcomsg.dll", 956, 3, "g"}},
         {{"MRI2924/hlxcfmsg.cat", head + "6041 = \"Mine\"\n"},
          {"MRI2924/hlxcomsg.cat", head + "956 = \"V%1R%2M%3\"\n"},
          {"MRI2929/hlxcfmsg.cat", head + "6041 = \"Meine\"\n"},
          {"MRI2929/hlxcomsg.cat", head + "956 = \"%3 %2 %1\"\n"}},
         nullptr},
        {"no text", {{"hlxcfmsg.dll", 6041, 0, "f"}}, {{"MRI2924/hlxcfmsg.cat", head}},
         "MRI2924/hlxcfmsg.cat: 6041 (f): no text"},
        {"empty text", {{"hlxcfmsg.dll", 6041, 0, "f"}}, {{"MRI2924/hlxcfmsg.cat", head + "6041 = \"\"\n"}},
         "6041 (f): no text"},
        {"missing in another language", {{"hlxcfmsg.dll", 6041, 0, "f"}},
         {{"MRI2924/hlxcfmsg.cat", head + "6041 = \"Mine\"\n"}, {"MRI2929/hlxcfmsg.cat", head}},
         "MRI2929/hlxcfmsg.cat: 6041 (f): no text"},
        {"an insert missing", {{"hlxcomsg.dll", 956, 2, "g"}}, {{"MRI2924/hlxcomsg.cat", head + "956 = \"%1\"\n"}},
         "the insert %2 appears 0 times"},
        {"an insert twice", {{"hlxcomsg.dll", 956, 1, "g"}}, {{"MRI2924/hlxcomsg.cat", head + "956 = \"%1%1\"\n"}},
         "the insert %1 appears 2 times"},
        {"a marker the caller never fills", {{"hlxcomsg.dll", 956, 1, "g"}},
         {{"MRI2924/hlxcomsg.cat", head + "956 = \"%1 %2\"\n"}}, "has %2, which the caller never fills"},
        {"catalogue missing", {{"hlxmsgb.dll", 1, 0, "h"}}, {{"MRI2924/hlxcfmsg.cat", head}},
         "MRI2924/hlxmsgb.cat: missing (hlxmsgb.dll)"},
        {"invalid catalogue", {}, {{"MRI2924/hlxcfmsg.cat", head + "1 = \"a\"\n1 = \"b\"\n"}},
         "MRI2924/hlxcfmsg.cat: line 3: message number 1 given twice"},
        {"stray file", {}, {{"MRI2924/hlxcfmsg.cat", head}, {"MRI2924/notes.txt", ""}}, "notes.txt: not a catalogue"},
        {"bad language directory", {}, {{"MRI2924/hlxcfmsg.cat", head}, {"english/hlxcfmsg.cat", head}},
         "english: not a language directory"},
        {"no English", {}, {{"MRI2929/hlxcfmsg.cat", head}}, "MRI2924: the English catalogues are missing"},
        {"row twice", {{"hlxcfmsg.dll", 6041, 0, "f"}, {"hlxcfmsg.dll", 6041, 0, "f"}},
         {{"MRI2924/hlxcfmsg.cat", head + "6041 = \"Mine\"\n"}}, "hlxcfmsg.dll 6041 listed twice"},
        {"row without a logical name", {{"hlxcfmsg", 6041, 0, "f"}}, {{"MRI2924/hlxcfmsg.cat", head + "6041 = \"M\"\n"}},
         "not a logical name"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // A directory of its own for each case, so files written for one are not found as strays
        // by the next.
        fs::path directory = path("case" + std::to_string(i));
        for (const auto& [file, content] : c.files) {
            fs::create_directories((directory / file).parent_path());
            // The unnamed stream is closed at the end of this statement, so the content is on disk
            // before the check reads it.
            std::ofstream(directory / file, std::ios::binary) << content;
        }
        std::vector<std::string> problems = checkMessageTexts(c.uses, directory.string());
        if (c.problem == nullptr) {
            EXPECT_TRUE(problems.empty()) << joined(problems);
        } else {
            // Exactly one: a fault must be found and must not draw further reports after it. The
            // ASSERT also guards the access to `problems[0]`.
            ASSERT_EQ(problems.size(), 1u) << joined(problems);
            EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        }
    }
}

}  // namespace
