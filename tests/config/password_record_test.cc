// The cached-password record: its two scrambling layers, and the refusal of records that do not
// unscramble to a valid text.
#include "config/password_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/password_scrambler.h"

namespace {

using namespace hlx::config;
using Record = std::array<uint8_t, kPasswordRecordSize>;

// Fixed keys make the sealed bytes repeatable, which the comparison with a constant record needs.
const uint8_t kKey1[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
const uint8_t kKey2[8] = {0x01, 0x80, 0xFF, 0x10, 0x20, 0x30, 0x40, 0x50};

// Writes the high half of a byte first, so 0x68 becomes "68" and the 266 bytes of a record become
// 532 digits.
std::string hexOf(const Record& record) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : record) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xF]);
    }
    return out;
}

TEST(PasswordRecord, MatchesAnIndependentlyBuiltRecord) {
    // Built with Python's struct from the layout: header, inner layer keyed by the header, outer layer.
    const char* expected =
        "68f4006645688bfb1e3b50cd2dcf4b98372e741c100baea781192d23f57c9132b6c816270203040567f7eed07dd63354"
        "58f3e1ef2821626b5c04dafadfb05defab3bc3cdcecfd998942ef81cb10baea781192d23f57c9132b6c8162702030405"
        "67f7eed07dd6335458f3e1ef2821626b5c04dafadfb05defab3bc3cdcecfd998942ef81cb10baea781192d23f57c9132"
        "b6c816270203040567f7eed07dd6335458f3e1ef2821626b5c04dafadfb05defab3bc3cdcecfd998942ef81cb10baea7"
        "81192d23f57c9132b6c816270203040567f7eed07dd6335458f3e1ef2821626b5c04dafadfb05defab3bc3cdcecfd998"
        "942ef81cb10baea781192d23f57c9132b6c816270203040567f7";
    Record record{};
    ASSERT_TRUE(sealPasswordRecordWith(kKey1, kKey2, u"Secret!", 0x12345678, 0x9ABCDEF0, record.data()));
    EXPECT_EQ(hexOf(record), expected);
    // One more than the longest password, for the terminator: 128 + 1 = 129 characters, which take
    // 258 bytes in the record.
    char16_t password[kMaxPasswordLength + 1];
    uint32_t time = 0;
    ASSERT_TRUE(openPasswordRecordWith(kKey1, kKey2, record.data(), password, &time));
    EXPECT_EQ(std::u16string(password), u"Secret!");
    // Of the two numbers sealed with the password, the open call hands back the first.
    EXPECT_EQ(time, 0x12345678u);
}

TEST(PasswordRecord, EveryLengthUpTo128RoundTripsAndLongerIsRefused) {
    // Covers the empty text, the shortest ones, a middle length and both sides of the upper
    // limit's last step.
    for (size_t length : {0u, 1u, 2u, 64u, 127u, 128u}) {
        std::u16string text;
        // The characters stay between 0x20 and 0xD71F, so none is zero, which would end the text
        // early, and none is a surrogate. For i = 1 the result is 0x20 + 7919 = 0x1F0F, which uses
        // both bytes.
        for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(0x20 + (i * 7919) % 0xD700));
        Record record{};
        ASSERT_TRUE(sealPasswordRecord(text, 7, 9, record.data())) << length;
        char16_t out[kMaxPasswordLength + 1];
        uint32_t time = 0;
        ASSERT_TRUE(openPasswordRecord(record.data(), out, &time)) << length;
        EXPECT_EQ(std::u16string(out), text) << length;
        EXPECT_EQ(time, 7u);
    }
    Record record;
    // The pattern makes a write visible when the 129 characters are refused.
    record.fill(0xAB);
    EXPECT_FALSE(sealPasswordRecord(std::u16string(129, u'x'), 0, 0, record.data()));
    for (uint8_t b : record) ASSERT_EQ(b, 0xAB) << "nothing written";
}

TEST(PasswordRecord, RecordOfOtherKeysOrTamperedIsRefusedAndNothingWritten) {
    Record record{};
    ASSERT_TRUE(sealPasswordRecordWith(kKey1, kKey2, u"pw", 1, 2, record.data()));
    uint8_t other1[8], other2[8];
    std::memcpy(other1, kKey1, 8);
    std::memcpy(other2, kKey2, 8);
    struct Case {
        const char* what;
        const uint8_t* key1;
        const uint8_t* key2;
        int flip;  // a byte of the record to change, or -1
    };
    // A single changed bit in either key has to be enough for a refusal.
    other1[0] ^= 1;
    other2[5] ^= 0x40;
    const Case cases[] = {
        {"other exclusive-or key", other1, kKey2, -1},
        {"other additive key", kKey1, other2, -1},
        {"a byte of the padding", kKey1, kKey2, 200},
        {"the last byte", kKey1, kKey2, 265},
    };
    for (const Case& c : cases) {
        Record changed = record;
        // The change is made on a copy, so the cases do not build on one another.
        if (c.flip >= 0) changed[c.flip] ^= 0x5A;
        char16_t out[kMaxPasswordLength + 1];
        // The marks '?' and 77 must still be there after the refusal; a caller's buffer and time
        // may not be half filled.
        out[0] = u'?';
        uint32_t time = 77;
        EXPECT_FALSE(openPasswordRecordWith(c.key1, c.key2, changed.data(), out, &time)) << c.what;
        EXPECT_EQ(out[0], u'?') << c.what;
        EXPECT_EQ(time, 77u) << c.what;
    }
    // Records whose plain form holds no valid text: no terminator in the 129 characters, or
    // something after it.
    struct Plain {
        const char* what;
        void (*fill)(Record& plain);
    };
    // The text starts at byte 8 with two bytes a character. In the second row byte 8 is character
    // 0, bytes 10 and 11 are the terminator, and byte 12 is the low half of character 2. The third
    // row sets byte 13, the high half, which a check of low bytes alone would miss.
    const Plain plains[] = {
        {"no terminator", [](Record& p) { for (uint32_t i = 8; i < kPasswordRecordSize; ++i) p[i] = 'y'; }},
        {"text after the terminator", [](Record& p) { p[8] = 'a'; p[12] = 'b'; }},
        {"high byte after the terminator", [](Record& p) { p[8] = 'a'; p[13] = 1; }},
    };
    for (const Plain& plain : plains) {
        Record bytes{};
        // The header holds the numbers 3 and 4, low byte first.
        bytes[0] = 3;
        bytes[4] = 4;
        plain.fill(bytes);
        // The inner layer is keyed by the header: the exclusive-or key is the header as it stands,
        // and the additive key is its two halves exchanged.
        uint8_t xorKey[8] = {3, 0, 0, 0, 4, 0, 0, 0};
        uint8_t addKey[8] = {4, 0, 0, 0, 3, 0, 0, 0};
        // The inner layer covers the bytes after the header and must come first, because the outer
        // layer then scrambles the header as well. Both work in place.
        PasswordScrambler::scramble(xorKey, addKey, bytes.data() + 8, bytes.data() + 8, kPasswordAreaSize);
        PasswordScrambler::scramble(kKey1, kKey2, bytes.data(), bytes.data(), kPasswordRecordSize);
        char16_t out[kMaxPasswordLength + 1];
        // A null time pointer is allowed for a caller that does not want the time.
        EXPECT_FALSE(openPasswordRecordWith(kKey1, kKey2, bytes.data(), out, nullptr)) << plain.what;
    }
}

}  // namespace
