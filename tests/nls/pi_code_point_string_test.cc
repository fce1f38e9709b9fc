// Length/code-point items: golden bytes, and the UTF-8 text checked against glibc iconv.
#include <gtest/gtest.h>

#include <iconv.h>

#include <random>
#include <string>
#include <vector>

#include "nls/convert/converter_fixture.h"
#include "nls/convert/pi_code_point_string.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Text in another code page converts through the converter objects: the build's generated tables.
class CodePointString : public hlx::test::ConverterTest {};

// To be called after build(): before it, and after an assignment, record() is null and there are
// no bytes to copy.
Bytes recordOf(const PiCodePointString& s) { return Bytes(s.record(), s.record() + s.recordLength()); }

// UTF-16LE to UTF-8 by iconv, the reference.
std::string iconvUtf8(const std::u16string& text) {
    // The units are split low byte first by hand, so the input matches the "UTF-16LE" named to
    // iconv whatever the byte order of the host.
    std::string in;
    for (char16_t u : text) {
        in.push_back(static_cast<char>(u & 0xFF));
        in.push_back(static_cast<char>(u >> 8));
    }
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // A 16-bit unit becomes at most three UTF-8 bytes, and a surrogate pair four, so four bytes
    // per unit are enough. The extra four keep the buffer from being empty for empty text.
    std::string out(in.size() * 2 + 4, '\0');
    char* inp = in.data();
    size_t inLeft = in.size();
    char* outp = out.data();
    size_t outLeft = out.size();
    EXPECT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<size_t>(-1));
    iconv_close(cd);
    // iconv counts outLeft down by the bytes it writes, so the difference is the length of the
    // result.
    out.resize(out.size() - outLeft);
    return out;
}

// The item is big-endian: a four-byte length that counts itself, a two-byte code point, a
// four-byte CCSID and the text. For "AB" that is 4 + 2 + 4 + 2 = 12, or 0x0C, and 0x04B8 is 1208,
// UTF-8.
TEST_F(CodePointString, BuildsTheGoldenItem) {
    PiCodePointString text(u"AB", 0x1234);
    EXPECT_EQ(text.codePage, 1202u);
    EXPECT_EQ(text.size(), 4u);  // the wide text's bytes, low byte first
    EXPECT_EQ(text, PiString(std::string("A\0B\0", 4)));
    EXPECT_EQ(text.record(), nullptr);
    ASSERT_EQ(text.build(), 0u);
    const Bytes expected = {0x00, 0x00, 0x00, 0x0C, 0x12, 0x34, 0x00, 0x00, 0x04, 0xB8, 'A', 'B'};
    EXPECT_EQ(recordOf(text), expected);
    EXPECT_EQ(text.convertedLength(), 2u);
    ASSERT_EQ(text.build(), 0u);  // built again, the same
    EXPECT_EQ(recordOf(text), expected);
}

TEST_F(CodePointString, TextNotHeldAsUtf16HasNoCcsidField) {
    PiCodePointString text(u"", 0x1105);
    // assign replaces the bytes but the constructor has marked the text as 1202, so the code page
    // has to be changed as well. Without a CCSID field the length is 4 + 2 + 5 = 11, because the
    // accented letter grows from one byte to two.
    text.assign("caf\xE9");
    text.codePage = 1252;
    ASSERT_EQ(text.build(), 0u);
    const Bytes expected = {0x00, 0x00, 0x00, 0x0B, 0x11, 0x05, 'c', 'a', 'f', 0xC3, 0xA9};
    EXPECT_EQ(recordOf(text), expected);
    // Null text counts as empty wide text: the CCSID field is present, and the item is its ten
    // header bytes.
    PiCodePointString empty(nullptr, 7);
    ASSERT_EQ(empty.build(), 0u);
    EXPECT_EQ(recordOf(empty), (Bytes{0, 0, 0, 10, 0, 7, 0, 0, 0x04, 0xB8}));
}

TEST_F(CodePointString, Utf8TextMatchesIconvIncludingSurrogatePairs) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(11);
    const char16_t samples[] = {u'A', u'z', 0x00E9, 0x0416, 0x20AC, 0x4E2D, 0xFF21};
    for (int round = 0; round < 300; ++round) {
        std::u16string wide;
        const int length = static_cast<int>(random() % 20);
        for (int i = 0; i < length; ++i) {
            if (random() % 3 == 0) {
                // A character beyond the basic plane, as a surrogate pair.
                const uint32_t c = 0x10000 + random() % 0x100000;
                // The offset above 0x10000 has 20 bits, ten for each half. For U+1D11E it is
                // 0xD11E: the high bits 0x34 give 0xD834, the low bits 0x11E give 0xDD1E.
                wide.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                wide.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                wide.push_back(samples[random() % (sizeof samples / sizeof samples[0])]);
            }
        }
        PiCodePointString text(wide.c_str(), 0x3801);
        ASSERT_EQ(text.build(), 0u);
        const std::string utf8 = iconvUtf8(wide);
        ASSERT_EQ(text.recordLength(), 10 + utf8.size());
        ASSERT_EQ(text.convertedLength(), utf8.size());
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(text.record()) + 10, utf8.size()), utf8) << round;
    }
    PiCodePointString clef(u"\U0001D11E", 1);  // G clef: F0 9D 84 9E
    ASSERT_EQ(clef.build(), 0u);
    EXPECT_EQ(recordOf(clef), (Bytes{0, 0, 0, 14, 0, 1, 0, 0, 0x04, 0xB8, 0xF0, 0x9D, 0x84, 0x9E}));
}

// Assignment replaces text, code page, code point and target CCSID, and drops the item that the
// target had built, since it no longer fits the text. A copy must be built before its record is
// read, and until then it does not equal its built source.
TEST_F(CodePointString, CopiesCarryTheTextButNeverTheItem) {
    PiCodePointString a(u"xy", 0x1234);
    a.setTargetCcsid(1200);
    ASSERT_EQ(a.build(), 0u);
    PiCodePointString b(u"other", 9);
    ASSERT_EQ(b.build(), 0u);
    b = a;
    EXPECT_EQ(b.record(), nullptr);
    EXPECT_EQ(b.recordLength(), 0u);
    EXPECT_EQ(b.codePoint(), 0x1234);
    EXPECT_EQ(b.targetCcsid(), 1200);
    EXPECT_EQ(b.codePage, 1202u);
    EXPECT_FALSE(a == b);  // a is built, b not
    ASSERT_EQ(b.build(), 0u);
    EXPECT_TRUE(a == b);
    // Target CCSID 1200 is 0x04B0, and the text then goes out as UTF-16 with the high byte first:
    // ten header bytes and four of text make 14.
    EXPECT_EQ(recordOf(b), (Bytes{0, 0, 0, 14, 0x12, 0x34, 0, 0, 0x04, 0xB0, 0, 'x', 0, 'y'}));
    PiCodePointString c(a);
    EXPECT_EQ(c.record(), nullptr);
    EXPECT_FALSE(c == a);
    PiCodePointString d(u"xy", 0x1235);
    d.setTargetCcsid(1200);
    ASSERT_EQ(d.build(), 0u);
    EXPECT_FALSE(d == a);  // the code points differ
}

}  // namespace
