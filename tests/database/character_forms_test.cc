// The fixed EBCDIC tables, the UCS-2, host-text and hexadecimal forms, and the converter calls.
#include "database/character_forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/conversion_frame.h"
#include "support/iconv_peer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// strlen stops at the first zero byte, so this suits only texts without one. The closing zero is
// not part of the result.
Bytes bytesOf(const char* text) { return Bytes(text, text + std::strlen(text)); }

TEST(CharacterForms, FixedTablesAreGlibcDanishEbcdic) {
    // The tables are exactly glibc's EBCDIC-CP-DK and its inverse, all 256 bytes.
    hlx::test::Iconv toEbcdic("EBCDIC-CP-DK", "ISO-8859-1");
    hlx::test::Iconv toText("ISO-8859-1", "EBCDIC-CP-DK");
    // The counter is an int because an eight-bit one would wrap to 0 after 255 and the loop would
    // not end.
    for (int i = 0; i < 256; ++i) {
        char in = static_cast<char>(i);
        char out = 0;
        // A failed conversion ends the test here, since out would otherwise hold 0 or the previous
        // result and the comparison would mean nothing.
        ASSERT_EQ(toEbcdic.convert(&in, 1, &out, 1), 1u) << i;
        EXPECT_EQ(kTextToEbcdic[i], static_cast<uint8_t>(out)) << i;
        ASSERT_EQ(toText.convert(&in, 1, &out, 1), 1u) << i;
        EXPECT_EQ(kEbcdicToText[i], static_cast<uint8_t>(out)) << i;
    }
}

TEST(CharacterForms, HostCharacterFields) {
    uint8_t field[6];
    EXPECT_EQ(textToHostChar(reinterpret_cast<const uint8_t*>("12-a"), 4, field, 6, 37), 0u);
    // In CCSID 37 the digits are F1 and F2, the hyphen is 60, a is 81 and the blank is 40. The
    // same text under kUtf8Ccsid keeps its ASCII bytes and is filled with 0x20.
    EXPECT_EQ(Bytes(field, field + 6), (Bytes{0xF1, 0xF2, 0x60, 0x81, 0x40, 0x40}));
    EXPECT_EQ(textToHostChar(reinterpret_cast<const uint8_t*>("12-a"), 4, field, 6, kUtf8Ccsid), 0u);
    EXPECT_EQ(Bytes(field, field + 6), (Bytes{'1', '2', '-', 'a', 0x20, 0x20}));
    EXPECT_EQ(textToHostChar(reinterpret_cast<const uint8_t*>("1234567"), 7, field, 6, 37), kConvValueCut);
    // The cut keeps the beginning of the text: the last byte of the field is the sixth digit, F6,
    // and the 7 is lost.
    EXPECT_EQ(field[5], 0xF6);

    EXPECT_EQ(textToUcs2Be(reinterpret_cast<const uint8_t*>("A\xE9"), 2, field, 6), 0u);
    // UCS-2 is written high byte first, and the filling is a whole blank character, 00 20, not
    // single blank bytes.
    EXPECT_EQ(Bytes(field, field + 6), (Bytes{0, 'A', 0, 0xE9, 0, 0x20}));
    EXPECT_EQ(textToUcs2Be(reinterpret_cast<const uint8_t*>("ABCD"), 4, field, 6), kConvValueCut);

    // The second character is 0x0132, not a plain '2'. Only its low byte is taken, so the text
    // comes out as "427".
    const uint8_t ucs2[] = {0x00, '4', 0x01, '2', 0x00, '7'};
    uint8_t text[4];
    std::memset(text, 0xEE, sizeof text);
    EXPECT_EQ(ucs2BeToText(ucs2, 6, text, 4), 0u);
    EXPECT_EQ(Bytes(text, text + 4), (Bytes{'4', '2', '7', 0}));
    // Three characters and their closing zero need four bytes, so a target of three already counts
    // as truncated.
    EXPECT_EQ(ucs2BeToText(ucs2, 6, text, 3), kConvTextTruncated);
    EXPECT_EQ(ucs2BeToText(ucs2, 6, text, 0), kConvTextTruncated);

    const uint8_t host[] = {0xF1, 0x4B, 0xF5};
    std::memset(text, 0xEE, sizeof text);
    EXPECT_EQ(hostCharToText(host, 3, text, 4, 37), 0u);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "1.5");
    EXPECT_EQ(hostCharToText(host, 3, text, 3, 37), kConvTextTruncated);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "1.");
    text[0] = 0xEE;
    // With a length of 0 not even the closing zero may be written. The marker 0xEE set just before
    // shows that the byte stays as it was.
    EXPECT_EQ(hostCharToText(host, 3, text, 0, 37), kConvTextTruncated);
    EXPECT_EQ(text[0], 0xEE);
    EXPECT_EQ(hostCharToText(reinterpret_cast<const uint8_t*>("1.5"), 3, text, 4, kUtf8Ccsid), 0u);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "1.5");

    char16_t wide[3];
    // Lengths of the wide form are in bytes: 6 bytes hold two characters and the zero. With a
    // length of 1 not even the zero character fits, and truncation is reported.
    EXPECT_EQ(hostCharToWide(host, 3, reinterpret_cast<uint8_t*>(wide), 6, 37), kConvTextTruncated);
    EXPECT_EQ(std::u16string(wide), u"1.");
    EXPECT_EQ(hostCharToWide(host, 2, reinterpret_cast<uint8_t*>(wide), 6, 37), 0u);
    EXPECT_EQ(std::u16string(wide), u"1.");
    EXPECT_EQ(hostCharToWide(host, 2, reinterpret_cast<uint8_t*>(wide), 1, 37), kConvTextTruncated);
}

TEST(CharacterForms, HexadecimalText) {
    const uint8_t data[] = {0x00, 0x7F, 0xFF};
    uint8_t text[8];
    std::memset(text, 0xEE, sizeof text);
    EXPECT_EQ(binaryToHexText(data, 3, text, 7), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text)), "007FFF");
    std::memset(text, 0xEE, sizeof text);
    // Only whole pairs are written: 5 bytes take two pairs and the zero, and the next byte keeps
    // its marker. With exactly 6 bytes all three pairs fit and no zero is added, so the caller
    // must go by the returned count.
    EXPECT_EQ(binaryToHexText(data, 3, text, 5), 4u);
    EXPECT_EQ(Bytes(text, text + 6), (Bytes{'0', '0', '7', 'F', 0, 0xEE}));
    std::memset(text, 0xEE, sizeof text);
    EXPECT_EQ(binaryToHexText(data, 3, text, 6), 6u);
    EXPECT_EQ(text[6], 0xEE);

    char16_t wide[5];
    std::fill(std::begin(wide), std::end(wide), u'#');
    // Ten bytes hold two pairs and the zero character.
    EXPECT_EQ(binaryToHexWide(data, 3, reinterpret_cast<uint8_t*>(wide), 10), 8u);
    EXPECT_EQ(std::u16string(wide), u"007F");
    // Two bytes have room for the zero character alone, so the count is 0 and the text is empty.
    EXPECT_EQ(binaryToHexWide(data, 3, reinterpret_cast<uint8_t*>(wide), 2), 0u);
    EXPECT_EQ(wide[0], u'\0');

    uint8_t host[7];
    binaryToHostHex(data, 3, host, 7);
    EXPECT_EQ(Bytes(host, host + 7), (Bytes{0xF0, 0xF0, 0xF7, 0xC6, 0xC6, 0xC6, 0x40}));
    // Five bytes take two whole pairs. The odd byte is filled with a blank, 40, and not with the
    // first digit of the third pair.
    binaryToHostHex(data, 3, host, 5);
    EXPECT_EQ(Bytes(host, host + 5), (Bytes{0xF0, 0xF0, 0xF7, 0xC6, 0x40}));
}

TEST(CharacterForms, HexadecimalDigitsIntoBytes) {
    struct Case {
        const char* text;
        uint32_t targetLength;
        uint32_t code;
        uint32_t outLength;
        Bytes target;
    };
    // A digit that is not valid counts as 0 and the walk goes on: "0aFz" gives 0A F0, length 2,
    // and an error code. An odd last digit is dropped without an error, so "ABC" gives AB. Surplus
    // digits are ignored too, as "0102" into one byte shows.
    const Case cases[] = {
        {"0aFz", 4, kConvInvalidData, 2, {0x0A, 0xF0, 0x55, 0x55}},
        {"ABC", 3, 0, 1, {0xAB, 0x55, 0x55}},
        {"0102", 1, 0, 1, {0x01}},
        {"", 2, 0, 0, {0x55, 0x55}},
        {"G0", 1, kConvInvalidData, 1, {0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The target starts with 0xEE and the filler passed in is 0x55, so the bytes behind the
        // result show whether the call filled them.
        Bytes target(c.targetLength, 0xEE);
        uint32_t outLength = 0xDEAD;
        Bytes text = bytesOf(c.text);
        EXPECT_EQ(hexTextToBinary(text.data(), static_cast<uint32_t>(text.size()), target.data(), c.targetLength,
                                  &outLength, 0x55),
                  c.code);
        EXPECT_EQ(outLength, c.outLength);
        EXPECT_EQ(target, c.target);
        // The wide form reads the low byte of each character: 0x0130 reads as "0".
        std::u16string wide;
        for (uint8_t b : text) wide.push_back(b == '0' ? char16_t{0x0130} : char16_t{b});
        Bytes wideTarget(c.targetLength, 0xEE);
        EXPECT_EQ(hexWideToBinary(reinterpret_cast<const uint8_t*>(wide.data()), static_cast<uint32_t>(2 * wide.size()),
                                  wideTarget.data(), c.targetLength, &outLength, 0x55),
                  c.code);
        EXPECT_EQ(wideTarget, c.target);
    }
    // Digit values of the three digit ranges and both letter cases.
    EXPECT_EQ(hexDigitValue(0xB7), 7);
    EXPECT_EQ(hexDigitValue(0xF9), 9);
    EXPECT_EQ(hexDigitValue('f'), 15);
    EXPECT_EQ(hexDigitValue('G'), 0xFF);
    // 0xC1 is the letter A in EBCDIC and is refused with 0xFF, although the EBCDIC digit F9 is
    // taken. Letters count only in their ASCII codes.
    EXPECT_EQ(hexDigitValue(0xC1), 0xFF);
}

}  // namespace
