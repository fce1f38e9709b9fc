// The security object's fields, setters, getters and named mutex: the rules of each setter as one
// table (refusals with their codes, what changes, the trace lines), the password held scrambled,
// the narrow password that does not fit, and the mutex within a process and across processes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "os/named_objects.h"
#include "os/wait.h"
#include "platform/trace_capture.h"
#include "security/pi_sy_sec.h"
#include "support/code_page_scope.h"
#include "support/test_root.h"
#include "transport/pi_co_system_attrs.h"

namespace {

using hlx::test::TraceCapture;

class SecurityObject : public hlx::test::TestRoot {
  protected:
    // Each call reads the capture again, so lines traced since the last call are included. Line
    // ends are cut off to keep the failure messages on one line.
    std::vector<std::string> traced() const {
        std::vector<std::string> lines = capture_.of("Security");
        for (std::string& line : lines) {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        }
        return lines;
    }
    // The text may stand anywhere in the line. Most callers therefore start with ": sec::" and
    // leave out the object's label in front of it.
    bool tracedLine(const std::string& text) const {
        for (const std::string& line : traced()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    // Lines pile up during a test, so proving that a call traced nothing takes a count before and
    // after it, not a search.
    size_t lineCount(const std::string& text) const {
        size_t n = 0;
        for (const std::string& line : traced()) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    hlx::test::CodePageScope codePages_{1252, 437};
    TraceCapture capture_;
};

TEST_F(SecurityObject, SettersFollowTheirRules) {
    // act returns the code of its last call, so it can first bring the object into some state.
    // check may be null where the return code says enough.
    struct Case {
        const char* name;
        std::function<uint32_t(PiSySec&)> act;
        uint32_t rc;
        std::function<void(PiSySec&)> check;
        const char* traceLine;  // a line that must appear, or null
    };
    // These pairs sit on either side of each limit: 255 characters are the longest system name,
    // 256 the longest password and 260 the longest resource text. The lambdas capture them by
    // reference, so they must outlive the loop below.
    const std::string name255(255, 'S'), name256(256, 'S');
    const std::u16string password256(256, u'p'), password257(257, u'p');
    const std::string text260(260, 'r'), text261(261, 'r');
    const Case cases[] = {
        {"lower-case name held upper-cased", [](PiSySec& s) { return s.setSystemName("sysa"); }, 0,
         [](PiSySec& s) {
             // One narrow call fills both the narrow and the wide name and creates the mutex. The
             // trace line, in contrast, shows the name as it was passed, still in lower case.
             EXPECT_STREQ(s.getSystemName(), "SYSA");
             EXPECT_EQ(std::u16string(s.getSystemNameW()), u"SYSA");
             EXPECT_TRUE(s.hasMutex());
         },
         ": sec::setSystemName=sysa"},
        {"blank in the name", [](PiSySec& s) { return s.setSystemName("SYS A"); }, 8014, nullptr, nullptr},
        {"backslash in the name", [](PiSySec& s) { return s.setSystemNameW(u"SYS\\A"); }, 8014, nullptr, nullptr},
        {"empty name", [](PiSySec& s) { return s.setSystemName(""); }, 8014, nullptr, nullptr},
        {"null name", [](PiSySec& s) { return s.setSystemNameW(nullptr); }, 8014, nullptr, nullptr},
        {"256 characters", [&](PiSySec& s) { return s.setSystemName(name256.c_str()); }, 8014,
         [](PiSySec& s) { EXPECT_STREQ(s.getSystemName(), ""); }, nullptr},
        {"255 characters", [&](PiSySec& s) { return s.setSystemName(name255.c_str()); }, 0,
         [&](PiSySec& s) {
             EXPECT_EQ(std::string(s.getSystemName()), name255);
             EXPECT_EQ(std::u16string(s.getSystemNameW()).size(), 255u);
         },
         nullptr},
        {"user ID of 10", [](PiSySec& s) { return s.setUserID("abcdefghij"); }, 0,
         [](PiSySec& s) {
             // Ten characters and the terminator; getUserID is given no buffer size, so the caller
             // must provide this much.
             char id[11];
             EXPECT_EQ(s.getUserID(id), 0u);
             EXPECT_STREQ(id, "ABCDEFGHIJ");
         },
         ": sec::setUserID=Non-empty string"},
        {"user ID of 11", [](PiSySec& s) { s.setUserIDW(u"OLD"); return s.setUserIDW(u"abcdefghijk"); }, 8015,
         [](PiSySec& s) { EXPECT_EQ(std::u16string(s.userIDW()), u"OLD"); }, nullptr},
        {"empty user ID by the API", [](PiSySec& s) { s.setUserIDEx("X"); return s.setUserIDEx(""); }, 0,
         [](PiSySec& s) {
             // An empty ID resets the origin to 0 even through the API setter, whereas the next
             // case shows that a non-empty one sets it to 8.
             EXPECT_EQ(s.getUserIDOrigin(), 0u);
             EXPECT_EQ(std::u16string(s.userIDW()), u"");
         },
         ": sec::setUserID=Empty string"},
        {"user ID by the API", [](PiSySec& s) { return s.setUserIDExW(u"joe"); }, 0,
         [](PiSySec& s) { EXPECT_EQ(s.getUserIDOrigin(), 8u); }, ": sec::setUserIDExW"},
        {"empty password", [](PiSySec& s) { return s.setPassword(""); }, 0,
         [](PiSySec& s) {
             // An empty password still counts as set, and the getter succeeds with an empty text.
             // That differs from never having set one, which gives 8004 when the scrambled block
             // is asked for.
             EXPECT_EQ(s.isPasswordSet(), 1u);
             char16_t out[257];
             EXPECT_EQ(s.getPasswordW(out), 0u);
             EXPECT_EQ(std::u16string(out), u"");
         },
         ": sec::setPassword=Empty string"},
        {"password of 256", [&](PiSySec& s) { return s.setPasswordW(password256.c_str()); }, 0,
         [&](PiSySec& s) {
             char16_t out[257];
             EXPECT_EQ(s.getPasswordW(out), 0u);
             EXPECT_EQ(std::u16string(out), password256);
         },
         nullptr},
        {"password of 257", [&](PiSySec& s) { return s.setPasswordW(password257.c_str()); }, 8004,
         [](PiSySec& s) { EXPECT_EQ(s.isPasswordSet(), 0u); }, nullptr},
        {"scrambled password before any", [](PiSySec& s) {
             // 514 bytes are 257 units of two bytes, which is room for the longest password and
             // its terminator.
             uint8_t block[514];
             return s.getScrambledPassword(block);
         }, 8004, nullptr, nullptr},
        {"validate mode 2", [](PiSySec& s) { return s.setValidateMode(2); }, 87,
         [](PiSySec& s) { EXPECT_EQ(s.getValidateMode(), 0u); }, "rc=87 hlxCO_ValidateMode"},
        {"validate mode 101", [](PiSySec& s) { return s.setValidateMode(101); }, 0,
         [](PiSySec& s) { EXPECT_EQ(s.getValidateMode(), 101u); }, ": sec::setValidateMode=Never"},
        {"origin 5", [](PiSySec& s) { return s.setUserIDOrigin(5); }, 87, nullptr, "rc=87 hlxCO_UserIDOrigin"},
        {"origin 8", [](PiSySec& s) { return s.setUserIDOrigin(8); }, 0,
         [](PiSySec& s) { EXPECT_EQ(s.getUserIDOrigin(), 8u); }, ": sec::setUserIDOrigin=API"},
        {"prompt mode 7 without a desktop", [](PiSySec& s) { return s.setPromptMode(7); }, 87,
         [](PiSySec& s) { EXPECT_EQ(s.getPromptMode(), 2u); },
         ": sec::setPromptMode=Never (**FORCED** because no visible desktop!)"},
        {"default-user mode 9", [](PiSySec& s) {
             // Mode 4 goes in first to show what a refused mode leaves behind: the mode stays 4,
             // but the Kerberos mark of the signon client is cleared. A refusal is thus not free
             // of effects here.
             s.setDefaultUserMode(4);
             EXPECT_EQ(s.signonClient().isKerberos(), 1u);
             return s.setDefaultUserMode(9);
         }, 87,
         [](PiSySec& s) {
             EXPECT_EQ(s.getDefaultUserMode(), 4u);
             EXPECT_EQ(s.signonClient().isKerberos(), 0u);
         },
         "rc=87 hlxCO_DefaultUserMode"},
        {"resource text of 260", [&](PiSySec& s) { return s.setResourceText(text260.c_str()); }, 0,
         [&](PiSySec& s) {
             EXPECT_EQ(std::string(s.getResourceText()), text260);
             EXPECT_EQ(std::u16string(s.getResourceTextW()).size(), 260u);
         },
         ": sec::setResourceText"},
        {"resource text of 261", [&](PiSySec& s) { return s.setResourceText(text261.c_str()); }, 87,
         [](PiSySec& s) { EXPECT_STREQ(s.getResourceText(), ""); }, "rc=87 resourceText"},
        {"default user ID leaves the validated state", [](PiSySec& s) {
             // The state is set beforehand because a new system name resets it; a new default user
             // ID must not.
             s.setValidateState(1);
             return s.setDefaultUserIDW(u"dflt");
         }, 0,
         [](PiSySec& s) {
             EXPECT_EQ(s.getValidateState(), 1u);
             EXPECT_EQ(std::u16string(s.defaultUserIDW()), u"DFLT");
         },
         ": sec::setDefaultUserID=Non-empty string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a fresh object, so no state passes from one row to the next.
        PiSySec security;
        EXPECT_EQ(security.getPromptMode(), 2u);  // headless: Never from the start
        // EXPECT lets the check and the remaining rows run even after a wrong code.
        EXPECT_EQ(c.act(security), c.rc);
        if (c.check) c.check(security);
        if (c.traceLine != nullptr) EXPECT_TRUE(tracedLine(c.traceLine)) << c.traceLine;
    }
}

TEST_F(SecurityObject, TheSameNameInAnotherCaseKeepsTheStateAndMakesTheMutexAnew) {
    PiSySec security;
    ASSERT_EQ(security.setSystemName("SysB"), 0u);
    // The state serves as a marker: it survives if the object sees the name as unchanged and falls
    // to 0 if it does not.
    security.setValidateState(1);
    ASSERT_EQ(security.lock(), 1u);
    security.unlock();
    const size_t namesTraced = lineCount(": sec::setSystemName=");
    // "sysb" equals the held name once it is upper-cased, so the state stays and no further name
    // line is traced, even though the call comes through the wide setter.
    ASSERT_EQ(security.setSystemNameW(u"sysb"), 0u);
    EXPECT_EQ(security.getValidateState(), 1u);
    EXPECT_EQ(lineCount(": sec::setSystemName="), namesTraced);
    EXPECT_TRUE(security.hasMutex());
    // The new mutex is the same named one: another object of the system waits for this one's hold.
    PiSySec other;
    ASSERT_EQ(other.setSystemName("SYSB"), 0u);
    ASSERT_EQ(security.lock(), 1u);
    // A different name changes the state.
    ASSERT_EQ(security.setSystemName("SYSC"), 0u);
    EXPECT_EQ(security.getValidateState(), 0u);
    security.unlock();
}

TEST_F(SecurityObject, PasswordsAreHeldScrambledAndWipedAfterUse) {
    PiSySec security;
    ASSERT_EQ(security.setPasswordW(u"Secret42"), 0u);
    uint8_t block[514];
    ASSERT_EQ(security.getScrambledPassword(block), 0u);
    // These are the first six letters of the password as little-endian UTF-16, the form in which
    // it would show if held in the clear. The search returns the end of the block when it finds
    // nothing.
    const uint8_t clear[] = {'S', 0, 'e', 0, 'c', 0, 'r', 0, 'e', 0, 't', 0};
    EXPECT_EQ(std::search(block, block + 514, clear, clear + sizeof clear), block + 514);
    // The block moves the password into another object.
    PiSySec copy;
    // Another object can read the block, so unscrambling does not depend on anything that only the
    // first object holds.
    ASSERT_EQ(copy.setScrambledPassword(block), 0u);
    char narrow[257];
    ASSERT_EQ(copy.getPassword(narrow), 0u);
    EXPECT_STREQ(narrow, "Secret42");
    // A password is set at this point, so 4014 is the answer to the null pointer and not to a
    // missing password.
    EXPECT_EQ(copy.getPassword(nullptr), 4014u);
    EXPECT_EQ(copy.getPasswordW(nullptr), 4014u);
    // The API's password is marked as the caller's own.
    EXPECT_EQ(copy.isPasswordFromAPI(), 0u);
    EXPECT_EQ(copy.setPasswordEx("x"), 0u);
    EXPECT_EQ(copy.isPasswordFromAPI(), 1u);
    // Password texts never reach the trace.
    for (const std::string& line : traced()) EXPECT_EQ(line.find("Secret42"), std::string::npos) << line;
}

TEST_F(SecurityObject, ANarrowPasswordThatDoesNotFitGives111) {
    hlx::test::CodePageScope utf8(65001, 437);
    PiSySec security;
    // 256 characters of two bytes each in UTF-8: 513 bytes with the terminator.
    const std::u16string wide(256, u'\u00e9');
    ASSERT_EQ(security.setPasswordW(wide.c_str()), 0u);
    // The buffer is larger than the 257 bytes that getPassword allows itself. A refusal therefore
    // comes from the getter's own limit, and the filling shows whether it wrote anything before
    // refusing.
    char narrow[600];
    std::memset(narrow, 'x', sizeof narrow);
    EXPECT_EQ(security.getPassword(narrow), 111u);
    EXPECT_EQ(narrow[0], 'x');
    // 128 of them fit 257 bytes.
    ASSERT_EQ(security.setPasswordW(std::u16string(128, u'\u00e9').c_str()), 0u);
    EXPECT_EQ(security.getPassword(narrow), 0u);
    // 128 characters of two bytes make 256, and the terminator brings it to exactly 257, the
    // largest result that still fits.
    EXPECT_EQ(std::strlen(narrow), 256u);
}

TEST_F(SecurityObject, UpperCasingFollowsTheAnsiCodePage) {
    PiSySec security;
    // 'ý' is 0xFD in 1252; its upper case 'Ý' is 0xDD.
    ASSERT_EQ(security.setUserID("\xfdves"), 0u);
    char id[11];
    security.getUserID(id);
    // The narrow and the wide form must agree: byte 0xDD in page 1252 and U+00DD are the same
    // letter.
    EXPECT_STREQ(id, "\xddVES");
    EXPECT_EQ(std::u16string(security.userIDW()), u"\u00ddVES");
    ASSERT_EQ(security.setSystemNameW(u"s\u00ffs"), 0u);
    // U+00FF has its upper case outside Latin-1, at U+0178, which page 1252 holds at 0x9F.
    // Subtracting 0x20, which works for most accented letters, would give 0xDF, a different
    // letter.
    EXPECT_EQ(std::u16string(security.getSystemNameW()), u"S\u0178S");
    EXPECT_STREQ(security.getSystemName(), "S\x9fS");
    security.setMessageUserIDW(u"\u00e4bc");
    // The message user ID is upper-cased by the same rule, from 0xE4 to 0xC4. The literal is split
    // because B and C are hex digits and would be read into the escape.
    EXPECT_STREQ(security.messageUserID(), "\xc4" "BC");
}

TEST_F(SecurityObject, TheBlockTakesTheNumberAndPointsAtTheHeldNames) {
    // Declared before the security object, the block is destroyed after it, so the pointer handed
    // to setSysObjID stays valid for the object's whole life.
    PiCoSystemAttrs attrs;
    std::strcpy(attrs.traceLabel, "SysObj 42");
    PiSySec security;
    ASSERT_EQ(security.setSysObjID(&attrs), 0u);
    // Only the number after "SysObj " is taken, and it then leads the trace lines, as the last
    // check of this test shows.
    EXPECT_STREQ(security.labelText(), "42");
    EXPECT_EQ(security.getSysObjID(), &attrs);
    ASSERT_EQ(security.setSystemName(std::string(80, 'l').c_str()), 0u);  // a grown buffer
    // The addresses are compared, not the texts. The block points into the object's own buffers,
    // so the pointers must be renewed whenever a longer name moves them.
    EXPECT_EQ(attrs.systemName, security.getSystemName());
    EXPECT_EQ(attrs.systemNameW, security.getSystemNameW());
    security.setUserIDOrigin(1);
    EXPECT_TRUE(tracedLine("42: sec::setUserIDOrigin=SignonDialog"));
}

TEST_F(SecurityObject, LockReentersPerThread) {
    PiSySec security;
    ASSERT_EQ(security.setSystemName("SYSL"), 0u);
    EXPECT_EQ(security.lock(), 1u);
    // 1 means that this call took the mutex and 0 that the thread already had it.
    EXPECT_EQ(security.lock(), 0u);
    EXPECT_NE(security.mutexOwner(), 0u);
    security.unlock();
    // One unlock is enough after two calls to lock, so repeated locks by the same thread are not
    // counted.
    EXPECT_EQ(security.mutexOwner(), 0u);
    // Released: another object (another holder) takes it at once.
    PiSySec other;
    ASSERT_EQ(other.setSystemName("SYSL"), 0u);
    // The name is a fixed prefix followed by the upper-cased system name, which is how separate
    // objects and processes meet at the same mutex.
    auto mutex = hlx::os::NamedMutex::open("HLXCO::PiSySec@SYSL");
    ASSERT_NE(mutex, nullptr);
    // A wait of 0 does not block, so the result tells at once whether the mutex is free.
    EXPECT_EQ(mutex->wait(0), hlx::os::kWaitObject0);
    mutex->release();
}

// The empty subclass gives the tests that start helper processes a suite name of their own with
// the same fixture.
class SecurityObjectAcrossProcesses : public SecurityObject {};

TEST_F(SecurityObjectAcrossProcesses, AHolderBlocksTheOtherAndADeadHolderCountsAsReleased) {
    // Both events exist before the helper starts, so it can find them by name. One reports that
    // the helper has the mutex, the other tells it to let go.
    auto held = hlx::os::NamedEvent::create("sec-test-held", false, false);
    auto release = hlx::os::NamedEvent::create("sec-test-release", false, false);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(release, nullptr);
    const int peer = hlx::test::startHelper("sec_mutex_peer", {"hold", "sysm", "sec-test-held", "sec-test-release"});
    ASSERT_GT(peer, 0);
    // Waiting for this event ensures that the peer already has the mutex before it is tested. The
    // limit of ten seconds turns a peer that never reports into a failure instead of a hang.
    ASSERT_EQ(held->wait(10000), hlx::os::kWaitObject0);
    // The peer was given "sysm" in lower case, yet its mutex is found under the upper-cased name.
    auto mutex = hlx::os::NamedMutex::open("HLXCO::PiSySec@SYSM");
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(mutex->wait(100), hlx::os::kWaitTimeout);  // the peer holds it
    release->set();
    // The peer has ended before the object below locks, so that lock does not race with the
    // release.
    EXPECT_EQ(hlx::test::waitHelper(peer), 0);
    PiSySec security;
    ASSERT_EQ(security.setSystemName("SYSM"), 0u);
    EXPECT_EQ(security.lock(), 1u);
    security.unlock();

    EXPECT_EQ(hlx::test::runHelper("sec_mutex_peer", {"die", "SYSM", "sec-test-held"}), 0);
    // The result is the same 1 as for a free mutex, so a caller of lock cannot tell that the
    // previous holder died.
    EXPECT_EQ(security.lock(), 1u);  // abandoned by a process that died: taken
    security.unlock();
}

}  // namespace
