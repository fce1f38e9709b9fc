// The user-ID byte conversions, checked against glibc iconv's CCSID 37 (IBM037).
#include <gtest/gtest.h>
#include <iconv.h>

#include <cctype>
#include <cstring>
#include <vector>

#include "security/user_id_ebcdic.h"

namespace {

// One byte through iconv; -1 when it has no counterpart.
int iconvByte(const char* to, const char* from, uint8_t byte) {
    // iconv_open takes the target code page first and the source second, the same order as this
    // helper's own parameters.
    iconv_t cd = iconv_open(to, from);
    // An unknown code page gives -2. Like -1 it can't equal a byte value, so a missing conversion
    // fails the comparison.
    if (cd == reinterpret_cast<iconv_t>(-1)) return -2;
    char in = static_cast<char>(byte), out[4] = {};
    char* inPtr = &in;
    char* outPtr = out;
    size_t inLeft = 1, outLeft = sizeof out;
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // iconv counts outLeft down as it writes: from 4 to 3 means one byte. A result of any other
    // size is no counterpart.
    if (rc == static_cast<size_t>(-1) || sizeof out - outLeft != 1) return -1;
    return static_cast<uint8_t>(out[0]);
}

TEST(UserIdEbcdic, UserIdCharactersAreThoseOfCcsid37InUpperCase) {
    // Every mapped printable byte of the ASCII range is the CCSID 37 byte of its upper-case letter,
    // except "\", which user IDs take as "$".
    for (int b = 0x20; b < 0x80; ++b) {
        uint8_t source = static_cast<uint8_t>(b), target = 0;
        asciiToEbcdic(&source, 1, &target, 1, false);
        // 0xFF is the mark for a character that user IDs don't have, so there is nothing to
        // compare.
        if (target == 0xFF || b == 0x5C) continue;
        EXPECT_EQ(target, iconvByte("IBM037", "CP1252", static_cast<uint8_t>(std::toupper(b)))) << b;
    }
    // Reverse: every mapped EBCDIC byte is the narrow character CCSID 37 gives it.
    int mapped = 0;
    for (int b = 0x01; b < 0x100; ++b) {
        uint8_t source = static_cast<uint8_t>(b), target = 0;
        ebcdicToAscii(&source, 1, &target, 1, false, false);
        if (target == 0xFF) continue;
        ++mapped;
        EXPECT_EQ(target, iconvByte("CP1252", "IBM037", source)) << b;
    }
    // The loop skips unmapped bytes, so a table that mapped nothing would pass it. The total of 70
    // rules that out.
    EXPECT_EQ(mapped, 7 + 9 + 9 + 8 + 9 + 9 + 1 + 8 + 10);

    struct Row {
        uint8_t narrow;
        uint8_t ebcdic;
    };
    // These rows fix the special cases: the narrow bytes above 0x7F that the first loop doesn't
    // reach, "\" as "$", two unmapped characters, and zero, which stays zero.
    const Row rows[] = {{0x61, 0xC1}, {0x7A, 0xE9}, {0x5C, 0x5B}, {0xA3, 0x7B}, {0xC5, 0x5B},
                        {0xD6, 0x7C}, {0xFD, 0xC9}, {0x2F, 0xFF}, {0x7E, 0xFF}, {0x00, 0x00}};
    for (const Row& row : rows) {
        uint8_t target = 0;
        asciiToEbcdic(&row.narrow, 1, &target, 1, false);
        EXPECT_EQ(target, row.ebcdic) << int(row.narrow);
    }
}

TEST(UserIdEbcdic, LengthsFillAndCutAtBlank) {
    const uint8_t text[] = {'a', 'B', '1'};
    uint8_t target[6];
    // 0xEE marks the bytes beyond the given length, so a write past the end would show.
    std::memset(target, 0xEE, sizeof target);
    asciiToEbcdic(text, 3, target, 5, true);
    EXPECT_EQ(std::vector<uint8_t>(target, target + 6), (std::vector<uint8_t>{0xC1, 0xC2, 0xF1, 0x40, 0x40, 0xEE}));
    // The last argument chooses the fill: EBCDIC blanks (0x40) when true, zeros when false.
    asciiToEbcdic(text, 3, target, 5, false);
    EXPECT_EQ(std::vector<uint8_t>(target, target + 6), (std::vector<uint8_t>{0xC1, 0xC2, 0xF1, 0, 0, 0xEE}));
    std::memset(target, 0xEE, sizeof target);
    asciiToEbcdic(text, 3, target, 2, true);  // cut at the target's length
    EXPECT_EQ(std::vector<uint8_t>(target, target + 3), (std::vector<uint8_t>{0xC1, 0xC2, 0xEE}));

    const uint8_t host[] = {0xC1, 0xC2, 0x40, 0xC3};
    char narrow[8];
    std::memset(narrow, 0xEE, sizeof narrow);
    // With the last flag set the text ends at the first blank, so the 0xC3 behind it does not
    // appear.
    ebcdicToAscii(host, 4, reinterpret_cast<uint8_t*>(narrow), 7, false, true);
    EXPECT_STREQ(narrow, "AB");
    std::memset(narrow, 0xEE, sizeof narrow);
    ebcdicToAscii(host, 2, reinterpret_cast<uint8_t*>(narrow), 5, true, false);
    EXPECT_EQ(std::string(narrow, 6), std::string("AB   \xEE", 6));
    // With both flags the blanks are cut off again, and "AB" ends with a terminator.
    ebcdicToAscii(host, 2, reinterpret_cast<uint8_t*>(narrow), 5, true, true);
    EXPECT_STREQ(narrow, "AB");
}

}  // namespace
