// Conversion into UCS-2 big-endian, checked against glibc iconv (IBM037, CP1252, CP932 to UTF-16BE).
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "nls/convert/ucs2_conversion.h"
#include "support/code_page_scope.h"

namespace {

using hlx::nls::convertToUcs2;
using hlx::nls::Ucs2Fill;
using Bytes = std::vector<uint8_t>;

// iconv's UTF-16BE of the bytes, or false when iconv refuses them.
bool iconvUtf16Be(const char* from, const Bytes& in, Bytes* out) {
    // iconv_open takes the target encoding first and the source second.
    iconv_t cd = iconv_open("UTF-16BE", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // A byte of these pages gives at most one two-byte unit, so four bytes per input byte leave
    // ample room. A failure below therefore means refused input and not a full buffer.
    out->assign(4 * in.size() + 4, 0);
    char* inPtr = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
    size_t inLeft = in.size();
    char* outPtr = reinterpret_cast<char*>(out->data());
    size_t outLeft = out->size();
    // iconv returns the number of inexact conversions, or -1 cast to size_t on error. It also
    // moves the pointers and lowers both remaining counts, so a zero inLeft shows that the whole
    // input was consumed.
    const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    iconv_close(cd);
    // outLeft is the unused room, so this trims the buffer to the bytes written.
    out->resize(out->size() - outLeft);
    return ok;
}

// Returns just the produced bytes on success. On failure the whole target comes back at its full
// length, with 0xEE wherever nothing was written. With blank fill the produced count includes the
// blanks.
Bytes convert(uint32_t ccsid, const Bytes& in, uint32_t targetLength, Ucs2Fill fill, uint32_t* rc) {
    Bytes target(targetLength, 0xEE);
    uint32_t produced = 0;
    *rc = convertToUcs2(ccsid, in.data(), static_cast<uint32_t>(in.size()), target.data(), targetLength, fill,
                        &produced);
    if (*rc == 0) target.resize(produced);
    return target;
}

TEST(Ucs2Conversion, EveryEbcdicByteAndEveryAnsiCharacterAsIconvHasThem) {
    hlx::test::CodePageScope western(1252, 437);
    for (int b = 0; b < 256; ++b) {
        // One byte at a time, with a target of exactly two bytes: each of these characters must
        // fit without spare room.
        const Bytes in{static_cast<uint8_t>(b)};
        Bytes expected;
        ASSERT_TRUE(iconvUtf16Be("IBM037", in, &expected)) << b;
        uint32_t rc = 1;
        EXPECT_EQ(convert(37, in, 2, Ucs2Fill::kNone, &rc), expected) << "EBCDIC byte " << b;
        EXPECT_EQ(rc, 0u);

        // Windows maps 0x81, 0x8D, 0x8F, 0x90 and 0x9D of 1252 to the C1 controls; iconv has no character.
        if (!iconvUtf16Be("CP1252", in, &expected)) expected = {0x00, static_cast<uint8_t>(b)};
        // Source 3 is the process's ANSI code page, which is why the scope matters: 1252 in this
        // loop, 932 further down.
        EXPECT_EQ(convert(3, in, 2, Ucs2Fill::kNone, &rc), expected) << "ANSI byte " << b;
        EXPECT_EQ(rc, 0u);
    }
    // A double-byte ANSI code page: two bytes give one character.
    hlx::test::CodePageScope japanese(932, 932);
    // Six bytes but four characters: 41, 82 A0, 93 FA and 42. The result is eight bytes long.
    const Bytes text{0x41, 0x82, 0xA0, 0x93, 0xFA, 0x42};
    Bytes expected;
    ASSERT_TRUE(iconvUtf16Be("CP932", text, &expected));
    uint32_t rc = 1;
    EXPECT_EQ(convert(3, text, 64, Ucs2Fill::kNone, &rc), expected);
    EXPECT_EQ(rc, 0u);
}

TEST(Ucs2Conversion, FillsWithBlanksAndReportsShortTargetsBadInputAndOtherSources) {
    hlx::test::CodePageScope japanese(932, 932);
    uint32_t rc = 1;
    // Three characters take 6 of the 20 bytes, and the other 14 become seven blanks, each 00 20.
    EXPECT_EQ(convert(37, {0xC1, 0xC2, 0xC3}, 20, Ucs2Fill::kBlanks, &rc),
              (Bytes{0, 0x41, 0, 0x42, 0, 0x43, 0, 0x20, 0, 0x20, 0, 0x20, 0, 0x20, 0, 0x20, 0, 0x20, 0, 0x20}));
    EXPECT_EQ(rc, 0u);
    // Empty input is no error: with blank fill the whole target is blanks, and without fill
    // nothing is produced.
    EXPECT_EQ(convert(37, {}, 4, Ucs2Fill::kBlanks, &rc), (Bytes{0, 0x20, 0, 0x20}));
    EXPECT_EQ(convert(3, {}, 4, Ucs2Fill::kNone, &rc), Bytes{});
    EXPECT_EQ(rc, 0u);

    // The produced count is meaningful on failure too. With 111 it is the size the target should
    // have had, such as 6 for three characters offered 5 bytes; with the other codes it is 0.
    struct Row {
        uint32_t ccsid;
        Bytes in;
        uint32_t targetLength;
        uint32_t rc;
        uint32_t produced;
    };
    const Row rows[] = {
        {37, {0xC1, 0xC2, 0xC3}, 5, 111, 6},
        {3, {0x41, 0x82, 0xA0}, 3, 111, 4},  // two characters need four bytes
        {3, {0x41, 0x82}, 8, 6107, 0},       // a lead byte without its trail byte
        {1200, {0x00, 0x41}, 8, 6101, 0},
        {500, {0xC1}, 8, 6101, 0},
    };
    for (const Row& row : rows) {
        // One byte more than the length passed on, so that a write past the end changes the 0xEE
        // guard.
        Bytes target(row.targetLength + 1, 0xEE);
        // A value no row expects, so a call that left the count alone would be noticed.
        uint32_t produced = 77;
        EXPECT_EQ(convertToUcs2(row.ccsid, row.in.data(), static_cast<uint32_t>(row.in.size()), target.data(),
                                row.targetLength, Ucs2Fill::kBlanks, &produced),
                  row.rc)
            << row.ccsid;
        EXPECT_EQ(produced, row.produced) << row.ccsid;
        EXPECT_EQ(target[row.targetLength], 0xEE) << "wrote past the target";
    }
}

}  // namespace
