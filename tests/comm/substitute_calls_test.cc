// The password-substitute, token and Kerberos calls on a system object's user ID and password: the
// substitutes against the independent reference, the calls' own checks, profile tokens through a
// stand-in flow, and a ticket from a real KDC.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "comm/security_flows.h"
#include "hlx/hlxco.h"
#include "support/code_page_scope.h"
#include "support/hex_bytes.h"
#include "support/kerberos_realm.h"
#include "support/shipped_tables.h"
#include "support/substitute_reference.h"
#include "support/test_root.h"

namespace {

using hlx::test::fromHex;
using hlx::test::toHex;
using Bytes = std::vector<uint8_t>;

// The reference cases carry a sequence number in f[3] as 16 hex digits. The calls under test take
// no sequence argument, so where a kind has that field only its cases with number one can be
// compared.
constexpr char kSequenceOne[] = "0000000000000001";

// Turns a reference field into text: "414243" becomes "ABC". The reference writes an empty field
// as "-", which is not hex and so must be caught before fromHex.
std::string text(const std::string& hex) {
    if (hex == "-") return std::string();
    Bytes b = fromHex(hex);
    return std::string(b.begin(), b.end());
}

// The inverse of text() for an empty value: zero bytes give "-", so a protected password without
// bytes compares equal to the reference's mark.
std::string refHex(const uint8_t* data, size_t length) { return length == 0 ? "-" : toHex(data, length); }

// Each test gets a fresh system object, and credentials() loads it with one user ID and password
// at a time. The calls take only the handle, so whatever was loaded last is what they compute
// from.
class SubstituteCalls : public hlx::test::TestRoot {
  protected:
    void SetUp() override {
        TestRoot::SetUp();
        hlx::test::installShippedTables();
        // A failure here skips the test body, but TearDown still runs. It then passes the initial
        // 0 of system_ and not an undefined handle.
        ASSERT_EQ(hlxCO_CreateSystem("SUBST", &system_), 0u);
    }
    void TearDown() override {
        // The object goes before the root it was made under, the reverse of SetUp.
        hlxCO_DeleteSystem(system_);
        TestRoot::TearDown();
    }
    // The object's user ID and password; false when the object refuses them (the reference's
    // cases go beyond what a system object holds).
    bool credentials(const std::string& user, const std::string& password) {
        // A refused case is skipped by the caller and does not fail. The user ID must have 1 to 10
        // bytes and the password at least one.
        if (user.empty() || user.size() > 10 || password.empty()) return false;
        return hlxCO_SetUserIDEx(system_, user.c_str()) == 0 && hlxCO_SetPassword(system_, password.c_str()) == 0;
    }

    // As a member it is in force before SetUp and until after TearDown, so the object is created,
    // used and deleted under the same two code pages.
    hlx::test::CodePageScope codePages_{1252, 437};
    uint32_t system_ = 0;
};

// f[0] names the kind of case and with it the meaning of the other fields and the call to compare.
// Cases of other kinds or sequence numbers fall through without being counted.
TEST_F(SubstituteCalls, MatchTheIndependentReferenceWithSequenceOne) {
    const auto cases = hlx::test::substituteReferenceCases();
    // A list that was cut short or came back empty would let the loop pass without comparing much.
    ASSERT_GT(cases.size(), 100u);
    size_t checked = 0;
    for (const auto& f : cases) {
        const std::string& kind = f[0];
        SCOPED_TRACE(kind + " " + f[1] + " " + f[2]);
        // Fields of this kind: user, password, sequence, client seed, server seed, then the
        // expected substitute and verifier.
        if (kind == "des-sub" && f[3] == kSequenceOne) {
            if (!credentials(text(f[1]), text(f[2]))) continue;
            uint8_t sub[8], verify[8];
            // The vectors from fromHex are temporaries. They live until the call has returned, so
            // the pointers taken from them are valid for its whole length.
            ASSERT_EQ(hlxCO_GetSubstitutedPwd(system_, fromHex(f[4]).data(), fromHex(f[5]).data(), sub, verify), 0u);
            EXPECT_EQ(refHex(sub, 8), f[6]);
            EXPECT_EQ(refHex(verify, 8), f[7]);
            ++checked;
        } else if (kind == "sha-sub" && f[3] == kSequenceOne) {
            if (!credentials(text(f[1]), text(f[2]))) continue;
            uint8_t sub[20], verify[20];
            ASSERT_EQ(hlxCO_GetSubstitutedPwdEx(system_, fromHex(f[4]).data(), fromHex(f[5]).data(), sub, verify),
                      0u);
            EXPECT_EQ(refHex(sub, 20), f[6]);
            EXPECT_EQ(refHex(verify, 20), f[7]);
            ++checked;
        } else if (kind == "sha-token") {
            // A token depends on the user and password alone, so this kind has neither seeds nor a
            // sequence number and its result is already f[3].
            if (!credentials(text(f[1]), text(f[2]))) continue;
            uint8_t token[20];
            ASSERT_EQ(hlxCO_GetToken(system_, 2, token), 0u);
            EXPECT_EQ(refHex(token, 20), f[3]);
            ++checked;
        } else if (kind == "sha-gensub" && f[3] == kSequenceOne) {
            // The token comes from f[2] and the case has no password field. "any" only satisfies
            // credentials(), which refuses an empty password.
            if (!credentials(text(f[1]), "any")) continue;
            uint8_t sub[20];
            ASSERT_EQ(hlxCO_GenerateSubstitutedPwd(system_, fromHex(f[2]).data(), fromHex(f[4]).data(),
                                                   fromHex(f[5]).data(), sub),
                      0u);
            EXPECT_EQ(refHex(sub, 20), f[6]);
            ++checked;
        } else if (kind == "sha-prot" && f[7] == "0") {
            if (!credentials(text(f[1]), text(f[2]))) continue;
            uint8_t sub[20];
            hlxCO_ProtectedPwds pwds;
            // The fill makes a byte that the call zeroed differ from one it never touched.
            std::memset(&pwds, 0xEE, sizeof pwds);
            const std::string newPassword = text(f[3]);
            ASSERT_EQ(hlxCO_GetProtectedPwdsEx(system_, newPassword.c_str(), fromHex(f[5]).data(),
                                               fromHex(f[6]).data(), sub, &pwds),
                      0u);
            EXPECT_EQ(refHex(sub, 20), f[8]);
            // Two lengths are reported for each password: the protected bytes, and the password's
            // own bytes before protection. They differ, as 40 and 22 do for 11 characters in a
            // later test, so each is compared with its own field.
            EXPECT_EQ(refHex(pwds.protectedOld, pwds.protectedOldLength), f[9]);
            EXPECT_EQ(std::to_string(pwds.oldLength), f[10]);
            EXPECT_EQ(refHex(pwds.protectedNew, pwds.protectedNewLength), f[11]);
            EXPECT_EQ(std::to_string(pwds.newLength), f[12]);
            // The record was zeroed first: nothing of the 0xEE fill is left past the bytes used.
            if (pwds.protectedOldLength < 260) EXPECT_EQ(pwds.protectedOld[pwds.protectedOldLength], 0u);
            ++checked;
        } else if (kind == "sha-genprot" && f[9] == "0") {
            const std::string old = text(f[2]), newPassword = text(f[3]);
            // credentials() lets longer passwords through, but this call refuses a current or new
            // password of more than 10 characters, with 8002 and 8257. Such cases are skipped here
            // and tested on their own below.
            if (old.size() > 10 || newPassword.size() > 10 || !credentials(text(f[1]), old)) continue;
            uint8_t sub[20];
            hlxCO_ProtectedPwds pwds;
            std::memset(&pwds, 0xEE, sizeof pwds);
            // Here the caller supplies the two tokens, f[4] and f[5], and the seeds follow in f[7]
            // and f[8]; f[6] is not passed.
            ASSERT_EQ(hlxCO_GenerateProtectedPwds(system_, newPassword.c_str(), fromHex(f[4]).data(),
                                                  fromHex(f[5]).data(), fromHex(f[7]).data(), fromHex(f[8]).data(),
                                                  sub, &pwds),
                      0u);
            EXPECT_EQ(refHex(sub, 20), f[10]);
            EXPECT_EQ(refHex(pwds.protectedOld, pwds.protectedOldLength), f[11]);
            EXPECT_EQ(refHex(pwds.protectedNew, pwds.protectedNewLength), f[13]);
            ++checked;
        }
    }
    // Skipped cases are not counted. Without this floor, an object that refused every credential
    // would still pass the test.
    EXPECT_GT(checked, 30u);
}

// The same seeds are used throughout, so a difference between two substitutes can come only from
// the case of the user ID or the password.
TEST_F(SubstituteCalls, TheUserIDIsUpperCasedAndTheDesPasswordToo) {
    const uint8_t client[8] = {1, 2, 3, 4, 5, 6, 7, 8}, server[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    uint8_t lower[8], upper[8], verify[8];
    ASSERT_TRUE(credentials("qsecofr", "password"));
    ASSERT_EQ(hlxCO_GetSubstitutedPwd(system_, client, server, lower, verify), 0u);
    ASSERT_TRUE(credentials("QSECOFR", "PASSWORD"));
    ASSERT_EQ(hlxCO_GetSubstitutedPwd(system_, client, server, upper, verify), 0u);
    EXPECT_EQ(toHex(lower, 8), toHex(upper, 8));
    // The SHA-1 form keeps the password's case.
    uint8_t shaLower[20], shaUpper[20], shaVerify[20];
    ASSERT_TRUE(credentials("qsecofr", "password"));
    ASSERT_EQ(hlxCO_GetSubstitutedPwdEx(system_, client, server, shaLower, shaVerify), 0u);
    // One thing changes at a time against shaLower: first only the user ID's case, which must give
    // the same result, then the password's case too, which must not.
    ASSERT_TRUE(credentials("QSECOFR", "password"));
    ASSERT_EQ(hlxCO_GetSubstitutedPwdEx(system_, client, server, shaUpper, shaVerify), 0u);
    EXPECT_EQ(toHex(shaLower, 20), toHex(shaUpper, 20));
    ASSERT_TRUE(credentials("QSECOFR", "PASSWORD"));
    ASSERT_EQ(hlxCO_GetSubstitutedPwdEx(system_, client, server, shaUpper, shaVerify), 0u);
    EXPECT_NE(toHex(shaLower, 20), toHex(shaUpper, 20));
}

TEST_F(SubstituteCalls, ArgumentsAndHandlesAreCheckedBeforeAnythingIsWritten) {
    // One character more than the change call allows. Storing it succeeds, so the refusal has to
    // come from the call itself.
    ASSERT_TRUE(credentials("USER", "01234567890"));  // 11 characters
    const uint8_t seed[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t token[20] = {};
    uint8_t out[20];
    hlxCO_ProtectedPwds pwds;
    // The lambdas capture nothing and so convert to one plain function pointer type. Each picks
    // the arguments it needs from the common list.
    struct Case {
        const char* name;
        uint32_t expected;
        uint32_t (*call)(uint32_t system, uint8_t* out, hlxCO_ProtectedPwds* pwds, const uint8_t* seed,
                         const uint8_t* token);
    } cases[] = {
        {"token type 1", 4011,
         [](uint32_t s, uint8_t* o, hlxCO_ProtectedPwds*, const uint8_t*, const uint8_t*) {
             return hlxCO_GetToken(s, 1, o);
         }},
        {"current password of 11", 8002,
         [](uint32_t s, uint8_t* o, hlxCO_ProtectedPwds* p, const uint8_t* seed, const uint8_t* t) {
             return hlxCO_GenerateProtectedPwds(s, "new", t, t, seed, seed, o, p);
         }},
        {"unknown handle", 4010,
         [](uint32_t s, uint8_t* o, hlxCO_ProtectedPwds*, const uint8_t* seed, const uint8_t*) {
             // One buffer can stand for both outputs because a refused call must write to neither.
             return hlxCO_GetSubstitutedPwdEx(s + 5555, seed, seed, o, o);
         }},
        {"unknown handle, DES", 4010,
         [](uint32_t s, uint8_t* o, hlxCO_ProtectedPwds*, const uint8_t* seed, const uint8_t*) {
             return hlxCO_GetSubstitutedPwd(s + 5555, seed, seed, o, o);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(out, 0xEE, sizeof out);
        std::memset(&pwds, 0xEE, sizeof pwds);
        EXPECT_EQ(c.call(system_, out, &pwds, seed, token), c.expected);
        EXPECT_EQ(out[0], 0xEE);
        // Four bytes of the 0xEE fill read as one number: the length field was not written.
        EXPECT_EQ(pwds.protectedOldLength, 0xEEEEEEEEu);
    }
    // A new password of 11 characters, after a current one of 10.
    ASSERT_TRUE(credentials("USER", "0123456789"));
    std::memset(&pwds, 0xEE, sizeof pwds);
    // The current password is now at the limit of 10 and passes its check, so the refusal is for
    // the new one and has its own code, 8257 where the current one gives 8002.
    EXPECT_EQ(hlxCO_GenerateProtectedPwds(system_, "01234567890", token, token, seed, seed, out, &pwds), 8257u);
    EXPECT_EQ(pwds.newLength, 0xEEEEEEEEu);
    // The SHA-1 form of the change takes both.
    ASSERT_TRUE(credentials("USER", "01234567890"));
    EXPECT_EQ(hlxCO_GetProtectedPwdsEx(system_, "01234567890", seed, seed, out, &pwds), 0u);
    // Each character counts as two bytes here, so 11 give 22, and the protected form of those 22
    // takes 40.
    EXPECT_EQ(pwds.oldLength, 22u);
    EXPECT_EQ(pwds.newLength, 22u);
    EXPECT_EQ(pwds.protectedNewLength, 40u);
}

// The call gets "abc" and the reference encodes "ABC", so a match shows both the upper-casing and
// the code page. The test needs python3 on the path and fails without it.
TEST_F(SubstituteCalls, UserIDToEbcdicMatchesCp037) {
    // The EBCDIC bytes of Python's cp037 codec for the upper-cased user ID.
    std::string reference;
    ASSERT_EQ(hlx::test::runProgram("/usr/bin/env", {"python3", "-c", "print('ABC'.encode('cp037').hex())"},
                                    &reference),
              0);
    // Cuts the line end that print adds. The search finds the last hex digit and the erase starts
    // one past it.
    reference.erase(reference.find_last_not_of("\r\n") + 1);
    uint8_t target[11];
    std::memset(target, 0xEE, sizeof target);
    ASSERT_EQ(hlxCO_UserIDToEBCDIC("abc", target, sizeof target, 1), 0u);
    EXPECT_EQ(toHex(target, 3), reference);
    // With the last argument 1 the ID is padded to 10 characters with 0x40, the EBCDIC space: 3
    // letters, 7 spaces and the terminator fill the 11 bytes. With 0 the terminator follows the
    // letters at once.
    EXPECT_EQ(toHex(target + 3, 8), "40404040404040" "00");
    std::memset(target, 0xEE, sizeof target);
    ASSERT_EQ(hlxCO_UserIDToEBCDIC("abc", target, sizeof target, 0), 0u);
    EXPECT_EQ(toHex(target, 4), reference + "00");
    // A text longer than the room: the terminator at the last byte.
    uint8_t small[4];
    // Four bytes hold three letters and the terminator, so "abcdef" is cut to the same bytes as
    // "abc". The cut is reported as success.
    ASSERT_EQ(hlxCO_UserIDToEBCDIC("abcdef", small, sizeof small, 0), 0u);
    EXPECT_EQ(toHex(small, 4), reference + "00");
    // No room for even the terminator.
    uint8_t none = 0xEE;
    EXPECT_EQ(hlxCO_UserIDToEBCDIC("abc", &none, 0, 1), 87u);
    EXPECT_EQ(none, 0xEE);
}

// Records what the profile-token flow was asked.
struct AskedToken {
    // The flow is installed as a plain function pointer and has no object to write to, so it
    // leaves its record in statics. They outlast a case, and the test resets the call count before
    // each one.
    static inline uint8_t type = 0;
    static inline uint32_t timeout = 0;
    static inline int calls = 0;
    static uint32_t flow(PiSySec&, uint8_t t, uint32_t seconds, const uint8_t*, uint8_t* token) {
        type = t;
        timeout = seconds;
        ++calls;
        // Fills all 32 bytes, so the test can look at the last one to see that the caller's buffer
        // was reached.
        std::memset(token, 0x5A, 32);
        return 0;
    }
};

TEST_F(SubstituteCalls, ProfileTokensClampTheTimeOutAndRefuseOtherTypes) {
    // Only the profile-token entry is set and the others stay null. The table is a local, so the
    // previous one has to be put back before the test returns; the checks in between are EXPECTs,
    // which do not leave early.
    hlx::comm::SecurityFlows flows{};
    flows.generateProfileToken = &AskedToken::flow;
    const hlx::comm::SecurityFlows* previous = hlx::comm::setSecurityFlows(&flows);
    // Types 1 to 3 reach the flow as the EBCDIC digits 0xF1 to 0xF3. The time-out is held to 1
    // through 3600 seconds: 0 becomes 1 and 7200 becomes 3600. Types 0 and 4 are refused with 87.
    struct Case {
        uint32_t type, timeout;
        uint32_t expected;
        uint8_t askedType;
        uint32_t askedTimeout;
    } cases[] = {
        {1, 0, 0, 0xF1, 1}, {2, 7200, 0, 0xF2, 3600}, {3, 3600, 0, 0xF3, 3600}, {3, 1, 0, 0xF3, 1},
        {4, 60, 87, 0, 0},  {0, 60, 87, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 100000 + c.timeout);
        AskedToken::calls = 0;
        uint8_t token[32] = {};
        EXPECT_EQ(hlxCO_GetProfileToken(system_, c.type, c.timeout, nullptr, token), c.expected);
        // A refused type must not reach the flow at all, and an accepted one reaches it exactly
        // once.
        EXPECT_EQ(AskedToken::calls, c.expected == 0 ? 1 : 0);
        if (c.expected != 0) continue;
        EXPECT_EQ(AskedToken::type, c.askedType);
        EXPECT_EQ(AskedToken::timeout, c.askedTimeout);
        EXPECT_EQ(token[31], 0x5A);
    }
    EXPECT_EQ(hlxCO_GetProfileToken(system_, 1, 60, nullptr, nullptr), 4014u);
    // Both the handle and the pointer are wrong here and 4014 wins, so the pointer is checked
    // first. With a buffer the same handle gives 4010.
    EXPECT_EQ(hlxCO_GetProfileToken(system_ + 5555, 1, 60, nullptr, nullptr), 4014u);
    uint8_t token[32];
    EXPECT_EQ(hlxCO_GetProfileToken(system_ + 5555, 1, 60, nullptr, token), 4010u);
    hlx::comm::setSecurityFlows(previous);
}

TEST_F(SubstituteCalls, AKerberosTicketIsForTheHostOfTheReverseLookup) {
    const std::string missing = hlx::test::KerberosRealm::missingTools();
    if (!missing.empty()) GTEST_SKIP() << "the Kerberos KDC programs are not installed: " << missing;
    hlx::test::KerberosRealm realm;
    std::string why;
    ASSERT_TRUE(realm.start(&why)) << why;
    ASSERT_TRUE(realm.addWithKeytab("alice", realm.path("user.keytab"), &why)) << why;
    ASSERT_TRUE(realm.addWithKeytab("krbsvrtarvos/localhost", realm.path("service.keytab"), &why)) << why;
    ASSERT_TRUE(realm.kinit("alice", realm.path("user.keytab"), &why)) << why;
    uint32_t h = 0;
    ASSERT_EQ(hlxCO_CreateSystem("127.0.0.1", &h), 0u);
    EXPECT_EQ(hlxCO_IsKerberosAvailable(), 1u);
    std::vector<uint8_t> ticket(65536, 0xEE);
    // The length is the room on the way in and the bytes written on the way out. The buffer's fill
    // then shows that nothing was written past the reported end.
    uint32_t length = static_cast<uint32_t>(ticket.size());
    EXPECT_EQ(hlxCO_GetKerberosTicket(h, nullptr, &length), 4014u);
    EXPECT_EQ(hlxCO_GetKerberosTicket(h, ticket.data(), nullptr), 4014u);
    EXPECT_EQ(hlxCO_GetKerberosTicket(h + 5555, ticket.data(), &length), 4010u);
    ASSERT_EQ(hlxCO_GetKerberosTicket(h, ticket.data(), &length), 0u);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, ticket.size());
    EXPECT_EQ(ticket[0], 0x60);  // the GSSAPI initial-context token
    EXPECT_EQ(ticket[length], 0xEE);
    // The realm knows no service of another host: the ticket was asked for localhost's principal.
    ASSERT_EQ(hlxCO_SetIPAddress(h, "127.0.0.2"), 0u);
    // The successful call left the ticket's size here. The full room is given again so that the
    // failure cannot come from a short buffer.
    length = static_cast<uint32_t>(ticket.size());
    EXPECT_NE(hlxCO_GetKerberosTicket(h, ticket.data(), &length), 0u);
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
}

}  // namespace
