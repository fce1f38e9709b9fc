// Number texts against std::to_chars and strtoul, with the 32-bit results of textToUint.
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/bytes_to_hex.h"
#include "platform/number_text.h"

namespace {

// Gives the expected text. std::to_chars writes lower-case digits and no terminator, so the string
// is cut at end and raised to upper case, the form that intToText and uintToText produce.
template <typename T>
std::string reference(T value, int base) {
    char buffer[40];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, base);
    std::string text(buffer, end);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(NumberText, MatchesToCharsForRandomValuesAndBases) {
    // The fixed seed makes a failing value come back in every run.
    std::mt19937 random(1);
    char buffer[40];
    for (int i = 0; i < 20000; ++i) {
        const int base = 2 + static_cast<int>(random() % 35);
        // The random shift by 0 to 31 bits spreads the values over all lengths; without it, nearly
        // all of them would have nine or ten decimal digits.
        const uint32_t bits = static_cast<uint32_t>(random()) >> (random() % 32);
        // Half of the values are negated in unsigned arithmetic, where 0u - bits wraps and cannot
        // overflow as a signed negation could.
        const auto value = static_cast<int32_t>(random() % 2 ? bits : 0u - bits);
        ASSERT_EQ(intToText(value, buffer, base), buffer);
        ASSERT_EQ(std::string(buffer), reference(value, base)) << value << " base " << base;
        ASSERT_EQ(uintToText(bits, buffer, base), buffer);
        ASSERT_EQ(std::string(buffer), reference(bits, base)) << bits << " base " << base;
    }
}

TEST(NumberText, EdgeValuesAndBadBases) {
    char buffer[40] = "untouched";
    EXPECT_STREQ(intToText(-255, buffer, 16), "-FF");
    // INT32_MIN has no positive counterpart in 32 signed bits, so its magnitude has to be formed
    // unsigned. In base 2 it is also the longest text: a sign, 32 digits and the terminator take
    // 34 bytes of the buffer.
    EXPECT_STREQ(intToText(INT32_MIN, buffer, 10), "-2147483648");
    EXPECT_STREQ(intToText(INT32_MIN, buffer, 2), "-10000000000000000000000000000000");
    EXPECT_STREQ(uintToText(0, buffer, 10), "0");
    EXPECT_STREQ(uintToText(0xFFFFFFFFu, buffer, 36), "1Z141Z3");
    EXPECT_STREQ(intToText(0, buffer, 36), "0");
    std::strcpy(buffer, "untouched");
    // Bases outside 2 to 36 give null, and the buffer must not be touched, not even with an empty
    // text.
    for (int base : {-1, 0, 1, 37, 100}) {
        EXPECT_EQ(intToText(5, buffer, base), nullptr) << base;
        EXPECT_EQ(uintToText(5, buffer, base), nullptr) << base;
    }
    EXPECT_STREQ(buffer, "untouched");
}

TEST(NumberText, ReversesInPlace) {
    char text[] = "abcde";
    EXPECT_EQ(reverseText(text), text);
    EXPECT_STREQ(text, "edcba");
    // An even length has no middle character to leave alone, and an empty text has no last
    // character to start from.
    char even[] = "12";
    EXPECT_STREQ(reverseText(even), "21");
    char empty[] = "";
    EXPECT_STREQ(reverseText(empty), "");
}

TEST(TextToUint, GivesThe32BitResultsWithNegationAndSaturation) {
    struct Case {
        const char* text;
        int base;
        uint32_t value;
    };
    // A minus sign negates modulo 2^32, so -5 gives 2^32 - 5 = 0xFFFFFFFB and -4294967295 gives 1.
    // A magnitude above 0xFFFFFFFF saturates and is not negated afterwards, hence the same result
    // for 4294967296 with and without the sign. Reading stops at the first character that is no
    // digit of the base: "12" in base 2 gives 1. Base 0 takes the base from the prefix, and a bad
    // base gives 0.
    const Case cases[] = {
        {"-5", 10, 0xFFFFFFFBu},         {"4294967295", 10, 0xFFFFFFFFu}, {"4294967296", 10, 0xFFFFFFFFu},
        {"99999999999999999999", 10, 0xFFFFFFFFu}, {"-4294967295", 10, 1u},  {"-4294967296", 10, 0xFFFFFFFFu},
        {"-0", 10, 0u},                  {" \t\n+12xyz", 10, 12u},        {"0x1f", 16, 31u},
        {"0X1F", 0, 31u},                {"010", 0, 8u},                  {"10", 0, 10u},
        {"0x", 16, 0u},                  {"zz", 36, 1295u},               {"ZZ", 36, 1295u},
        {"1111", 2, 15u},                {"12", 2, 1u},                   {"", 10, 0u},
        {"abc", 10, 0u},                 {"- 5", 10, 0u},                 {"14", 1, 0u},
        {"14", 37, 0u},                  {"14", -2, 0u},                  {"FFFFFFFF", 16, 0xFFFFFFFFu},
        {"100000000", 16, 0xFFFFFFFFu},  {"-80000000", 16, 0x80000000u},
    };
    for (const Case& c : cases) EXPECT_EQ(textToUint(c.text, c.base), c.value) << '"' << c.text << "\" base " << c.base;
    EXPECT_EQ(textToUint(nullptr, 10), 0u);
}

TEST(TextToUint, AgreesWithStrtoulInsideTheRangeAndReadsBackEveryText) {
    std::mt19937 random(3);
    // No front has a minus sign: where unsigned long has 64 bits, strtoul negates in 64 bits and
    // would differ from the 32-bit result.
    const char* fronts[] = {"", " ", "\t+", "+", "  "};
    char digits[40];
    for (int i = 0; i < 20000; ++i) {
        const int base = 2 + static_cast<int>(random() % 35);
        const uint32_t value = static_cast<uint32_t>(random()) >> (random() % 32);
        uintToText(value, digits, base);
        std::string text = std::string(fronts[random() % 5]) + digits;
        // uintToText writes upper case, so lower-case digits are read only through this step.
        if (random() % 2) {
            for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        ASSERT_EQ(textToUint(text.c_str(), base), value) << text << " base " << base;
        ASSERT_EQ(textToUint(text.c_str(), base), std::strtoul(text.c_str(), nullptr, base)) << text;
    }
}

TEST(BytesToHex, WritesTwoLowerCaseDigitsPerByte) {
    const uint8_t two[] = {0x0A, 0xFF};
    // Two bytes need four digits and the terminator, so the array fits exactly.
    char text[5] = "????";
    EXPECT_EQ(bytesToHex(two, text, 2), text);
    EXPECT_STREQ(text, "0aff");
    // A count of 0 still writes the terminator, which wipes out the "0aff" of the call before.
    EXPECT_STREQ(bytesToHex(two, text, 0), "");
    uint8_t all[256];
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    char dump[513];
    bytesToHex(all, dump, 256);
    for (int i = 0; i < 256; ++i) {
        char expected[3];
        std::snprintf(expected, sizeof expected, "%02x", i);
        ASSERT_EQ(std::string(dump + 2 * i, 2), expected) << i;
    }
    EXPECT_EQ(dump[512], '\0');
}

}  // namespace
