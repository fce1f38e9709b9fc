// The scrambling transform, its process keys and the NUL escapes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/password_scrambler.h"
#include "security/nul_escape.h"
#include "support/hex_bytes.h"
#include "support/test_root.h"

namespace {

using hlx::test::fromHex;
using hlx::test::toHex;

using Bytes = std::vector<uint8_t>;

const uint8_t kKey1[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
// The large bytes make the addition pass 255, so the vectors below also cover the wrap: F1 + 80 is
// 171, cut to 71, and 71 ^ 22 = 53, the second byte of the result.
const uint8_t kKey2[8] = {0x01, 0x80, 0xFF, 0x10, 0x20, 0x30, 0x40, 0x50};

TEST(PasswordScrambler, MatchesAnIndependentlyComputedVector) {
    // Computed with Python: ((s + key2[i % 8]) & 255) ^ key1[i % 7] over F0..FF 00..03.
    Bytes source;
    // The counter is an int because a uint8_t would wrap from FF to 00 and the loop would not end.
    // The 20 bytes run past both key periods, 7 and 8.
    for (int b = 0xF0; b <= 0xFF; ++b) source.push_back(static_cast<uint8_t>(b));
    for (int b = 0; b < 4; ++b) source.push_back(static_cast<uint8_t>(b));
    Bytes target(source.size());
    EXPECT_EQ(PasswordScrambler::scramble(kKey1, kKey2, source.data(), target.data(), source.size()), target.data());
    EXPECT_EQ(target, fromHex("e053c24741434156db4abd5e7a5a2f6d32c55475"));
    Bytes back(source.size());
    EXPECT_EQ(PasswordScrambler::unscramble(kKey1, kKey2, target.data(), back.data(), target.size()), back.data());
    EXPECT_EQ(back, source);
}

TEST(PasswordScrambler, UnscrambleUndoesScrambleForEveryLengthInPlaceAndApart) {
    // The lengths lie around the key periods 7 and 8 and at 56, where both start over together. At
    // length 0 the source pointer may be null.
    for (uint32_t length : {0u, 1u, 6u, 7u, 8u, 9u, 56u, 258u, 266u, 514u}) {
        Bytes source(length);
        for (uint32_t i = 0; i < length; ++i) source[i] = static_cast<uint8_t>(i * 37 + 11);
        // One byte more than needed, filled with EE, shows a write past the end.
        Bytes apart(length + 1, 0xEE);
        PasswordScrambler::scramble(kKey1, kKey2, source.data(), apart.data(), length);
        EXPECT_EQ(apart[length], 0xEE) << "wrote past the length " << length;
        Bytes inPlace = source;
        // Source and target may be the same memory, because a result byte depends only on the
        // source byte at its own index.
        PasswordScrambler::scramble(kKey1, kKey2, inPlace.data(), inPlace.data(), length);
        EXPECT_TRUE(std::equal(inPlace.begin(), inPlace.end(), apart.begin())) << length;
        PasswordScrambler::unscramble(kKey1, kKey2, inPlace.data(), inPlace.data(), length);
        EXPECT_EQ(inPlace, source) << length;
        Bytes back(length);
        PasswordScrambler::unscramble(kKey1, kKey2, apart.data(), back.data(), length);
        EXPECT_EQ(back, source) << length;
    }
}

TEST(PasswordScrambler, EighthByteOfKey1TakesNoPartAndZerosGiveTheKeys) {
    uint8_t other1[8];
    std::memcpy(other1, kKey1, 8);
    // The index into key1 is i % 7, so byte 7 is never reached and changing it must not change the
    // result.
    other1[7] ^= 0xFF;
    uint8_t zeros[16] = {};
    uint8_t a[16], b[16];
    PasswordScrambler::scramble(kKey1, kKey2, zeros, a, 16);
    PasswordScrambler::scramble(other1, kKey2, zeros, b, 16);
    EXPECT_EQ(std::memcmp(a, b, 16), 0);
    // With a source byte of zero the addition leaves key2's byte, so the result is the XOR of the
    // two keys.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a[i], kKey2[i % 8] ^ kKey1[i % 7]) << i;
}

TEST(ScramblerKeys, DerivationMatchesHmacSha256) {
    // Computed with Python's hmac: HMAC-SHA-256(identity, "Velmora hlxcore PasswordScrambler keys 1").
    struct Row {
        std::string identity;
        const char* key1;
        const char* key2;
    };
    // The third identity has 64 characters, the block size of SHA-256 and so the longest key HMAC
    // uses without hashing it first.
    const Row rows[] = {
        {"0123456789abcdef0123456789abcdef", "8ffc189c04dc9cf2", "8b22f8ead6aac11e"},
        {"", "6264044526344f2d", "8664651afe41207e"},
        {std::string(64, 'x'), "4378e1f2e3f27c15", "8e5d90fd6a2a7e30"},
    };
    for (const Row& row : rows) {
        uint8_t key1[8], key2[8];
        hlx::security::deriveScramblerKeys(row.identity, key1, key2);
        EXPECT_EQ(toHex(key1, 8), row.key1) << row.identity;
        EXPECT_EQ(toHex(key2, 8), row.key2) << row.identity;
    }
}

// Keys are looked at through helper processes, so that each reading begins in a process that has
// not built them yet.
class ProcessKeys : public hlx::test::TestRoot {};

TEST_F(ProcessKeys, EveryProcessOfTheMachineBuildsTheSameKeysFromItsSecret) {
    // Several processes start at once on a machine without a secret yet: one makes it, all share it.
    std::vector<int> pids;
    // All six are started before the first is waited for, so that they can meet while the secret
    // is still being made.
    for (int i = 0; i < 6; ++i) pids.push_back(hlx::test::startHelper("scrambler_keys", {path("keys-" + std::to_string(i))}));
    // A set keeps equal lines once, so a size of 1 means that the processes agreed.
    std::set<std::string> seen;
    for (size_t i = 0; i < pids.size(); ++i) {
        ASSERT_GT(pids[i], 0);
        ASSERT_EQ(hlx::test::waitHelper(pids[i]), 0);
        std::ifstream in(path("keys-" + std::to_string(i)));
        std::string line;
        std::getline(in, line);
        seen.insert(line);
    }
    ASSERT_EQ(seen.size(), 1u);

    std::string secretPath = path("machine/scrambler-secret");
    struct stat st {};
    ASSERT_EQ(lstat(secretPath.c_str(), &st), 0);
    // The mask keeps the special bits as well as the permissions, and lstat does not follow a link
    // put in the file's place.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::ifstream in(secretPath);
    std::string secret;
    std::getline(in, secret);
    ASSERT_EQ(secret.size(), 64u);
    uint8_t key1[8], key2[8];
    hlx::security::deriveScramblerKeys(secret, key1, key2);
    // The derivation is repeated here from the stored secret, which ties the helpers' keys to that
    // file. The last word tells where the keys came from: machine here, process when there is no
    // identity.
    EXPECT_EQ(*seen.begin(), toHex(key1, 8) + " " + toHex(key2, 8) + " machine");
}

TEST_F(ProcessKeys, ThreadsThatAskAtOnceOnFirstUseAllGetTheSameKeys) {
    // First use happens once in a process, so each try needs a new one; three tries give a race
    // more chances to show.
    for (int run = 0; run < 3; ++run) {
        std::string output;
        ASSERT_EQ(hlx::test::runHelper("scrambler_keys", {"threads"}, &output), 0);
        EXPECT_EQ(output, "same\n");
    }
}

TEST_F(ProcessKeys, AMachineWithoutAReadableIdentityGivesKeysOfOneProcessOnly) {
    // A machine data directory that others may write is refused: no identity, random keys per process.
    ASSERT_EQ(mkdir(path("machine").c_str(), 0777), 0);
    // mkdir applies the umask, which would turn 0777 into 0755 under the common 022, so the mode
    // is set again.
    ASSERT_EQ(chmod(path("machine").c_str(), 0777), 0);
    std::string a, b;
    ASSERT_EQ(hlx::test::runHelper("scrambler_keys", {"-"}, &a), 0);
    ASSERT_EQ(hlx::test::runHelper("scrambler_keys", {"-"}, &b), 0);
    EXPECT_NE(a.find(" process"), std::string::npos) << a;
    EXPECT_NE(a, b);
    struct stat st {};
    // The refused directory must not be given a secret either.
    EXPECT_NE(lstat(path("machine/scrambler-secret").c_str(), &st), 0);
}

TEST(NulEscapes, TableOfEscapesAndTheirReversal) {
    // 00 becomes 1B 2A and 1B becomes 1B 1B; other bytes, a plain 2A among them, stay as they are.
    struct Row {
        Bytes plain;
        Bytes escaped;  // without the terminator
    };
    const Row rows[] = {
        {{}, {}},
        {{0x41, 0x00, 0x1B, 0x42}, {0x41, 0x1B, 0x2A, 0x1B, 0x1B, 0x42}},
        {{0x00, 0x00}, {0x1B, 0x2A, 0x1B, 0x2A}},
        {{0x1B}, {0x1B, 0x1B}},
        {{0x2A, 0x1B, 0x2A}, {0x2A, 0x1B, 0x1B, 0x2A}},
        {{0xFF, 0x01}, {0xFF, 0x01}},
    };
    for (const Row& row : rows) {
        // In the worst case every byte doubles, and a terminator follows: two zeros give four
        // bytes and one more. The last byte of the buffer is a guard that must stay EE.
        Bytes target(2 * row.plain.size() + 2, 0xEE);
        uint32_t n = escapeNulBytes(row.plain.data(), row.plain.size(), target.data());
        ASSERT_EQ(n, row.escaped.size());
        EXPECT_TRUE(std::equal(row.escaped.begin(), row.escaped.end(), target.begin()));
        EXPECT_EQ(target[n], 0);
        EXPECT_EQ(target[2 * row.plain.size() + 1], 0xEE) << "wrote past twice the length plus one";

        Bytes back(row.escaped.size() + 2, 0xEE);
        // Takes no length and reads up to the terminator, which is why the escaped text must hold
        // no other zero. The returned count leaves the terminator out.
        uint32_t m = unescapeNulBytes(target.data(), back.data());
        ASSERT_EQ(m, row.plain.size());
        EXPECT_EQ(unescapedNulBytesLength(target.data()), m);
        EXPECT_TRUE(std::equal(row.plain.begin(), row.plain.end(), back.begin()));
        EXPECT_EQ(back[m], 0);
    }
}

TEST(NulEscapes, UnescapeStopsAtTheTerminatorAfterALoneEscape) {
    // 41 1B 00 | 42: the terminator ends the text; the lone ESC is dropped and nothing behind is read.
    const uint8_t source[] = {0x41, 0x1B, 0x00, 0x42, 0x00};
    uint8_t target[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(unescapedNulBytesLength(source), 1u);
    EXPECT_EQ(unescapeNulBytes(source, target), 1u);
    EXPECT_EQ(target[0], 0x41);
    EXPECT_EQ(target[1], 0x00);
    // Only the letter and the terminator were written.
    EXPECT_EQ(target[2], 0xEE);
}

TEST(NulEscapes, ScrambledPasswordSurvivesTheTextForm) {
    uint8_t plain[514] = {};
    // Six characters of two bytes each; the rest of the 514 bytes stays zero and is scrambled too.
    std::memcpy(plain, "s\0e\0c\0r\0e\0t\0", 12);
    uint8_t scrambled[514];
    PasswordScrambler::scramble(kKey1, kKey2, plain, scrambled, sizeof plain);
    std::vector<uint8_t> text(2 * sizeof plain + 1);
    uint32_t n = escapeNulBytes(scrambled, sizeof scrambled, text.data());
    // strlen stops at the first zero, so an equal count shows that none was left inside the text.
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(text.data())), n);
    // One byte more than the password, for the terminator that unescaping writes.
    uint8_t back[515];
    ASSERT_EQ(unescapeNulBytes(text.data(), back), sizeof plain);
    PasswordScrambler::unscramble(kKey1, kKey2, back, back, sizeof plain);
    EXPECT_EQ(std::memcmp(back, plain, sizeof plain), 0);
}

}  // namespace
