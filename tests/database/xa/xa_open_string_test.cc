// The open string: the plain form, the scrambled and escaped form under the key-pair setting, the
// scan that stops at the first field that does not match, the characters and lengths refused, and
// the bound of the caller's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/xa/xa_open_string.h"
#include "hlx/hlx_xa.h"
#include "platform/password_scrambler.h"
#include "security/nul_escape.h"
#include "support/test_root.h"

namespace {

using hlx::xa::OpenFields;

// Checks composeOpenString and parseOpenString against each other and against strings written by
// hand. Composing joins system, user, password and database in that order, scrambles the text with
// the current key pair and then escapes it; parsing also accepts the plain form. A parse that
// stops early still returns HLXXA_OK, so the tests look at the fields and not only at the code.
// roundTrip() does both steps, which works only while the key pair stays the same between them.
class XaOpenString : public hlx::test::TestRoot {
  protected:
    static OpenFields fields(std::string system, std::string user, std::string password, std::string database) {
        OpenFields f;
        f.system = std::move(system);
        f.userId = std::move(user);
        f.password = std::move(password);
        f.database = std::move(database);
        return f;
    }
    // The composed string, parsed back.
    static OpenFields roundTrip(const OpenFields& in, std::string* composed = nullptr) {
        // The 16 bytes beyond the limit keep a slightly overlong result inside the vector, where
        // the length check can report it.
        std::vector<char> out(HLXXA_OPEN_STRING_SIZE + 16, '\x7F');
        EXPECT_EQ(hlx::xa::composeOpenString(in, out.data()), HLXXA_OK);
        EXPECT_LT(std::strlen(out.data()), static_cast<size_t>(HLXXA_OPEN_STRING_SIZE));
        if (composed != nullptr) *composed = out.data();
        OpenFields back;
        EXPECT_EQ(hlx::xa::parseOpenString(out.data(), &back), HLXXA_OK);
        return back;
    }
};

TEST_F(XaOpenString, TheScrambledFormReadsBackAsThePlainOne) {
    const OpenFields in = fields("HOST1", "DEMO", "Demo2024", "SAMPLE");
    std::string composed;
    const OpenFields back = roundTrip(in, &composed);
    EXPECT_EQ(back.system, "HOST1");
    EXPECT_EQ(back.userId, "DEMO");
    EXPECT_EQ(back.password, "Demo2024");
    EXPECT_EQ(back.database, "SAMPLE");
    EXPECT_EQ(composed.find("Demo2024"), std::string::npos);
    // rfind with position 0 matches only at the very start, so this says that the string does not
    // begin with "SYSTEM=" and is therefore not in the plain form.
    EXPECT_NE(composed.rfind("SYSTEM=", 0), 0u);

    OpenFields plain;
    ASSERT_EQ(hlx::xa::parseOpenString("SYSTEM=HOST1;UID=DEMO;PWD=\"Demo2024\";DATABASE=SAMPLE;", &plain), HLXXA_OK);
    EXPECT_EQ(plain.system, back.system);
    EXPECT_EQ(plain.userId, back.userId);
    EXPECT_EQ(plain.password, back.password);
    EXPECT_EQ(plain.database, back.database);
}

TEST_F(XaOpenString, TheScanStopsAtTheFirstFieldThatDoesNotMatch) {
    // Fields from the first mismatch on stay empty. ELEVENCHARS has 11 characters, one more than a
    // user may have, so the password after it is not read either. A password ends at a quote
    // followed by a semicolon: p;w is kept whole, while a quote directly before DATABASE does not
    // match.
    struct Case {
        const char* text;
        const char* system;
        const char* user;
        const char* password;
        const char* database;
    } cases[] = {
        {"SYSTEM=H;", "H", "", "", ""},
        {"SYSTEM=H;DATABASE=D;", "H", "", "", ""},
        {"SYSTEM=H;UID=U;PWD=\"\";DATABASE=D;", "H", "U", "", ""},
        {"SYSTEM=H;UID=U;PWD=\"p;w\";DATABASE=D;", "H", "U", "p;w", "D"},
        {"SYSTEM=H;UID=ELEVENCHARS;PWD=\"p\";", "H", "", "", ""},
        {"SYSTEM=H;UID=U;PWD=\"p\"DATABASE=D;", "H", "U", "", ""},
        {"SYSTEM=H", "", "", "", ""},
        {"SYSTEM=;UID=U;", "", "", "", ""},
    };
    for (const Case& c : cases) {
        OpenFields f;
        ASSERT_EQ(hlx::xa::parseOpenString(c.text, &f), HLXXA_OK) << c.text;
        EXPECT_EQ(f.system, c.system) << c.text;
        EXPECT_EQ(f.userId, c.user) << c.text;
        EXPECT_EQ(f.password, c.password) << c.text;
        EXPECT_EQ(f.database, c.database) << c.text;
    }
}

TEST_F(XaOpenString, AnEmptyPasswordSitsBetweenItsQuotesAndStopsTheScan) {
    std::vector<char> out(HLXXA_OPEN_STRING_SIZE);
    ASSERT_EQ(hlx::xa::composeOpenString(fields("H", "U", "", "DB"), out.data()), HLXXA_OK);
    // Undo the escapes and the scrambling by hand: the plain form shows the empty password.
    std::vector<uint8_t> plain(out.size());
    // The escapes have to go first, because they were put on after the scrambling; key bytes are
    // chosen by position in the plain text, which escapes would shift. The unscrambling then works
    // in place.
    const uint32_t n = unescapeNulBytes(reinterpret_cast<const uint8_t*>(out.data()), plain.data());
    hlx::xa::OpenStringKeys keys;
    hlx::xa::openStringKeys(&keys);
    PasswordScrambler::unscramble(keys.first, keys.second, plain.data(), plain.data(), n);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain.data()), n), "SYSTEM=H;UID=U;PWD=\"\";DATABASE=DB;");
    OpenFields back;
    ASSERT_EQ(hlx::xa::parseOpenString(out.data(), &back), HLXXA_OK);
    // The composed text does contain DATABASE=DB, but the scan ends at the empty password and
    // never gets there.
    EXPECT_EQ(back.database, "");
}

TEST_F(XaOpenString, PasswordBytesThatScrambleToNulAndEscapeRoundTrip) {
    // With a known key pair, pick the password bytes that scramble to 0x00 and 0x1B.
    const uint8_t first[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t second[8] = {9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_EQ(hlx::xa::setOpenStringKeys(first, second), 0u);
    const std::string prefix = "SYSTEM=H;UID=U;PWD=\"";
    std::string password;
    for (uint8_t target : {uint8_t{0x00}, uint8_t{0x1B}, uint8_t{0x00}, uint8_t{0x1B}}) {
        const size_t i = prefix.size() + password.size();
        // Scrambling adds a byte of the second key and then XORs one of the first, so this runs
        // backwards from the wanted result. The prefix has 20 characters: for i = 20 and target
        // 0x00, first[6] is 7 and second[4] is 13, and 7 - 13 gives 0xFA. Forwards, 0xFA + 13 is 7
        // modulo 256, and 7 ^ 7 is 0.
        password.push_back(static_cast<char>(static_cast<uint8_t>((target ^ first[i % 7]) - second[i % 8])));
    }
    // The chosen bytes must themselves be allowed in a password: a NUL would end the text and a
    // quote is refused.
    ASSERT_EQ(password.find('\0'), std::string::npos);
    ASSERT_EQ(password.find('"'), std::string::npos);
    std::string composed;
    const OpenFields back = roundTrip(fields("H", "U", password, ""), &composed);
    EXPECT_EQ(back.password, password);
    // 0x00 is written as ESC and an asterisk, 0x1B as ESC twice, so the finished string has no NUL
    // before its end.
    EXPECT_NE(composed.find("\x1B*"), std::string::npos);
    EXPECT_NE(composed.find("\x1B\x1B"), std::string::npos);
}

TEST_F(XaOpenString, TheKeyPairSettingIsUsedByBothSides) {
    std::string before;
    roundTrip(fields("H", "U", "secret", ""), &before);
    const uint8_t first[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    const uint8_t second[8] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
    ASSERT_EQ(hlx::xa::setOpenStringKeys(first, second), 0u);
    std::string after;
    EXPECT_EQ(roundTrip(fields("H", "U", "secret", ""), &after).password, "secret");
    EXPECT_NE(before, after);
    // A string made under the old pair no longer reads as the same fields.
    OpenFields stale;
    // The parser cannot tell that the keys have changed. It unscrambles to other bytes, finds no
    // matching field and still returns HLXXA_OK.
    ASSERT_EQ(hlx::xa::parseOpenString(before.c_str(), &stale), HLXXA_OK);
    EXPECT_NE(stale.password, "secret");
}

TEST_F(XaOpenString, FieldsThatCouldNotComeBackAreRefused) {
    // The first four cases hold a character that would end their field early: a semicolon, or a
    // quote in the password. The others are one over the limits of 255, 10, 256 and 18 characters.
    const OpenFields cases[] = {
        fields("H;UID=X", "U", "p", ""),       fields("H", "U;", "p", ""),
        fields("H", "U", "p\";DATABASE=X", ""), fields("H", "U", "p", "D;B"),
        fields(std::string(256, 'S'), "U", "p", ""), fields("H", std::string(11, 'U'), "p", ""),
        fields("H", "U", std::string(257, 'p'), ""), fields("H", "U", "p", std::string(19, 'D')),
    };
    for (const OpenFields& f : cases) {
        std::vector<char> out(HLXXA_OPEN_STRING_SIZE, '\x7F');
        EXPECT_EQ(hlx::xa::composeOpenString(f, out.data()), HLXXA_INVAL) << f.system << " " << f.userId;
        EXPECT_EQ(out[0], '\x7F') << "nothing is written";
    }
}

TEST_F(XaOpenString, TheLongestFormFitsTheCallersBuffer) {
    // Every byte of the longest fields chosen to scramble to 0x00: each is written as two bytes.
    hlx::xa::OpenStringKeys keys;
    hlx::xa::openStringKeys(&keys);
    // Gives n characters that scramble to 0x00 when the field starts at plain position `at`.
    // Characters that a field may not hold become x, which need not double in length.
    auto escaping = [&](size_t at, size_t n) {
        std::string s;
        for (size_t i = at; i < at + n; ++i) {
            char c = static_cast<char>(static_cast<uint8_t>((0 ^ keys.first[i % 7]) - keys.second[i % 8]));
            s.push_back(c == '\0' || c == ';' || c == '"' ? 'x' : c);
        }
        return s;
    };
    // Each start position adds up what precedes the field: 7 for "SYSTEM=", 5 for ";UID=", 6 for
    // the password's key and opening quote, and 11 for its closing quote, the semicolon and
    // "DATABASE=". A wrong offset would pick other key bytes, and the fields would no longer
    // double.
    const std::string system = escaping(7, 255);
    const std::string user = escaping(7 + 255 + 5, 10);
    const std::string password = escaping(7 + 255 + 5 + 10 + 6, 256);
    const std::string database = escaping(7 + 255 + 5 + 10 + 6 + 256 + 11, 18);
    std::vector<char> out(HLXXA_OPEN_STRING_SIZE + 64, '\x7F');
    ASSERT_EQ(hlx::xa::composeOpenString(fields(system, user, password, database), out.data()), HLXXA_OK);
    const size_t length = std::strlen(out.data());
    // The fields have 255 + 10 + 256 + 18 = 539 characters, or 1,078 when doubled. A length above
    // 1,000 shows that nearly all were escaped, so the bound below is tested near its worst case.
    EXPECT_GT(length, 1000u);
    EXPECT_LE(length + 1, static_cast<size_t>(HLXXA_OPEN_STRING_SIZE));
    EXPECT_EQ(out[HLXXA_OPEN_STRING_SIZE], '\x7F');
    OpenFields back;
    ASSERT_EQ(hlx::xa::parseOpenString(out.data(), &back), HLXXA_OK);
    EXPECT_EQ(back.password, password);
    EXPECT_EQ(back.database, database);
}

TEST_F(XaOpenString, APlainFormBeyondItsBufferIsRefused) {
    // "SYSTEM=H;" is 9 characters, so the filler brings the text to exactly 2,277. The filler
    // matches no field and only ends the scan; the length alone decides between the two results.
    const std::string fits = "SYSTEM=H;" + std::string(2277 - 9, 'x');
    const std::string longer = fits + "x";
    OpenFields f;
    EXPECT_EQ(hlx::xa::parseOpenString(fits.c_str(), &f), HLXXA_OK);
    EXPECT_EQ(hlx::xa::parseOpenString(longer.c_str(), &f), HLXXA_INVAL);
    // Escaped: 2,278 plain bytes written as ESC ESC pairs, and 2,277 of them.
    const std::string escapedLonger(2 * 2278, '\x1B');
    const std::string escapedFits(2 * 2277, '\x1B');
    EXPECT_EQ(hlx::xa::parseOpenString(escapedLonger.c_str(), &f), HLXXA_INVAL);
    EXPECT_EQ(hlx::xa::parseOpenString(escapedFits.c_str(), &f), HLXXA_OK);
    EXPECT_EQ(hlx::xa::parseOpenString(nullptr, &f), HLXXA_INVAL);
}

}  // namespace
