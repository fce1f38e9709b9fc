// Both password-substitute forms against the values of password_substitute_reference.py (OpenSSL's
// DES, hashlib's SHA-1, Python's codecs, the steps composed there), and the rules that the reference
// does not show by itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "security/password_substitute.h"
#include "security/password_substitute_sha.h"
#include "support/code_page_scope.h"
#include "support/hex_bytes.h"
#include "support/shipped_tables.h"
#include "support/substitute_reference.h"
#include "support/test_root.h"

namespace {

using hlx::test::fromHex;
using hlx::test::toHex;

using Bytes = std::vector<uint8_t>;

// The reference's notation: "-" for no bytes.
std::string refHex(const uint8_t* data, size_t length) { return length == 0 ? "-" : toHex(data, length); }

// The reference stores texts as hex too, so code points outside ASCII reach the calls byte for
// byte. Callers take c_str() of the returned temporary, which lives until the whole call
// expression has finished.
std::string text(const std::string& hex) {
    Bytes b = fromHex(hex);
    return std::string(b.begin(), b.end());
}

// User IDs convert through the converter objects, whose 37 table is read from the install tree.
class PasswordSubstitutes : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        hlx::test::installShippedTables();
    }
    // The first number is the ANSI code page in which the narrow texts are read. As a member it is
    // in force before SetUp runs, and a test that needs another page puts its own scope on top.
    hlx::test::CodePageScope codePages_{1252, 437};
};

TEST_F(PasswordSubstitutes, MatchTheIndependentReference) {
    const auto cases = hlx::test::substituteReferenceCases();
    // Without this an empty or cut-off reference would let the loop finish with nothing compared.
    ASSERT_GT(cases.size(), 100u);
    std::map<std::string, int> counts;
    for (const auto& f : cases) {
        // Field 0 picks the call; the inputs follow it and the expected results come last, so each
        // branch has its own column numbers.
        const std::string& kind = f[0];
        ++counts[kind];
        SCOPED_TRACE(kind + " " + f[1] + " " + f[2]);
        if (kind == "des-sub") {
            uint8_t sub[8], verify[8];
            Bytes seq = fromHex(f[3]);
            // The sequence goes in through a writable buffer, and the copy shows that the call
            // leaves the caller's bytes as they were.
            const Bytes seqBefore = seq;
            // A failed call ends the test here, because sub and verify have no initial value and
            // would be meaningless to compare.
            ASSERT_EQ(PasswordSubstitute::getSubstitutedPwd(text(f[1]).c_str(), text(f[2]).c_str(), seq.data(),
                                                            fromHex(f[4]).data(), fromHex(f[5]).data(), sub, verify),
                      0u);
            EXPECT_EQ(refHex(sub, 8), f[6]);
            EXPECT_EQ(refHex(verify, 8), f[7]);
            EXPECT_EQ(seq, seqBefore);
        } else if (kind == "des-prot") {
            uint8_t sub[8], oldP[16], newP[16], verify[8];
            // The lengths start away from zero, so a length that the call never wrote cannot pass
            // for a correct empty result.
            uint32_t oldLength = 99, newLength = 99;
            Bytes seq = fromHex(f[4]);
            const Bytes seqBefore = seq;
            ASSERT_EQ(PasswordSubstitute::getProtectedPwds(text(f[1]).c_str(), text(f[2]).c_str(), text(f[3]).c_str(),
                                                           seq.data(), fromHex(f[5]).data(), fromHex(f[6]).data(), sub,
                                                           oldP, oldLength, newP, newLength, verify),
                      0u);
            EXPECT_EQ(refHex(sub, 8), f[7]);
            EXPECT_EQ(refHex(oldP, oldLength), f[8]);
            EXPECT_EQ(refHex(newP, newLength), f[9]);
            EXPECT_EQ(refHex(verify, 8), f[10]);
            EXPECT_EQ(seq, seqBefore);
        } else if (kind == "sha-token") {
            uint8_t token[20];
            ASSERT_EQ(PasswordSubstituteSHA::getToken(text(f[1]).c_str(), text(f[2]).c_str(), token), 0u);
            EXPECT_EQ(refHex(token, 20), f[3]);
        } else if (kind == "sha-sub") {
            uint8_t sub[20], verify[20];
            Bytes seq = fromHex(f[3]);
            const Bytes seqBefore = seq;
            ASSERT_EQ(PasswordSubstituteSHA::getSubstitutedPwdEx(text(f[1]).c_str(), text(f[2]).c_str(), seq.data(),
                                                                 fromHex(f[4]).data(), fromHex(f[5]).data(), sub,
                                                                 verify),
                      0u);
            EXPECT_EQ(refHex(sub, 20), f[6]);
            EXPECT_EQ(refHex(verify, 20), f[7]);
            EXPECT_EQ(seq, seqBefore);
        } else if (kind == "sha-gensub") {
            uint8_t sub[20];
            // Here the second argument is a byte field, not password text as in
            // getSubstitutedPwdEx, so this case starts after the password has been converted.
            ASSERT_EQ(PasswordSubstituteSHA::generateSubstitutedPwd(text(f[1]).c_str(), fromHex(f[2]).data(),
                                                                    fromHex(f[3]).data(), fromHex(f[4]).data(),
                                                                    fromHex(f[5]).data(), sub),
                      0u);
            EXPECT_EQ(refHex(sub, 20), f[6]);
        } else if (kind == "sha-prot" || kind == "sha-genprot") {
            const bool given = kind == "sha-genprot";
            // The two kinds share one layout behind this index. For sha-prot it is 4, so the
            // return code is f[7] and the substitute f[8]; for sha-genprot two tokens come first,
            // which moves them to f[9] and f[10].
            const size_t at = given ? 6 : 4;  // sequence
            uint8_t sub[20] = {}, oldP[260] = {}, newP[260] = {}, verify[20] = {};
            uint32_t oldProt = 99, oldLength = 99, newProt = 99, newLength = 99;
            Bytes seq = fromHex(f[at]);
            const Bytes seqBefore = seq;
            Bytes oldToken = fromHex(f[4]), newToken = fromHex(f[5]);
            // Resizing gives the call a full 20 bytes per token even when the field decodes to
            // fewer, with zeros behind. In a sha-prot row fields 4 and 5 are other inputs, and
            // these two buffers are not passed on.
            oldToken.resize(20);
            newToken.resize(20);
            const uint32_t rc =
                given ? PasswordSubstituteSHA::generateProtectedPwds(
                            text(f[1]).c_str(), text(f[2]).c_str(), text(f[3]).c_str(), oldToken.data(),
                            newToken.data(), seq.data(), fromHex(f[at + 1]).data(), fromHex(f[at + 2]).data(), sub,
                            oldP, oldProt, oldLength, newP, newProt, newLength)
                      : PasswordSubstituteSHA::getProtectedPwdsEx(
                            text(f[1]).c_str(), text(f[2]).c_str(), text(f[3]).c_str(), seq.data(),
                            fromHex(f[at + 1]).data(), fromHex(f[at + 2]).data(), sub, oldP, oldProt, oldLength,
                            newP, newProt, newLength, verify);
            // The code is compared with the reference instead of with 0, since refusals are among
            // the expected outcomes of these rows.
            EXPECT_EQ(std::to_string(rc), f[at + 3]);
            EXPECT_EQ(seq, seqBefore);
            if (rc != 0) {
                // All four lengths must be cleared on failure; left at their starting values they
                // would add up to 396. The output columns are then skipped.
                EXPECT_EQ(oldProt + oldLength + newProt + newLength, 0u);
                continue;
            }
            EXPECT_EQ(refHex(sub, 20), f[at + 4]);
            // Two numbers describe each password: oldProt is how many protected bytes to read from
            // the buffer, while oldLength is a separate value that the reference lists in decimal.
            EXPECT_EQ(refHex(oldP, oldProt), f[at + 5]);
            EXPECT_EQ(std::to_string(oldLength), f[at + 6]);
            EXPECT_EQ(refHex(newP, newProt), f[at + 7]);
            EXPECT_EQ(std::to_string(newLength), f[at + 8]);
            // generateProtectedPwds has no verify parameter, so only the sha-prot rows are read as
            // far as f[13].
            if (!given) {
                EXPECT_EQ(refHex(verify, 20), f[at + 9]);
            }
        } else {
            ADD_FAILURE() << "unknown case " << kind;
        }
    }
    // The loop checks just the rows it is given, so a kind that vanished from the reference would
    // go unnoticed without this count. Looking up an unseen kind in the map yields 0.
    for (const char* kind : {"des-sub", "des-prot", "sha-token", "sha-sub", "sha-gensub", "sha-prot", "sha-genprot"}) {
        EXPECT_GT(counts[kind], 0) << kind;
    }
}

const uint8_t kSeq1[8] = {0, 0, 0, 0, 0, 0, 0, 1};
const uint8_t kClient[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t kServer[8] = {9, 10, 11, 12, 13, 14, 15, 16};

// Sequence and seeds are fixed, so two results can differ only through the user ID or the
// password. Both outputs are joined into one string, and one comparison covers them both.
std::string desSubstitute(const char* user, const char* password) {
    uint8_t sub[8], verify[8];
    PasswordSubstitute::getSubstitutedPwd(user, password, kSeq1, kClient, kServer, sub, verify);
    return refHex(sub, 8) + refHex(verify, 8);
}

std::string shaToken(const char* user, const char* password) {
    uint8_t token[20];
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns a string.
    EXPECT_EQ(PasswordSubstituteSHA::getToken(user, password, token), 0u);
    return refHex(token, 20);
}

TEST_F(PasswordSubstitutes, TextRulesOfBothForms) {
    // DES: letters are upper-cased by the table; national characters share the code point of "#".
    EXPECT_EQ(desSubstitute("joe", "secret"), desSubstitute("JOE", "SECRET"));
    // The literal is split because a hex escape takes every hex digit that follows; unsplit, the E
    // would become part of the escape.
    EXPECT_EQ(desSubstitute("J\xA3" "E", "X"), desSubstitute("J#E", "X"));
    EXPECT_NE(desSubstitute("JOE", "SECRET1"), desSubstitute("JOE", "SECRET"));
    // Only the first ten characters count; a blank ends a text.
    EXPECT_EQ(desSubstitute("JOE", "ABCDEFGHIJK"), desSubstitute("JOE", "ABCDEFGHIJ"));

    // SHA-1: trailing blanks (also ideographic ones, in a double-byte page) do not count; leading do.
    EXPECT_EQ(shaToken("JOE", "pass"), shaToken("JOE", "pass  "));
    EXPECT_NE(shaToken("JOE", "pass"), shaToken("JOE", "  pass"));
    // Case counts in the SHA-1 password, while the next line shows that it does not in the user
    // ID.
    EXPECT_NE(shaToken("JOE", "pass"), shaToken("JOE", "PASS"));
    EXPECT_EQ(shaToken("joe", "pass"), shaToken("JOE", "pass"));
    // This scope lasts to the end of the test. Page 932 is double-byte, which both the ideographic
    // blank and the lone lead byte below depend on.
    hlx::test::CodePageScope japanese(932, 932);
    EXPECT_EQ(shaToken("JOE", "pass"), shaToken("JOE", "pass\x81\x40"));  // U+3000
    // The password converts as the converter converts the ANSI code page: a lead byte without its
    // trail byte is read as the Windows call reads it, not refused.
    uint8_t token[20];
    EXPECT_EQ(PasswordSubstituteSHA::getToken("JOE", "pass\x82", token), 0u);
    // The tokens must differ, which shows that the lone lead byte is not simply dropped from the
    // password.
    EXPECT_NE(refHex(token, 20), shaToken("JOE", "pass"));
    {
        // An ANSI code page without a conversion to 13488 fails, with every length 0.
        hlx::test::CodePageScope unknown(65000, 65000);
        EXPECT_EQ(PasswordSubstituteSHA::getToken("JOE", "pass", token), 8007u);
        uint8_t sub[20], oldP[260], newP[260], verify[20];
        uint32_t a = 9, b = 9, c = 9, d = 9;
        EXPECT_EQ(PasswordSubstituteSHA::getProtectedPwdsEx("JOE", "old", "new", kSeq1, kClient, kServer, sub, oldP,
                                                            a, b, newP, c, d, verify),
                  8007u);
        EXPECT_EQ(a + b + c + d, 0u);
    }

    // The user ID enters the digest as 20 bytes of UCS-2 filled with blanks.
    const PasswordSubstituteSHA converter;
    uint8_t user[20];
    ASSERT_EQ(converter.convertUserID("abc", user), 0u);
    // Three letters give 6 bytes, and seven blanks of 2 bytes fill the remaining 14. The letters
    // are also upper-cased: 0041 is "A", not "a".
    EXPECT_EQ(refHex(user, 20), "004100420043" + std::string("0020002000200020002000200020"));
}

TEST_F(PasswordSubstitutes, StepsOnBytes) {
    // Big-endian addition with the carry through every byte, wrapping at 2^64.
    struct Row {
        const char* a;
        const char* b;
        const char* sum;
    };
    // The first row carries across one byte, ff + 01 = 0100. The second carries through all eight
    // and loses the top carry, leaving 1. The third has no carry at all, as in 08 + f0 = f8.
    const Row rows[] = {{"00000000000000ff", "0000000000000001", "0000000000000100"},
                        {"ffffffffffffffff", "0000000000000002", "0000000000000001"},
                        {"0102030405060708", "f0f0f0f0f0f0f0f0", "f1f2f3f4f5f6f7f8"}};
    for (const Row& row : rows) {
        uint8_t sum[8];
        PasswordSubstitute::addBytes(fromHex(row.a).data(), fromHex(row.b).data(), sum);
        EXPECT_EQ(refHex(sum, 8), row.sum);
    }
    uint8_t value[8] = {0x80, 0x01, 0xFF, 0, 0, 0, 0, 0x81};
    PasswordSubstitute::shiftLeft1(value);
    // Each byte takes the top bit of its right neighbour: 01 becomes 02, plus 1 from FF, giving
    // 03. The top bit of the first byte is lost and does not come round to the end, so the last
    // byte is 02, not 03.
    EXPECT_EQ(refHex(value, 8), "0003fe0000000102");

    // Trailing UCS-2 blanks, ideographic blanks and zero units go; a single byte stays.
    const uint8_t units[] = {0x00, 0x41, 0x30, 0x00, 0x00, 0x20, 0x00, 0x00};
    // The result is a length in bytes: of the four units only 0041 remains, hence 2. With nothing
    // but a blank and a zero unit, the next call gives 0.
    EXPECT_EQ(PasswordSubstituteSHA::trimTrailingBlanks(units, 8), 2u);
    EXPECT_EQ(PasswordSubstituteSHA::trimTrailingBlanks(units + 4, 4), 0u);
    EXPECT_EQ(PasswordSubstituteSHA::trimTrailingBlanks(units + 4, 1), 1u);
}

}  // namespace
