// System-object properties held by the security object: the freeze after validation, host values
// and their value forms, the address as overridden or looked up, the clear password's bounds, and the
// forwarded security operations (their text conversions, never a password in the trace).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "comm/pi_co_system.h"
#include "comm/security_flows.h"
#include "support/code_page_scope.h"
#include "support/test_root.h"

namespace {

using namespace hlx::test;

class SystemPropertiesTest : public TestRoot {
  protected:
    // The flows are set for the whole process, not per object. Without this reset the last test's
    // flows would stay in force, and a later test that counts on 8999 from an object without flows
    // would reach them instead.
    void TearDown() override {
        hlx::comm::setSecurityFlows(nullptr);
        TestRoot::TearDown();
    }
    // A failed create is only recorded here, not fatal, so each caller checks the pointer before
    // using it. The caller also owns the object and gives it back through PiCoSystem::destroy.
    PiCoSystem* make(const char* name = "SYS") {
        PiCoSystem* object = nullptr;
        EXPECT_EQ(PiCoSystem::create(&object, name, nullptr), 0u);
        return object;
    }
    // Narrow texts are read and written in 1252 unless a test opens a scope of its own, so the
    // byte 0xE9 stands for U+00E9 in the literals below.
    CodePageScope codePages_{1252, 437};
};

TEST_F(SystemPropertiesTest, SignonPropertiesFreezeOnceValidatedAndTheOthersStayChangeable) {
    struct Case {
        const char* name;
        std::function<uint32_t(PiCoSystem&)> set;
        // True when the setter must answer 8400 after validation and leave the saved record as it
        // was; false when it must still answer 0.
        bool frozen;
    };
    // The values are ones that a fresh object accepts, so a later 8400 can only come from the
    // freeze and not from the value itself. A new setter needs a row here with such a value.
    const Case cases[] = {
        {"setUserID", [](PiCoSystem& o) { return o.setUserID("ALICE"); }, true},
        {"setUserIDW", [](PiCoSystem& o) { return o.setUserIDW(u"ALICE"); }, true},
        {"setPassword", [](PiCoSystem& o) { return o.setPassword("pw"); }, true},
        {"setPasswordW", [](PiCoSystem& o) { return o.setPasswordW(u"pw"); }, true},
        {"setDefaultUserID", [](PiCoSystem& o) { return o.setDefaultUserID("BOB"); }, true},
        {"setValidateMode", [](PiCoSystem& o) { return o.setValidateMode(101); }, true},
        {"setUserIDOrigin", [](PiCoSystem& o) { return o.setUserIDOrigin(1); }, true},
        {"setPromptMode", [](PiCoSystem& o) { return o.setPromptMode(2); }, true},
        {"setIPAddrW", [](PiCoSystem& o) { return o.setIPAddrW(u"10.1.2.3"); }, true},
        {"setDescription", [](PiCoSystem& o) { return o.setDescription("d"); }, false},
        {"setWindowHandle", [](PiCoSystem& o) { return o.setWindowHandle(77); }, false},
        {"setResourceSignon", [](PiCoSystem& o) { return o.setResourceSignon(1); }, false},
        {"setResourceText", [](PiCoSystem& o) { return o.setResourceText("text"); }, false},
        {"setConnectTimeout", [](PiCoSystem& o) { return o.setConnectTimeout(9); }, false},
        {"setHostCCSID", [](PiCoSystem& o) { return o.setHostCCSID(273); }, false},
        {"setShowWaitDialog", [](PiCoSystem& o) { return o.setShowWaitDialog(0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same call first has to succeed on an object that is not validated; otherwise a
        // refusal further down would prove nothing about the freeze.
        PiCoSystem* fresh = make();
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(c.set(*fresh), 0u);
        PiCoSystem::destroy(fresh);
        PiCoSystem* frozen = make();
        ASSERT_NE(frozen, nullptr);
        // The state is set directly on the security object, so no signon and no flows are needed
        // to reach the frozen condition.
        frozen->security().setValidateState(1);
        // Two whole records, taken around the call. A return code alone would not show a setter
        // that refuses but has already stored part of its value.
        uint8_t before[2240], after[2240];
        uint32_t size = sizeof(before);
        ASSERT_EQ(frozen->saveToRecord(before, &size), 0u);
        EXPECT_EQ(c.set(*frozen), c.frozen ? 8400u : 0u);
        ASSERT_EQ(frozen->saveToRecord(after, &size), 0u);
        // The whole buffers can be compared because saveToRecord zeroes what it does not fill, so
        // no stale stack bytes differ. The changeable setters are left out, as their new value may
        // well show in the record.
        if (c.frozen) EXPECT_EQ(std::memcmp(before, after, sizeof(before)), 0);
        PiCoSystem::destroy(frozen);
    }
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    // 87 answers a mode outside the accepted values: 5 is refused here, although the larger 101
    // was accepted in the table above.
    EXPECT_EQ(object->setValidateMode(5), 87u);
    EXPECT_EQ(object->setUserIDOrigin(5), 87u);
    // Eleven characters, one more than a user ID may have; the buffer below holds ten and the
    // terminator.
    EXPECT_EQ(object->setUserID("ELEVENCHARS"), 8015u);
    // User IDs are stored in upper case, so "alice" comes back as "ALICE", and so does the default
    // user ID "bob" as "BOB".
    EXPECT_EQ(object->setUserID("alice"), 0u);
    EXPECT_EQ(object->getUserIDOrigin(), 8u);  // given through the interface
    char userId[11];
    EXPECT_EQ(object->getUserID(userId), 0u);
    EXPECT_STREQ(userId, "ALICE");
    EXPECT_EQ(object->getUserID(nullptr), 4014u);
    EXPECT_EQ(object->setDefaultUserID("bob"), 0u);
    EXPECT_EQ(object->getDefaultUserID(userId), 0u);
    EXPECT_STREQ(userId, "BOB");
    // Any nonzero value would be odd to hand back as it is: 5 is accepted and reads as 1.
    EXPECT_EQ(object->setShowWaitDialog(5), 0u);
    EXPECT_EQ(object->security().getUseWaitDialog(), 1u);
    EXPECT_EQ(object->setWindowHandle(42), 0u);
    EXPECT_EQ(object->getWindowHandle(), 42u);
    PiCoSystem::destroy(object);
}

TEST_F(SystemPropertiesTest, HostValuesAndTheirValueForms) {
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    uint32_t ccsid = 0;
    EXPECT_EQ(object->getHostCCSID(&ccsid), 8410u);  // not known yet: 500 in its place
    EXPECT_EQ(ccsid, 500u);
    // The value form returns the CCSID itself and so has no room for 8410; a caller sees the same
    // 500 whether it is the substitute or a known value.
    EXPECT_EQ(object->getHostCCSIDValue(), 500u);
    EXPECT_EQ(object->getHostCCSID(nullptr), 4014u);
    object->security().setSignonUserIDW(u"ALICE");  // host values are kept per signed-on user
    EXPECT_EQ(object->setHostCCSID(273), 0u);
    EXPECT_EQ(object->getHostCCSID(&ccsid), 0u);
    EXPECT_EQ(ccsid, 273u);
    EXPECT_EQ(object->getHostCCSIDValue(), 273u);
    // Starts at 7 so that the 0 below shows that the call wrote it. Unlike the CCSID, an unknown
    // VRM is answered with code 0 and the value 0.
    uint32_t vrm = 7;
    EXPECT_EQ(object->getHostVRM(&vrm), 0u);
    EXPECT_EQ(vrm, 0u);
    EXPECT_EQ(object->getHostVRMValue(), 0u);  // not known
    EXPECT_EQ(object->setHostVRM(0x00070500), 0u);
    EXPECT_EQ(object->getHostVRMValue(), 0x00070500u);
    EXPECT_EQ(object->getHostVRM(nullptr), 4014u);
    EXPECT_EQ(object->setAdminSystemIndicator(1), 0u);
    EXPECT_EQ(object->getAdminSystemIndicator(), 1u);
    uint32_t level = 0;
    // Nothing has supplied a password level to this object, and this getter reports that with a
    // code of its own, 8402.
    EXPECT_EQ(object->getHostPasswordLevel(&level), 8402u);
    PiCoSystem::destroy(object);
}

TEST_F(SystemPropertiesTest, TheAddressIsTheOverrideOrWhatALookupFinds) {
    // The system name is itself a numeric address, so the expected result of the lookup is known
    // beforehand and does not depend on a name server.
    PiCoSystem* object = make("127.0.0.1");
    ASSERT_NE(object, nullptr);
    char address[47];
    char16_t wide[47];
    EXPECT_EQ(object->getIPAddr(address), 0u);  // looked up through a server object made for it
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(object->getIPAddrW(wide), 0u);
    EXPECT_EQ(std::u16string(wide), u"127.0.0.1");
    EXPECT_EQ(object->setIPAddrW(u"10.1.2.3"), 0u);
    // Setting an override also switches the lookup mode to 4. From here on both getters give the
    // override and no longer the looked-up 127.0.0.1.
    EXPECT_EQ(object->getIPAddrLkupMode(), 4u);
    EXPECT_EQ(object->getIPAddr(address), 0u);
    EXPECT_STREQ(address, "10.1.2.3");
    EXPECT_EQ(object->getIPAddrW(wide), 0u);
    EXPECT_EQ(std::u16string(wide), u"10.1.2.3");
    // Only a numeric address may be an override. The refused host name leaves the earlier override
    // in place, as the next line checks.
    EXPECT_EQ(object->setIPAddrW(u"host.example"), 87u);
    EXPECT_STREQ(object->getIPAddrOverride(), "10.1.2.3");
    EXPECT_EQ(object->setIPAddrW(nullptr), 4014u);
    EXPECT_EQ(object->getIPAddr(nullptr), 4014u);
    PiCoSystem::destroy(object);
}

TEST_F(SystemPropertiesTest, TheClearPasswordComesOutOnlyWithinItsBound) {
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    char narrow[257];
    char16_t wide[257];
    // Filled with 'x' so that an empty text can only come from the call writing a terminator.
    std::memset(narrow, 'x', sizeof(narrow));
    EXPECT_EQ(object->getPassword(narrow), 0u);  // none set: an empty text
    EXPECT_STREQ(narrow, "");
    EXPECT_EQ(object->setPassword("Secr\xe9t"), 0u);  // 1252 text
    EXPECT_EQ(object->getPasswordW(wide), 0u);
    EXPECT_EQ(std::u16string(wide), u"Secr\u00e9t");
    EXPECT_EQ(object->getPassword(narrow), 0u);
    EXPECT_STREQ(narrow, "Secr\xe9t");
    {
        // In UTF-8 a password of 200 such characters is 400 bytes: it does not fit, nothing is written.
        CodePageScope utf8(65001, 437);
        // 200 characters are within the limit of 256, so setting succeeds. Only the narrow getter
        // fails, since its limit counts converted bytes.
        ASSERT_EQ(object->setPasswordW(std::u16string(200, u'\u00e9').c_str()), 0u);
        std::memset(narrow, 'x', sizeof(narrow));
        EXPECT_EQ(object->getPassword(narrow), 111u);
        EXPECT_EQ(narrow[0], 'x');
    }
    // The 1252 scope is back in force, so this is 257 characters, one above the limit.
    EXPECT_EQ(object->setPassword(std::string(257, 'p').c_str()), 8004u);
    EXPECT_EQ(object->getPassword(nullptr), 4014u);
    EXPECT_EQ(object->getPasswordW(nullptr), 4014u);
    PiCoSystem::destroy(object);
}

// What the forwarded operations handed to the security object's flows.
struct Forwarded {
    // Static, because the flows are plain function pointers and have no object in which to keep
    // what they received.
    static std::u16string user, first, second;
    static bool firstNull, secondNull;
    static int calls;
    // Null and empty texts must stay apart: a null user becomes "(null)", while a null password
    // becomes an empty text with its flag set.
    static void note(const char16_t* u, const char16_t* a, const char16_t* b) {
        ++calls;
        user = u != nullptr ? u : u"(null)";
        firstNull = a == nullptr;
        secondNull = b == nullptr;
        first = a != nullptr ? a : u"";
        second = b != nullptr ? b : u"";
    }
    static uint32_t verify(PiSySec&, const char16_t* u, const char16_t* p) {
        note(u, p, nullptr);
        return 0;
    }
    // The nonzero code, like the 8013 of prompt, lets the test see that the flow's own answer
    // reaches the caller unchanged.
    static uint32_t change(PiSySec&, const char16_t* u, const char16_t* o, const char16_t* n) {
        note(u, o, n);
        return 8011;
    }
    static uint32_t prompt(PiSySec&, const char16_t* u) {
        note(u, nullptr, nullptr);
        return 8013;
    }
    // Each argument leaves a trace in the output: type, low byte of the time-out and first byte of
    // the existing token, or 0 without one.
    static uint32_t token(PiSySec&, uint8_t type, uint32_t timeout, const uint8_t* existing, uint8_t* out) {
        ++calls;
        out[0] = type;
        out[1] = static_cast<uint8_t>(timeout);
        out[2] = existing != nullptr ? existing[0] : 0;
        return 0;
    }
};
std::u16string Forwarded::user, Forwarded::first, Forwarded::second;
bool Forwarded::firstNull = false, Forwarded::secondNull = false;
int Forwarded::calls = 0;

TEST_F(SystemPropertiesTest, SecurityOperationsForwardTheirTextsConvertedFromTheAnsiCodePage) {
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    // Without the security object's flows each answers 8999.
    EXPECT_EQ(object->verifyUserIDPasswordW(u"U", u"P"), 8999u);
    EXPECT_EQ(object->changePasswordW(u"U", u"O", u"N"), 8999u);
    EXPECT_EQ(object->changePasswordPromptW(u"U"), 8999u);
    uint8_t token[32] = {};
    EXPECT_EQ(object->generateProfileToken(1, 60, nullptr, token), 8999u);
    EXPECT_EQ(object->signon(), 8999u);

    // Static so that the table outlives the test body; TearDown takes it out of use only
    // afterwards. The first two members stay null.
    static const hlx::comm::SecurityFlows flows{nullptr, nullptr, &Forwarded::verify, &Forwarded::change,
                                                &Forwarded::prompt, &Forwarded::token};
    hlx::comm::setSecurityFlows(&flows);
    EXPECT_EQ(object->verifyUserIDPassword("us\xe9r", "p\xe4ss"), 0u);
    EXPECT_EQ(Forwarded::user, u"us\u00e9r");
    EXPECT_EQ(Forwarded::first, u"p\u00e4ss");
    // Null texts are handed on as null and not converted to empty ones, so the flow can tell the
    // two apart.
    EXPECT_EQ(object->verifyUserIDPassword(nullptr, nullptr), 0u);
    EXPECT_EQ(Forwarded::user, u"(null)");
    EXPECT_TRUE(Forwarded::firstNull);
    EXPECT_EQ(object->changePassword("U", "old\xfc", nullptr), 8011u);
    EXPECT_EQ(Forwarded::first, u"old\u00fc");
    EXPECT_TRUE(Forwarded::secondNull);
    EXPECT_EQ(object->changePasswordPrompt("\xc4rger"), 8013u);
    EXPECT_EQ(Forwarded::user, u"\u00c4rger");
    const uint8_t existing[32] = {9};
    EXPECT_EQ(object->generateProfileToken(2, 30, existing, token), 0u);
    EXPECT_EQ(token[0], 2);
    EXPECT_EQ(token[1], 30);
    EXPECT_EQ(token[2], 9);
    // Two verifies, one change, one prompt and one token. The calls made before the flows were set
    // never got here.
    EXPECT_EQ(Forwarded::calls, 5);
    // The signon falls back to the default record's member.
    EXPECT_EQ(object->signon(), 8999u);
    PiCoSystem::destroy(object);
}

}  // namespace
