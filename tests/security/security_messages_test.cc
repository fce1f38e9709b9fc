// The messages of the security codes: which message each code leaves and with which texts, the
// messages kept from a start-server exchange's callback and log, the error pop-up's boxes, and the
// public codes.
#include "security/pi_sy_sec.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/environment_scope.h"
#include "os/registry.h"
#include "platform/message_box_provider.h"
#include "os/ui_scripted_host.h"
#include "security/security_messages.h"
#include "security/signon_reply.h"
#include "security/sock.h"
#include "service/pi_nl_mri_dll.h"
#include "service/rc_message_text.h"
#include "service/sv_message.h"
#include "support/code_page_scope.h"
#include "support/message_catalogue.h"
#include "support/test_root.h"
#include "transport/pi_co_callback.h"
#include "transport/pi_co_server.h"
#include "transport/pi_co_system_attrs.h"

namespace {

namespace ui = hlx::os::ui;

// A copy of one listed message. Text and class are taken while the list is locked, so a test can
// compare them after the list has been unlocked, changed or cleared.
struct Logged {
    std::string text;
    uint32_t messageClass;
};

// Holds the list's lock for the whole copy and releases it before returning, so no test walks the
// shared list itself. The order is the order of the list, which the tests rely on when they index
// the result.
std::vector<Logged> listed() {
    SvMessage::lockMessageList();
    std::vector<Logged> out;
    for (const SvMessage& m : SvMessage::messageList) out.push_back({m.getText().toNarrow(), m.getClass()});
    SvMessage::unlockMessageList();
    return out;
}

// Returns a message's text with its markers, such as %1, still in place. Expected texts are built
// from it, so the tests depend on the numbers and values used and not on the catalogue's wording.
std::string comText(uint32_t number) {
    PiString text;
    hlxComMsgDll.gets(text, number);
    return text.c_str();
}

// Copies step and text during the call, so nothing here depends on the message object living on
// afterwards.
class RecordingCallback : public PiCoCallback {
  public:
    uint32_t message(uint32_t step, SvMessage* m) override {
        steps.push_back(step);
        texts.push_back(m->getText().toNarrow());
        return 0;
    }
    std::vector<uint32_t> steps;
    std::vector<std::string> texts;
};

class SecurityMessages : public hlx::test::TestRoot {
  protected:
    // The order matters: the catalogues are in place before a message is made, and the list is
    // emptied before the security object exists, so each test counts from zero. Both names are
    // given in lower case on purpose; the messages are expected to show HOSTA and QUSER.
    void SetUp() override {
        TestRoot::SetUp();
        hlx::test::installShippedCatalogues();
        // The system box of the UI host, so that each box is one request the host records.
        previousBoxes_ = hlx::platform::registerMessageBoxProvider(nullptr);
        SvMessage::clearMessageList();
        security_ = std::make_unique<PiSySec>();
        ASSERT_EQ(security_->setSystemNameW(u"hosta"), 0u);
        security_->setMessageUserIDW(u"quser");
    }
    // The security object goes while this test's box registration still holds, and the earlier
    // provider is put back after that. The list is shared by the process, so it is emptied for
    // whichever test runs next.
    void TearDown() override {
        ui::setUiHost(nullptr);
        security_.reset();
        hlx::platform::registerMessageBoxProvider(previousBoxes_);
        SvMessage::clearMessageList();
        TestRoot::TearDown();
    }
    // Sets the restriction as a machine policy: a four-byte value of 1, low byte first. It stays
    // in force for the rest of the test, so a test calls this only after the steps that need
    // password changes allowed.
    void denyPasswordChanges() {
        hlx::os::HKEY key = 0;
        ASSERT_EQ(hlx::os::regCreateKeyExW(hlx::os::kHkeyLocalMachine,
                                           u"Software\\Policies\\VYR\\Velmora Quenda\\Restrictions\\Passwords", u"",
                                           0, hlx::os::reg::kAllAccess, nullptr, &key, nullptr),
                  0u);
        const uint8_t one[4] = {1, 0, 0, 0};
        ASSERT_EQ(hlx::os::regSetValueExW(key, u"Prevent password changes", hlx::os::reg::kDword, one, 4), 0u);
        hlx::os::regCloseKey(key);
    }
    // Hands the signon client two return codes in the host's big-endian form: 12 and 3 become 00
    // 0C 00 03. The messages show the pair as primary times 100 plus secondary, so this one reads
    // 1203, while 3 and 12 read 312.
    void hostCodes(uint16_t primary, uint16_t secondary) {
        const uint8_t rcs[4] = {uint8_t(primary >> 8), uint8_t(primary), uint8_t(secondary >> 8), uint8_t(secondary)};
        security_->signonClient().parseRCs(rcs);
    }
    // A seed-exchange reply whose header names the host's password level.
    void hostPasswordLevel(uint8_t level) {
        // The first four bytes are the total length: a 20-byte header and the 12-byte template
        // make 32. Bytes 18 and 19 hold the identifier 7003, and whatever isn't set stays zero.
        uint8_t bytes[32] = {0, 0, 0, 32, 0, level, 0xE0, 0x09};
        bytes[17] = 12;  // template length
        bytes[18] = 0x70;
        bytes[19] = 0x03;
        SignonReply reply;
        ASSERT_EQ(reply.fromBytes(bytes), 0u);
        ASSERT_EQ(security_->signonClient().parseExchangeSeedRP(reply), 0u);
    }
    uint32_t setError(uint32_t code, const char16_t* text) { return security_->setError(code, text); }

    hlx::test::CodePageScope codePages_{1252, 437};
    hlx::test::EnvironmentScope environment_;
    // What the registration in SetUp returned, kept so that TearDown can register it again.
    const hlx::platform::MessageBoxProvider* previousBoxes_ = nullptr;
    std::unique_ptr<PiSySec> security_;
};

// setError returns the code it was given, whether or not a message results. The first three codes
// leave the list empty, so the six entries checked below belong to the six later calls, in call
// order.
TEST_F(SecurityMessages, EachCodeLeavesItsMessageWithItsTexts) {
    EXPECT_EQ(setError(8013, nullptr), 8013u);
    EXPECT_EQ(setError(8005, nullptr), 8005u);
    EXPECT_EQ(setError(8402, nullptr), 8402u);
    EXPECT_TRUE(listed().empty());

    EXPECT_EQ(setError(87, u"hlxCO_PromptMode"), 87u);
    EXPECT_EQ(setError(8002, nullptr), 8002u);
    // The host's codes are set just before the error, because the message takes them from the
    // signon client and not from an argument. They are changed again before 8058 for the same
    // reason.
    hostCodes(12, 3);
    EXPECT_EQ(setError(8007, nullptr), 8007u);
    hostCodes(3, 12);
    EXPECT_EQ(setError(8058, nullptr), 8058u);
    EXPECT_EQ(setError(8059, u"quser@REALM"), 8059u);
    EXPECT_EQ(setError(8999, u"unexpected"), 8999u);

    // Puts the i-th value in place of marker %i+1. If the template lacks that marker, find gives
    // npos and replace throws, so a wrong message number fails the test instead of passing with an
    // unfilled text.
    auto filled = [](uint32_t number, std::vector<std::string> values) {
        std::string text = comText(number);
        for (size_t i = 0; i < values.size(); ++i) {
            const std::string marker = "%" + std::to_string(i + 1);
            text.replace(text.find(marker), marker.size(), values[i]);
        }
        return text;
    };
    const std::vector<Logged> logged = listed();
    ASSERT_EQ(logged.size(), 6u);
    EXPECT_EQ(logged[0].text, filled(87, {"hlxCO_PromptMode"}));
    // No user ID was set on the object, so the name comes from the message user ID of SetUp, in
    // upper case. The text passed with 8059 below keeps its own case.
    EXPECT_EQ(logged[1].text, filled(1401, {"QUSER", "HOSTA"}));
    EXPECT_EQ(logged[1].messageClass, 2u);
    EXPECT_EQ(logged[2].text, filled(1423, {"1203"}));
    EXPECT_EQ(logged[3].text, filled(1477, {"HOSTA", "312"}));
    EXPECT_EQ(logged[4].text, filled(1478, {"quser@REALM", "HOSTA"}));
    EXPECT_EQ(logged[4].messageClass, 0u);
    EXPECT_EQ(logged[5].text, filled(1419, {"unexpected"}));
}

// The setters report through the same message list as setError. Each refused call returns its code
// and adds one entry; the user ID is refused for its eleven characters, and its message 1421 has
// no value to fill in.
TEST_F(SecurityMessages, TheObjectsOwnRefusalsLeaveTheirMessages) {
    EXPECT_EQ(security_->setPromptMode(7), 87u);
    EXPECT_EQ(security_->setSystemNameW(u"no good"), 8014u);
    EXPECT_EQ(security_->setUserIDW(u"elevenchars"), 8015u);
    std::string invalid = comText(87);
    invalid.replace(invalid.find("%1"), 2, "hlxCO_PromptMode");
    std::string badName = comText(1418);
    badName.replace(badName.find("%1"), 2, "no good");
    const std::vector<Logged> logged = listed();
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[0].text, invalid);
    EXPECT_EQ(logged[1].text, badName);
    EXPECT_EQ(logged[2].text, comText(1421));
}

// Twenty errors are raised and sixteen entries remain. Only the size is checked, not which of the
// twenty were kept.
TEST_F(SecurityMessages, TheListTakesSixteenMessages) {
    for (int i = 0; i < 20; ++i) setError(8004, nullptr);
    EXPECT_EQ(listed().size(), 16u);
}

TEST_F(SecurityMessages, AStartServerFailureReachesTheCallbackOnlyWithAUserID) {
    RecordingCallback callback;
    PiCoSystemAttrs attrs;
    attrs.callback = &callback;
    // This server is never connected; it carries the attributes through which the callback is
    // found. It is local while the security object belongs to the fixture, so the pointer has to
    // be taken back before the test ends.
    PiCoServer failed(4, &attrs);
    security_->setFailedServer(&failed);
    setError(8002, nullptr);
    EXPECT_TRUE(callback.texts.empty());
    EXPECT_TRUE(listed().empty());

    ASSERT_EQ(security_->setUserIDW(u"quser"), 0u);
    setError(8002, nullptr);
    setError(8015, nullptr);  // message 1421 stays out
    // Two errors were raised with a user ID set, but one text arrived: 8002 reached both the
    // callback and the list, and 8015 reached neither.
    ASSERT_EQ(callback.texts.size(), 1u);
    EXPECT_EQ(callback.steps[0], 0u);
    EXPECT_NE(callback.texts[0].find("QUSER"), std::string::npos);
    EXPECT_EQ(listed().size(), 1u);

    ASSERT_EQ(security_->setUserIDW(u""), 0u);
    security_->signonClient().setKerberos(1);  // a Kerberos signon hands every message over
    setError(8015, nullptr);
    EXPECT_EQ(callback.texts.size(), 2u);
    EXPECT_EQ(listed().size(), 2u);

    // Once the exchange's failure is reported, messages are logged again and reach no callback.
    security_->setFailedServer(nullptr);
    security_->signonClient().setKerberos(0);
    setError(8002, nullptr);
    EXPECT_EQ(callback.texts.size(), 2u);
    EXPECT_EQ(listed().size(), 3u);
}

TEST_F(SecurityMessages, ErrorPopupBoxes) {
    auto host = std::make_shared<ui::ScriptedUiHost>();
    ui::setUiHost(host);
    ASSERT_EQ(security_->setPromptMode(0), 0u);  // the object was made without a desktop: Never
    // The answer is queued before the call, since the box is answered while errorPopupW is still
    // running. The call then returns that answer.
    host->queueMessageBoxAnswer(ui::kIdYes);
    hostPasswordLevel(3);
    EXPECT_EQ(security_->errorPopupW(8002, u"bob"), ui::kIdYes);
    EXPECT_STREQ(security_->messageUserID(), "BOB");

    // The restriction is set only now, so that the first box still asks its question. The 8005 box
    // then carries nothing but message 1426 and is answered with OK.
    denyPasswordChanges();
    host->queueMessageBoxAnswer(ui::kIdOk);
    security_->setDaysToExpiry(5);
    EXPECT_EQ(security_->errorPopupW(8005, nullptr), ui::kIdOk);

    const std::vector<ui::MessageBoxRequest> boxes = host->messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    PiWString main;
    char16_t rc[1024];
    uint32_t length = 1024;
    hlx::service::rcToMessage(u"HOSTA", u"BOB", 8002, rc, &length);
    PiWString hint;
    PiWString again;
    hlxComMsgDll.getsW(hint, 1465);
    hlxComMsgDll.getsW(again, 1461);
    // The box joins three messages: the text for 8002, an empty line, then the hint and the
    // question with two spaces between them.
    EXPECT_EQ(boxes[0].text, std::u16string(rc) + u"\n\n" + hint + u"  " + again);
    EXPECT_EQ(boxes[0].type, 0x34u | 0x10000u);
    PiWString title;
    hlxComMsgDll.getsW(title, 1433);
    EXPECT_EQ(boxes[0].caption, title);
    std::string expiry = comText(1426);
    expiry.replace(expiry.find("%1"), 2, "");  // without a user ID: the last reply's, which named none
    expiry.replace(expiry.find("%2"), 2, "HOSTA");
    expiry.replace(expiry.find("%3"), 2, "5");
    EXPECT_EQ(PiWString(boxes[1].text).toNarrow(), expiry);
    EXPECT_EQ(boxes[1].type, 0x40u | 0x10000u);

    // Each box's main text is logged, without the question (between them, the restriction check's
    // own message).
    const std::vector<Logged> logged = listed();
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[0].text, PiWString(std::u16string(rc)).toNarrow());
    EXPECT_EQ(logged[0].messageClass, 2u);
    EXPECT_EQ(logged[2].text, expiry);
    EXPECT_EQ(logged[2].messageClass, 1u);
}

// No answer is queued, because no box may appear. The call returns 0, and the log entry has the
// same text as the box would have had for its main part.
TEST_F(SecurityMessages, NoPopupWhilePromptingIsNever) {
    auto host = std::make_shared<ui::ScriptedUiHost>();
    ui::setUiHost(host);
    ASSERT_EQ(security_->setPromptMode(2), 0u);
    EXPECT_EQ(security_->errorPopupW(8002, u"bob"), 0);
    EXPECT_TRUE(host->messageBoxes().empty());
    const std::vector<Logged> logged = listed();
    ASSERT_EQ(logged.size(), 1u);  // the failure still reaches the error handle
    char16_t rc[1024];
    uint32_t length = 1024;
    hlx::service::rcToMessage(u"HOSTA", u"BOB", 8002, rc, &length);
    EXPECT_EQ(logged[0].text, PiWString(std::u16string(rc)).toNarrow());
}

TEST_F(SecurityMessages, PublicCodes) {
    // The cases cover four patterns. Codes below 8000 pass unchanged. Many from 8001 up lose 2000,
    // as 8002 gives 6002 and 8257 gives 6257. Four have a number of their own: 8001, 8402, 8504
    // and 8999. The others, among them 9000 and 10054, become 4019.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {8, 8},       {87, 87},     {4014, 4014}, {7999, 7999}, {8000, 4019}, {8001, 6000}, {8002, 6002},
        {8004, 6004}, {8005, 4019}, {8006, 4019}, {8007, 6007}, {8011, 6011}, {8013, 6013}, {8014, 4019},
        {8015, 6015}, {8019, 6019}, {8022, 6022}, {8026, 4019}, {8051, 4019}, {8257, 6257}, {8264, 6264},
        {8265, 4019}, {8266, 6266}, {8268, 6268}, {8269, 4019}, {8270, 6270}, {8274, 6274}, {8402, 6026},
        {8504, 6025}, {8999, 6255}, {9000, 4019}, {10054, 4019},
    };
    for (const auto& [code, mapped] : cases) EXPECT_EQ(hlx::security::mapSecurityRC(code), mapped) << code;
}

}  // namespace
