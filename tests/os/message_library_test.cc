// Message-resource libraries: finding the catalogue, loading it once for every handle, and the
// copy-out rules of LoadStringW and LoadStringA.
#include "os/message_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "os/code_pages.h"
#include "os/debug_output.h"
#include "os/last_error.h"
#include "os/win_errors.h"
#include "support/message_catalogue.h"
#include "support/test_root.h"

namespace {

namespace os = hlx::os;
namespace err = hlx::os::err;
using hlx::test::writeMessageCatalogue;
using hlx::test::writeRawMessageCatalogue;

// Gives the tests a common install directory below the test root and a short way to get an open
// library from a list of texts. A handle from `load` belongs to the test, which has to free it;
// the tests that count loaded catalogues depend on none being left open while they run.
class MessageLibraryTest : public hlx::test::TestRoot {
protected:
    std::string base() const { return path("install"); }

    // A library loaded from a fresh catalogue of these texts in base()/MRI2924.
    os::MessageLibrary load(const std::vector<hlx::test::CatalogueText>& texts) {
        // The helper returns the path to load. It names the library as callers do, with `.dll`,
        // while the file looked for on disk ends in `.cat`.
        std::string library = writeMessageCatalogue(base(), "MRI2924", "hlxcomsg.dll", texts);
        os::MessageLibrary handle = os::loadMessageLibrary(library);
        // EXPECT, because an ASSERT can only be used in a function that returns void.
        EXPECT_NE(handle, 0u) << os::getLastError();
        return handle;
    }
};

// Fill value for buffers. No text in these tests contains this unit, so a place that still holds
// it was not written.
constexpr char16_t kUntouched = 0xAAAA;

// The text of a number as LoadStringW gives it into a roomy buffer.
std::u16string textOf(os::MessageLibrary library, uint32_t number) {
    char16_t buffer[64];
    // The count leaves out the terminator and is 0 on failure, so a missing number comes back as
    // an empty string and the uninitialised buffer is not read.
    int32_t n = os::loadStringW(library, number, buffer, 64);
    return std::u16string(buffer, static_cast<size_t>(n));
}

// Loads the library of a path, takes the text of a number and frees the library again.
std::u16string loadText(const std::string& path, uint32_t number) {
    os::MessageLibrary library = os::loadMessageLibrary(path);
    if (library == 0) return u"(not loaded)";
    std::u16string text = textOf(library, number);
    os::freeMessageLibrary(library);
    return text;
}

// The size counts UTF-16 units including the terminator, while the result counts the units copied
// without it. A result of 0 therefore has several meanings, and the cases tell them apart by what
// was written and by the last error.
TEST_F(MessageLibraryTest, LoadStringWCopiesWhatFitsAndATerminator) {
    // "Hello" (5 units); "ab" + U+1F600 (a surrogate pair, 4 units).
    os::MessageLibrary library = load({{1, "Hello"}, {2, "ab\xF0\x9F\x98\x80"}, {3, ""}});
    struct Case {
        const char* name;
        uint32_t number;
        int32_t size;
        int32_t result;
        std::u16string written;  // with its terminator; nothing at all when empty
        uint32_t lastError;      // for a result of 0 (kSuccess: not looked at)
    };
    // With size 5, "Hello" has room for four units and a terminator, so "Hell" is written and 4
    // returned. With size 4, three units of number 2 would fit, but the third is the first half of
    // the surrogate pair, so the copy stops at "ab" and returns 2. Size 1 writes just the
    // terminator, size 0 writes nothing, and both return 0. The expected strings are built with a
    // length so that their terminator is part of the comparison.
    const std::vector<Case> cases = {
        {"room to spare", 1, 40, 5, std::u16string(u"Hello\0", 6), 0},
        {"exact size", 1, 6, 5, std::u16string(u"Hello\0", 6), 0},
        {"one short", 1, 5, 4, std::u16string(u"Hell\0", 5), 0},
        {"room for the terminator only (a 2-byte buffer)", 1, 1, 0, std::u16string(u"\0", 1), 0},
        {"size 0", 1, 0, 0, u"", 0},
        {"missing number", 99, 40, 0, u"", err::kResourceNameNotFound},
        {"empty text", 3, 40, 0, u"", err::kResourceNameNotFound},
        {"surrogate pair fits", 2, 5, 4, std::u16string(u"ab\U0001F600\0", 5), 0},
        {"cut before a surrogate pair, never inside", 2, 4, 2, std::u16string(u"ab\0", 3), 0},
        {"cut after the first unit", 2, 2, 1, std::u16string(u"a\0", 2), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 48 units are more than the largest size passed, 40, so a write beyond the stated size
        // still lands in the buffer, where it can be seen.
        std::vector<char16_t> buffer(48, kUntouched);
        // Cleared for each case, so that an error left by the case before cannot satisfy the check
        // below.
        os::setLastError(0);
        EXPECT_EQ(os::loadStringW(library, c.number, buffer.data(), c.size), c.result);
        EXPECT_EQ(std::u16string(buffer.data(), c.written.size()), c.written);
        // Everything behind the expected terminator must be unchanged, even the part of the buffer
        // that the size allowed to be used.
        EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<long>(c.written.size()), buffer.end(),
                                [](char16_t u) { return u == kUntouched; }));
        if (c.lastError != 0) {
            EXPECT_EQ(os::getLastError(), c.lastError);
        }
    }
    EXPECT_TRUE(os::freeMessageLibrary(library));
}

// Here the size and the result count bytes of the converted text, so the same number needs
// different room under different code pages.
TEST_F(MessageLibraryTest, LoadStringACutsOnACharacterBoundaryOfTheAnsiCodePage) {
    os::MessageLibrary library = load({{1, "Hello"},
                                       {2, "a\xC3\xA9\xE2\x82\xAC"},   // a, U+00E9, U+20AC
                                       {3, "a\xE3\x81\x82"},             // a, U+3042
                                       {4, "a\xF0\x9F\x98\x80"},        // a, U+1F600
                                       {5, ""}});
    struct Case {
        uint32_t codePage;
        uint32_t number;
        int32_t size;
        int32_t result;
        std::string written;  // with its terminator; nothing at all when empty
    };
    using namespace std::string_literals;
    // Under 65001 number 2 takes 1 + 2 + 3 = 6 bytes. Size 6 leaves 5 for the text, the three-byte
    // character no longer fits, and the copy ends after 3 bytes. Under 932 the second character of
    // number 3 takes two bytes, so size 3 leaves room for just one of them and "a" stands alone.
    // The `s` suffix keeps the written NUL in the expected string: "Hello\0"s has six bytes.
    const std::vector<Case> cases = {
        {1252, 1, 6, 5, "Hello\0"s},
        {1252, 1, 5, 4, "Hell\0"s},
        {1252, 1, 2, 1, "H\0"s},
        {1252, 1, 1, 0, "\0"s},
        {1252, 1, 0, 0, ""},
        {1252, 5, 8, 0, ""},
        {1252, 99, 8, 0, ""},
        {1252, 2, 4, 3, "a\xE9\x80\0"s},
        {1252, 2, 3, 2, "a\xE9\0"s},
        {1252, 3, 8, 2, "a?\0"s},  // a character the page lacks: its default character
        {65001, 2, 7, 6, "a\xC3\xA9\xE2\x82\xAC\0"s},
        {65001, 2, 6, 3, "a\xC3\xA9\0"s},
        {65001, 2, 3, 1, "a\0"s},
        {65001, 4, 6, 5, "a\xF0\x9F\x98\x80\0"s},
        {65001, 4, 5, 1, "a\0"s},
        {932, 3, 4, 3, "a\x82\xA0\0"s},
        {932, 3, 3, 1, "a\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " number " + std::to_string(c.number) + " size " +
                     std::to_string(c.size));
        // The page changes between calls on one open handle, so the conversion has to follow the
        // page in force at the call, not the one in force when the library was loaded.
        os::setProcessCodePagesForTest(c.codePage, 437);
        // 16 bytes against a largest size of 8, so that a write past the stated size is seen in
        // the tail compared below.
        std::string buffer(16, '\x55');
        EXPECT_EQ(os::loadStringA(library, c.number, buffer.data(), c.size), c.result);
        EXPECT_EQ(buffer.substr(0, c.written.size()), c.written);
        EXPECT_EQ(buffer.substr(c.written.size()), std::string(16 - c.written.size(), '\x55'));
    }
    // Replaces the page that the last case left set, before anything else runs.
    os::setProcessCodePagesForTest(0, 0);
    // The buffer is null and the size 0 as well, yet the error expected is the one for the handle.
    EXPECT_EQ(os::loadStringA(0, 1, nullptr, 0), 0);
    EXPECT_EQ(os::getLastError(), err::kInvalidHandle);
    EXPECT_TRUE(os::freeMessageLibrary(library));
}

TEST_F(MessageLibraryTest, BadArgumentsAndHandlesWriteNothing) {
    os::MessageLibrary library = load({{1, "Hello"}});
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), kUntouched);
    struct Case {
        const char* name;
        os::MessageLibrary library;
        char16_t* buffer;
        int32_t size;
        uint32_t lastError;
    };
    // Each row spoils one argument and keeps the others good, so the expected code belongs to that
    // argument. The rows share one buffer, which is checked once after the loop.
    const std::vector<Case> cases = {
        {"null buffer", library, nullptr, 8, err::kInvalidParameter},
        {"negative size", library, buffer, -1, err::kInvalidParameter},
        {"handle 0", 0, buffer, 8, err::kInvalidHandle},
        {"unknown handle", library + 1000, buffer, 8, err::kInvalidHandle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os::setLastError(0);
        EXPECT_EQ(os::loadStringW(c.library, 1, c.buffer, c.size), 0);
        EXPECT_EQ(os::getLastError(), c.lastError);
    }
    EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer), [](char16_t u) { return u == kUntouched; }));

    EXPECT_TRUE(os::freeMessageLibrary(library));
    // The same handle value and good arguments as before the free; what has changed is that the
    // handle is closed, and that must be noticed.
    EXPECT_EQ(os::loadStringW(library, 1, buffer, 8), 0);
    EXPECT_EQ(os::getLastError(), err::kInvalidHandle);
    EXPECT_FALSE(os::freeMessageLibrary(library));  // freed twice
    EXPECT_EQ(os::getLastError(), err::kInvalidHandle);
    EXPECT_FALSE(os::freeMessageLibrary(0));
}

TEST_F(MessageLibraryTest, LanguageDirectoryAndFileMatchWithoutRegardToCase) {
    writeMessageCatalogue(base(), "MRI2924", "hlxcomsg.dll", {{1, "English"}});
    // The helper names files as the logical-name mapping does (lower case): give this one capitals.
    writeMessageCatalogue(base(), "MRI2929", "hlxcomsg.dll", {{1, "Deutsch"}});
    // Now the file on disk has capitals, so a lower-case path finds it only if the name in the
    // directory is compared without regard to case; lowering the requested name alone would not be
    // enough.
    ASSERT_EQ(rename((base() + "/MRI2929/hlxcomsg.cat").c_str(), (base() + "/MRI2929/HLXCOMSG.CAT").c_str()), 0);
    struct Case {
        std::string path;
        std::u16string text;
    };
    // Besides the case of the names, the rows vary the separators: slash, backslash, both in one
    // path, and doubled. The two languages have different texts, so a match in the wrong directory
    // is noticed.
    const std::vector<Case> cases = {
        {base() + "/MRI2924/hlxcomsg.dll", u"English"},
        {base() + "/mri2924/hlxcomsg.dll", u"English"},
        {base() + "\\Mri2924\\HLXCOMSG.DLL", u"English"},
        {base() + "/mri2924\\hlxcomsg.dll", u"English"},
        {base() + "//MRI2924//hlxcomsg.dll", u"English"},
        {base() + "/mri2929/hlxcomsg.dll", u"Deutsch"},
        {base() + "/MRI2929/HlxComsg.Dll", u"Deutsch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(loadText(c.path, 1), c.text);
    }
}

TEST_F(MessageLibraryTest, TheExactSpellingWinsOverOtherCases) {
    // The two directories differ in case alone, so this needs a file system that keeps such names
    // apart.
    writeMessageCatalogue(base(), "MRI2924", "hlxcomsg.dll", {{1, "upper"}});
    writeMessageCatalogue(base(), "mri2924", "hlxcomsg.dll", {{1, "lower"}});
    struct Case {
        const char* language;
        std::u16string text;
    };
    // Neither spelling exact: the first in byte order ("MRI2924" before "mri2924").
    for (const Case& c : std::vector<Case>{{"MRI2924", u"upper"}, {"mri2924", u"lower"}, {"Mri2924", u"upper"}}) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(loadText(base() + "/" + c.language + "/hlxcomsg.dll", 1), c.text);
    }
}

TEST_F(MessageLibraryTest, LoadFailuresGiveTheWindowsCodes) {
    writeMessageCatalogue(base(), "MRI2924", "hlxcomsg.dll", {{1, "a"}});
    writeRawMessageCatalogue(base(), "MRI2924", "hlxbad.dll", "version 1\n1 = \"a\"\n\n1 = \"b\"\n");
    writeRawMessageCatalogue(base(), "MRI2924", "hlxnover.dll", "1 = \"a\"\n");
    // A directory whose name fits the catalogue looked for: the name alone must not be enough, and
    // the result is the same as for a missing file.
    ASSERT_EQ(mkdir((base() + "/MRI2924/hlxdir.cat").c_str(), 0700), 0);
    struct Case {
        std::string path;
        uint32_t lastError;
        const char* debugText;  // the reason given to the debugger output, for an invalid catalogue
    };
    // Two outcomes are kept apart: no catalogue found gives kModNotFound and nothing in the debug
    // output, while a file that is found but invalid gives kBadExeFormat and a reason with file
    // and line.
    const std::vector<Case> cases = {
        {"", err::kModNotFound, nullptr},
        {base() + "/MRI2924/", err::kModNotFound, nullptr},
        {base() + "/MRI2924/hlxmissing.dll", err::kModNotFound, nullptr},
        {base() + "/MRI2999/hlxcomsg.dll", err::kModNotFound, nullptr},
        {base() + "/MRI2924/hlxdir.dll", err::kModNotFound, nullptr},
        {path("elsewhere") + "/MRI2924/hlxcomsg.dll", err::kModNotFound, nullptr},
        {base() + "/MRI2924/hlxbad.dll", err::kBadExeFormat, "hlxbad.cat: line 4: message number 1 given twice"},
        {base() + "/MRI2924/hlxnover.dll", err::kBadExeFormat, "hlxnover.cat: line 1: expected the version line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::string> seen;
        // The capture refers to `seen`, which lives for one turn of the loop, so it has to be
        // removed before the turn ends. The view is copied into a string because its text need not
        // outlast the call.
        os::setDebugOutputCapture([&](std::string_view text) { seen.emplace_back(text); });
        os::setLastError(0);
        EXPECT_EQ(os::loadMessageLibrary(c.path), 0u);
        os::setDebugOutputCapture({});
        // Read after the capture is removed, so removing it must leave the last error as it was.
        EXPECT_EQ(os::getLastError(), c.lastError);
        if (c.debugText != nullptr) {
            // Exactly one message per failed load; the ASSERT also guards the access to `seen[0]`.
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_NE(seen[0].find(c.debugText), std::string::npos) << seen[0];
        } else {
            EXPECT_TRUE(seen.empty());
        }
    }
}

TEST_F(MessageLibraryTest, HandlesOfOneFileShareOneParse) {
    // The counts below are relative to this one, so catalogues already loaded in the process do
    // not matter.
    size_t before = os::loadedCatalogueCountForTest();
    std::string library = writeMessageCatalogue(base(), "MRI2924", "hlxcomsg.dll", {{1, "first"}});
    os::MessageLibrary a = os::loadMessageLibrary(library);
    // Another spelling of the same path. Sharing must therefore go by the file that was found, not
    // by the text of the path.
    os::MessageLibrary b = os::loadMessageLibrary(base() + "/mri2924/HLXCOMSG.DLL");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // The parse is shared but the handles are distinct, so each needs its own free.
    EXPECT_NE(a, b);
    EXPECT_EQ(os::loadedCatalogueCountForTest(), before + 1);

    // A rewritten file is another catalogue: new loads see the new texts, open handles keep theirs.
    writeMessageCatalogue(base(), "MRI2924", "hlxcomsg.dll", {{1, "second"}});
    os::MessageLibrary c = os::loadMessageLibrary(library);
    // The first parse is still held by `a` and `b`, the second belongs to `c`: two more than at
    // the start.
    EXPECT_EQ(os::loadedCatalogueCountForTest(), before + 2);
    EXPECT_EQ(textOf(b, 1), u"first");
    EXPECT_EQ(textOf(c, 1), u"second");

    // A parse lives until its last handle is freed.
    EXPECT_TRUE(os::freeMessageLibrary(a));
    // Still two, as `b` keeps the first parse alive; its text must stay readable after `a` is
    // gone.
    EXPECT_EQ(os::loadedCatalogueCountForTest(), before + 2);
    EXPECT_EQ(textOf(b, 1), u"first");
    EXPECT_TRUE(os::freeMessageLibrary(b));
    EXPECT_EQ(os::loadedCatalogueCountForTest(), before + 1);
    EXPECT_TRUE(os::freeMessageLibrary(c));
    EXPECT_EQ(os::loadedCatalogueCountForTest(), before);
}

// Four threads make 200 rounds each on one file. The parse may lose its last handle in one thread
// while another is loading it, so both the sharing and the release are exercised under contention.
TEST_F(MessageLibraryTest, ThreadsLoadReadAndFreeTogether) {
    std::string library = writeMessageCatalogue(base(), "MRI2924", "hlxcomsg.dll", {{1, "shared"}});
    size_t before = os::loadedCatalogueCountForTest();
    // Failures are counted in an atomic and judged after the join, which keeps test assertions out
    // of the threads.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                os::MessageLibrary handle = os::loadMessageLibrary(library);
                char16_t buffer[8];
                // The order matters: a failed load stops the chain before the read, and the free
                // is reached after a good read. A round adds at most one failure. The expected 6
                // is the length of "shared", which fits the eight units with its terminator.
                if (handle == 0 || os::loadStringW(handle, 1, buffer, 8) != 6 || !os::freeMessageLibrary(handle)) {
                    ++wrong;
                }
            }
        });
    }
    // The threads use the locals by reference, so they must have ended before the counts are read
    // and before those locals go away.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(os::loadedCatalogueCountForTest(), before);
}

}  // namespace
