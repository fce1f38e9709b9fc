// Counted texts: conversions by the sizes of the interface, and formatted prints bounded by the
// record's capacity.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/counted_text.h"
#include "support/code_page_scope.h"

namespace {

using hlx::platform::narrowText;
using hlx::platform::wideText;

// A record of the given capacity, followed by guard bytes that must stay untouched.
class Record {
public:
    // Lays out the header, then the text area, then 16 guard bytes. Text and guard get different
    // fill values, neither of them zero, so a missing terminator or a write past the capacity
    // shows up.
    explicit Record(uint32_t capacity) : storage_(sizeof(CountedText) + capacity + kGuard, 0xA5) {
        record_ = new (storage_.data()) CountedText{0, capacity};
        std::memset(narrowText(record_), 0x5A, capacity);
    }
    CountedText* operator->() { return record_; }
    CountedText* get() { return record_; }
    // Reads up to the terminator and not up to the count, so it also checks that the text was
    // terminated.
    std::string narrow() { return std::string(narrowText(record_)); }
    std::u16string wide() { return std::u16string(wideText(record_)); }
    bool guardIntact() const {
        for (size_t i = storage_.size() - kGuard; i < storage_.size(); ++i) {
            if (storage_[i] != 0xA5) return false;
        }
        return true;
    }

private:
    static constexpr size_t kGuard = 16;
    alignas(8) std::vector<uint8_t> storage_;
    // Points into the storage, which must therefore keep its size; a copied Record would still
    // point at the original's bytes.
    CountedText* record_;
};

// The print replaces the stale count of 99, while the append starts at the current count: 6 + 3 =
// 9.
TEST(CountedText, PrintfAndAppendfCountWhatTheyWrite) {
    Record r(32);
    r->count = 99;
    EXPECT_EQ(countedTextPrintf(r.get(), "%s-%d", "abc", 42), 6);
    EXPECT_EQ(r->count, 6u);
    EXPECT_EQ(r.narrow(), "abc-42");
    EXPECT_EQ(countedTextAppendf(r.get(), "/%x", 255u), 3);
    EXPECT_EQ(r->count, 9u);
    EXPECT_EQ(r.narrow(), "abc-42/ff");
    EXPECT_EQ(r->capacity, 32u) << "the second word is left alone";

    Record w(32);
    // The wide calls return characters, but the count is kept in bytes, so three characters make
    // it 6.
    EXPECT_EQ(countedTextPrintfW(w.get(), u"%s=%d", u"k", 5), 3);
    EXPECT_EQ(w->count, 6u);
    EXPECT_EQ(countedTextAppendfW(w.get(), u"[%S]", "n"), 3);
    EXPECT_EQ(w->count, 12u);
    EXPECT_EQ(w.wide(), u"k=5[n]");
}

// The capacity is in bytes and includes the terminator, so a capacity of 8 holds seven narrow
// characters. The return value is what was written, not the length the full text would have had.
TEST(CountedText, FormattedPrintsStayInsideTheCapacity) {
    Record r(8);
    EXPECT_EQ(countedTextPrintf(r.get(), "%s", "0123456789"), 7);
    EXPECT_EQ(r.narrow(), "0123456");
    EXPECT_EQ(r->count, 7u);
    EXPECT_EQ(countedTextAppendf(r.get(), "%s", "more"), 0);  // full
    EXPECT_EQ(r->count, 7u);
    r->count = 1000;  // a count beyond the capacity writes nothing
    EXPECT_EQ(countedTextAppendf(r.get(), "x"), 0);
    EXPECT_TRUE(r.guardIntact());

    Record w(10);  // four units and a terminator
    EXPECT_EQ(countedTextPrintfW(w.get(), u"%s", u"abcdefgh"), 4);
    EXPECT_EQ(w.wide(), u"abcd");
    EXPECT_EQ(w->count, 8u);
    EXPECT_EQ(countedTextAppendfW(w.get(), u"%d", 1), 0);
    EXPECT_TRUE(w.guardIntact());

    Record tiny(2);
    EXPECT_EQ(countedTextPrintf(tiny.get(), "%d", 12345), 1);
    EXPECT_EQ(tiny.narrow(), "1");
    // Two bytes hold just the wide terminator, so no character is written.
    EXPECT_EQ(countedTextPrintfW(tiny.get(), u"%d", 12345), 0);
    EXPECT_TRUE(tiny.guardIntact());
}

// Both sizes are in bytes, the target's before the source's, and the result is the bytes written
// without the terminator.
TEST(CountedText, ConvertsAnsiToWideWithinTheTargetSize) {
    hlx::test::CodePageScope pages(1252, 437);
    char16_t target[8];
    std::fill(std::begin(target), std::end(target), u'#');
    EXPECT_EQ(ansiToWideText(target, "abcdef", 0, 6), 0u);
    EXPECT_EQ(target[0], u'#');
    EXPECT_EQ(ansiToWideText(target, "abcdef", 1, 6), 0u);  // no room even for the terminator
    EXPECT_EQ(target[0], u'#');
    // Eight bytes are four units, one of them for the terminator, so three letters are converted
    // and the result is 6.
    EXPECT_EQ(ansiToWideText(target, "abcdef", 8, 6), 6u);  // three characters and the terminator
    EXPECT_EQ(std::u16string(target), u"abc");
    EXPECT_EQ(target[4], u'#');
    // The source size of 4 ends before the exclamation mark, although the target has room for it.
    EXPECT_EQ(ansiToWideText(target, "caf\xE9!", 16, 4), 8u);
    EXPECT_EQ(std::u16string(target), u"caf\u00E9");
}

// The source size counts bytes, so 12 stands for six units. A character that does not fit as a
// whole is left out, whatever its length in the code page.
TEST(CountedText, ConvertsWideToAnsiCuttingWholeCharacters) {
    hlx::test::CodePageScope pages(1252, 437);
    char target[8];
    std::memset(target, '#', sizeof target);
    EXPECT_EQ(wideToAnsiText(target, u"abcdef", 0, 12), 0u);
    EXPECT_EQ(target[0], '#');
    EXPECT_EQ(wideToAnsiText(target, u"abcdef", 4, 12), 3u);
    EXPECT_STREQ(target, "abc");
    EXPECT_EQ(wideToAnsiText(target, u"abcdef", 8, 4), 2u);
    EXPECT_STREQ(target, "ab");
    EXPECT_EQ(wideToAnsiText(target, u"\u20ACx", 8, 4), 2u);
    EXPECT_STREQ(target, "\x80x");
    {
        hlx::test::CodePageScope japanese(932, 932);
        const char16_t text[] = u"\u65E5\u672C\u8A9E";  // two bytes each in 932
        EXPECT_EQ(wideToAnsiText(target, text, 5, 6), 4u);
        EXPECT_STREQ(target, "\x93\xFA\x96\x7B");
        std::memset(target, '#', sizeof target);
        // Three bytes remain beside the terminator; the first character takes two, and the second
        // no longer fits.
        EXPECT_EQ(wideToAnsiText(target, text, 4, 6), 2u) << "the part that fits, not nothing";
        EXPECT_STREQ(target, "\x93\xFA");
        EXPECT_EQ(target[3], '#');
    }
    {
        hlx::test::CodePageScope utf8(65001, 437);
        const char16_t text[] = u"a\U0001F600b";
        EXPECT_EQ(wideToAnsiText(target, text, 5, 8), 1u) << "the emoji needs four bytes";
        EXPECT_STREQ(target, "a");
        // One more byte of room lets the emoji in: 1 + 4 bytes and the terminator fill all six,
        // and the final b is dropped.
        EXPECT_EQ(wideToAnsiText(target, text, 6, 8), 5u);
        EXPECT_STREQ(target, "a\xF0\x9F\x98\x80");
    }
}

TEST(CountedText, FromWideAndFromAnsiSizeByTheTextAndTheCapacity) {
    hlx::test::CodePageScope pages(1252, 437);
    Record narrow(100);
    EXPECT_EQ(countedTextFromWide(narrow.get(), u"hello", 10), 5u);
    EXPECT_EQ(narrow->count, 5u);
    EXPECT_EQ(narrow.narrow(), "hello");
    // Six bytes of source are three units, so the text ends at the given size and not at its
    // terminator.
    EXPECT_EQ(countedTextFromWide(narrow.get(), u"hello", 6), 3u);  // three units given
    EXPECT_EQ(narrow.narrow(), "hel");
    Record small(3);
    EXPECT_EQ(countedTextFromWide(small.get(), u"hello", 10), 2u);
    EXPECT_EQ(small.narrow(), "he");
    EXPECT_TRUE(small.guardIntact());

    Record wide(100);
    EXPECT_EQ(countedTextFromAnsi(wide.get(), "h\xE9llo", 5), 10u);
    EXPECT_EQ(wide->count, 10u);
    EXPECT_EQ(wide.wide(), u"h\u00E9llo");
    Record room(6);
    // Six bytes hold two units and the terminator, so the result and the text stop at he.
    EXPECT_EQ(countedTextFromAnsi(room.get(), "hello", 5), 4u);
    EXPECT_EQ(room.wide(), u"he");
    EXPECT_TRUE(room.guardIntact());
}

}  // namespace
