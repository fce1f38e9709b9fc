// Service messages: the identifier at the head of a text, the text setters and copies, the
// process-wide list and its limit, the history-log entries as the daemon receives them, printing,
// and failure reports through the message seam.
#include "service/sv_message.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "nls/nl_language.h"
#include "os/console.h"
#include "os/message_seam.h"
#include "os/process_identity.h"
#include "platform/ope_log_failure.h"
#include "platform/ope_types.h"
#include "service/pi_nl_mri_dll.h"
#include "service/sv_ope_env.h"
#include "service/sv_runtime_cfg.h"
#include "support/daemon_receiver.h"
#include "support/message_catalogue.h"
#include "support/test_root.h"

namespace {

using hlx::test::DaemonReceiver;

// The number of the history log for the receiver and for SvRuntimeCfg. It is not the index of the
// usage counts, where the history log is 0.
constexpr uint32_t kHistoryLog = 1;

std::string narrow(const std::u16string& text) { return PiWString(text).toNarrow(); }

// Gives each test an empty message list, fresh language caches and an attached runtime
// configuration. All of these are process-wide, so whatever one test leaves behind would show up
// in the next.
class SvMessageTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        nlResetLanguageCachesForTest();
        PiNlMriFile::languageDirectoryLength.store(0);
        attachRuntimeCfg();
        // The list outlives a single test, and the tests compare its exact size and contents.
        SvMessage::clearMessageList();
    }
    void TearDown() override {
        // The receiver goes first, while the runtime configuration it was started with is still
        // attached.
        receiver_.reset();
        SvMessage::clearMessageList();
        detachRuntimeCfg();
        closeSvOpeEnv();
        nlResetLanguageCachesForTest();
        PiNlMriFile::languageDirectoryLength.store(0);
        TestRoot::TearDown();
    }

    DaemonReceiver& historyLog() {
        receiver_ = std::make_unique<DaemonReceiver>(kHistoryLog, "SvHstLogPool", 16 * 1024);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(receiver_->ready());
        return *receiver_;
    }

    // Copies the texts while holding the list's lock, so the caller can compare them after the
    // lock is released.
    static std::vector<std::string> listedTexts() {
        std::vector<std::string> texts;
        SvMessage::lockMessageList();
        for (const SvMessage& m : SvMessage::messageList) texts.push_back(narrow(m.getText()));
        SvMessage::unlockMessageList();
        return texts;
    }

    std::unique_ptr<DaemonReceiver> receiver_;
};

// An identifier is HLX, then two capital letters or none, then exactly four digits and a plain
// space. For "HLXCO1000 - Connection failed." the identifier is HLXCO1000 and the number 1000, and
// the separator " - " is dropped from the remaining text. Without the separator the space stays,
// as in " text". When any part does not match, the identifier is empty, the number is 0 and the
// text is returned whole.
TEST(SvMessageId, IdentifierAtTheHeadOfTheText) {
    struct Case {
        const char* text;
        const char* id;  // the identifier, "" for none
        int number;
        const char* withoutId;
    };
    const Case cases[] = {
        {"HLX1234 text", "HLX1234", 1234, " text"},  // the blank is not part of the identifier
        {"HLXCO1234 text", "HLXCO1234", 1234, " text"},
        {"HLXCO1000 - Connection failed.", "HLXCO1000", 1000, "Connection failed."},
        {"HLX0042 - x", "HLX0042", 42, "x"},
        {"HLX0042  - x", "HLX0042", 42, "  - x"},  // " - " only right after the identifier
        {"HLXNL0203 ", "HLXNL0203", 203, " "},
        {"HLXco1234 text", "", 0, "HLXco1234 text"},    // capitals only
        {"HLX12345 text", "", 0, "HLX12345 text"},      // a blank after four digits
        {"HLX1234", "", 0, "HLX1234"},                  // nothing after it
        {"HLX1234\ttext", "", 0, "HLX1234\ttext"},      // a plain space only
        {"HLXC01234 text", "", 0, "HLXC01234 text"},    // two letters, or none
        {"HLXCO123 text", "", 0, "HLXCO123 text"},
        {" HLX1234 text", "", 0, " HLX1234 text"},      // at the head only
        {"hlx1234 text", "", 0, "hlx1234 text"},
        {"", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SvMessage message;
        message.setText(c.text);
        EXPECT_EQ(narrow(message.getMessageId()), c.id);
        EXPECT_EQ(message.getMessageNumber(), c.number);
        EXPECT_EQ(narrow(message.getTextWithoutId()), c.withoutId);
        EXPECT_EQ(narrow(message.getText()), c.text);
    }
}

TEST(SvMessageId, ATextWithoutIdentifierKeepsTheOldOneAndResetKeepsItToo) {
    SvMessage error("Velmora", "Communication", "HLXCO1234 - first", 2);
    SvMessage plain("Velmora", "Communication", "no identifier here", 1);
    // The text and the class are taken over, but the source has no identifier, so the target keeps
    // HLXCO1234. An identifier can thus belong to an earlier text than the one now held.
    error = plain;
    EXPECT_EQ(narrow(error.getMessageId()), "HLXCO1234");
    EXPECT_EQ(narrow(error.getText()), "no identifier here");
    EXPECT_EQ(error.getClass(), 1u);
    // Clears the text and the class and leaves the identifier, so a reset object is not the same
    // as a new one.
    error.reset();
    EXPECT_EQ(narrow(error.getMessageId()), "HLXCO1234");
    EXPECT_EQ(error.getText(), u"");
    EXPECT_EQ(error.getClass(), 0u);
    // A replacement never derives the identifier again.
    SvMessage message;
    message.setText("%1 text");
    // The finished text begins with HLX0042 and a space and would match the pattern, yet the
    // identifier stays empty because only setting a text looks for one.
    message.replaceSubstitution(PiString("%1"), PiString("HLX0042"));
    EXPECT_EQ(narrow(message.getText()), "HLX0042 text");
    EXPECT_EQ(message.getMessageId(), u"");
}

TEST(SvMessageText, SettersDropATerminatorCountedInTheLengthAndConvertNarrowText) {
    SvMessage message;
    const char16_t text[] = u"HLX0001 abc";
    // The text has 11 characters, so a length of 12 includes the terminator, which must not become
    // part of the text.
    message.setText(text, 12);  // the NUL counted
    EXPECT_EQ(message.getText(), u"HLX0001 abc");
    // The cut text "HLX" holds no identifier, so HLX0001 from the text before it remains.
    message.setText(text, 3);
    EXPECT_EQ(message.getText(), u"HLX");
    EXPECT_EQ(narrow(message.getMessageId()), "HLX0001");
    // Null without a length leaves the text alone, while null with a length empties it. Callers
    // that want to clear the text need the second form.
    message.setText(static_cast<const char16_t*>(nullptr));  // nothing
    EXPECT_EQ(message.getText(), u"HLX");
    message.setText(static_cast<const char16_t*>(nullptr), 5);  // erased
    EXPECT_EQ(message.getText(), u"");
    message.setText("caf\xE9", 4);  // ANSI text (1252): U+00E9
    EXPECT_EQ(message.getText(), u"caf\u00E9");
    // A NUL inside the text is kept, since the length decides where it ends. In the next case the
    // NUL is the last counted character and is dropped.
    message.setText(std::string("a\0b", 3));
    EXPECT_EQ(message.getText(), std::u16string(u"a\0b", 3));
    message.setText("x\0", 2);
    EXPECT_EQ(message.getText(), u"x");
}

TEST(SvMessageText, OnlyTheFirstMarkerIsReplaced) {
    SvMessage message("Velmora", "NLS", "%1 and %1, %2", 2);
    // Each call replaces one occurrence, so the second %1 survives. A text with the same marker
    // twice needs two calls.
    message.replaceSubstitution(PiString("%1"), PiString("one"));
    message.replaceSubstitution(PiWString(u"%2"), PiWString(u"two"));
    // A marker that does not occur changes nothing. Nor does an empty one, though a plain search
    // for an empty string would succeed at position 0 and insert the new text there.
    message.replaceSubstitution(PiWString(u"%3"), PiWString(u"three"));
    message.replaceSubstitution(PiWString(u""), PiWString(u"empty"));
    EXPECT_EQ(narrow(message.getText()), "one and %1, two");
}

TEST(SvMessageCopy, AssignmentKeepsTheTargetsDataWhenTheSourceHasNone) {
    // The zero byte in the middle shows that the data is handled by its length and not as a C
    // string.
    const unsigned char data[] = {1, 2, 3, 0, 5};
    SvMessage error;
    error.setSubstData(data, sizeof data);
    error.setExtraText("extra");
    SvMessage plain("Velmora", "Communication", "text", 2);
    // The source has neither data nor an extra text, and the target keeps both of its own.
    // Assignment therefore does not make the two objects equal.
    error = plain;
    uint32_t length = 0;
    const unsigned char* kept = error.getSubstData(&length);
    // ASSERT, because the next check reads this many bytes through the returned pointer.
    ASSERT_EQ(length, sizeof data);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept), length),
              std::string(reinterpret_cast<const char*>(data), sizeof data));
    EXPECT_STREQ(error.getExtraText(), "extra");
    EXPECT_NE(error, plain);  // the data differ

    SvMessage copy(error);
    EXPECT_EQ(copy, error);
    // Different addresses with equal contents: each object has its own buffer, so changing or
    // destroying one does not affect the other. A null length pointer is allowed.
    EXPECT_NE(copy.getSubstData(nullptr), error.getSubstData(nullptr));  // a deep copy
    copy.setExtraText("other");
    EXPECT_NE(copy, error);
    // Puts the extra text back so that the file name is the only difference in the last
    // comparison.
    copy.setExtraText("extra");
    copy.setFileName(PiWString(u"QCPFMSG"));
    EXPECT_NE(copy, error);

    SvMessage none;
    EXPECT_EQ(none.getSubstData(&length), nullptr);
    EXPECT_EQ(length, 0u);
    none.setSubstData(data, sizeof data);
    // After this the getter answers null and length 0, just as for an object that never had data.
    none.setSubstData(nullptr, 0);  // released, the buffer stays
    EXPECT_EQ(none.getSubstData(&length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST_F(SvMessageTest, HelpFileNameIsTheLanguageDirectoryAndThePrefix) {
    // The file name contains the language directory, so the catalogues have to be installed before
    // it is asked for.
    hlx::test::installShippedCatalogues();
    const std::string directory = hlx::test::messageInstallDirectory() + "/MRI2924/";
    SvMessage message;
    // Without an identifier there is no prefix to build a name from, and the result is empty.
    EXPECT_EQ(message.helpFileName(), "");
    message.setText("HLXCO1000 - x");
    // The letters before the digits are followed by "er.chm": HLXCO1000 gives HLXCOer.chm, and
    // HLX0042 gives HLXer.chm.
    EXPECT_EQ(message.helpFileName(), directory + "HLXCOer.chm");
    message.setText("HLX0042 - x");
    EXPECT_EQ(message.helpFileName(), directory + "HLXer.chm");
}

TEST_F(SvMessageTest, TheListStopsAtItsLimitAndTheHistoryLogStillGetsEveryMessage) {
    DaemonReceiver& daemon = historyLog();
    // Logs HLX1000 to HLX1016 with a limit of 16. The first 16 fill the list. The last one finds
    // it full and is not listed, but is still sent to the history log, where it is the 17th
    // record.
    for (int i = 0; i < 17; ++i) {
        SvMessage message("Velmora", "Communication", ("HLX" + std::to_string(1000 + i) + " message").c_str(), 2);
        message.log(16);
    }
    std::vector<std::string> listed = listedTexts();
    ASSERT_EQ(listed.size(), 16u);
    EXPECT_EQ(listed.front(), "HLX1000 message");  // the oldest stay
    EXPECT_EQ(listed.back(), "HLX1015 message");
    auto records = daemon.waitFor(17);
    ASSERT_EQ(records.size(), 17u);
    // The text is 15 characters long, so 16 bytes include its terminator. The explicit length
    // keeps that NUL in the expected string, which would otherwise end before it.
    EXPECT_EQ(records.back().bytes.substr(0, 16), std::string("HLX1016 message\0", 16));

    // Every listed copy carries its time stamp.
    SvMessage::lockMessageList();
    for (const SvMessage& m : SvMessage::messageList) EXPECT_NE(m.getTimeStamp().seconds, 0u);
    SvMessage::unlockMessageList();

    // Limit 0: no limit.
    SvMessage("Velmora", "Communication", "unlimited", 2).log(0);
    EXPECT_EQ(listedTexts().size(), 17u);

    // An error object takes a copy of the list.
    SvMessage error;
    // The copy is independent of the process-wide list: clearing that list below leaves all 17
    // messages in the error object.
    error.copyMessageList();
    EXPECT_EQ(error.getMessageList().size(), 17u);
    EXPECT_NE(error.getMessageList().front().getTimeStamp().seconds, 0u);
    SvMessage::clearMessageList();
    EXPECT_TRUE(listedTexts().empty());
    EXPECT_EQ(error.getMessageList().size(), 17u);
}

TEST_F(SvMessageTest, HistoryEntriesCarryTheTextTheUserAndTheTypeOfTheClass) {
    DaemonReceiver& daemon = historyLog();
    struct Case {
        uint32_t messageClass;
        const char* text;
        uint32_t entryType;
    };
    // Classes 0, 1 and 2 give the entry types 1, 2 and 3. For class 30 the identifier decides:
    // with one the type is 3, without one it is 1. Class 99 with an identifier also gives 3.
    const Case cases[] = {
        {0, "HLX0001 info", 1},       {1, "warning", 2},      {2, "HLXCO0002 failure", 3},
        {30, "HLXCO0003 host", 3},    {30, "host text", 1},   {99, "HLX0004 x", 3},
    };
    for (const Case& c : cases) SvMessage("Velmora", "Communication", c.text, c.messageClass).write();
    SvMessage("Velmora", "Communication", "", 2).write();  // an empty text writes nothing
    // Marks the end of the sequence. If the empty message had produced a record, that record would
    // stand in this one's place and the check of the last bytes would fail.
    SvMessage("Velmora", "Communication", "last", 0).write();

    auto records = daemon.waitFor(std::size(cases) + 1);
    ASSERT_EQ(records.size(), std::size(cases) + 1);
    const std::string user = hlx::os::currentUserName();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        const PiSvQueueElement& element = records[i].element;
        EXPECT_EQ(element.serviceType(), "SVMSG");
        EXPECT_EQ(element.productId(), "Velmora");
        EXPECT_EQ(element.componentId(), "Communication");
        EXPECT_EQ(element.entryType(), cases[i].entryType);
        // An entry is the text and the user name, each with its own NUL, so a reader can split the
        // bytes without a length field.
        EXPECT_EQ(records[i].bytes, std::string(cases[i].text) + '\0' + user + '\0');
    }
    EXPECT_EQ(records.back().bytes, std::string("last\0", 5) + user + '\0');
    EXPECT_EQ(daemon.refused(), 0u);
    // Nothing may be left in the shared pool once the entries have been received, or it would fill
    // up as messages go on arriving.
    EXPECT_TRUE(daemon.poolIsEmpty());
    EXPECT_TRUE(listedTexts().empty());  // write alone does not list
}

TEST_F(SvMessageTest, NothingReachesTheHistoryLogWhileItIsOff) {
    // The last argument starts the receiver with its log switched off, so the first message meets
    // a daemon that is ready but not active.
    auto daemon = std::make_unique<DaemonReceiver>(kHistoryLog, "SvHstLogPool", 16 * 1024, false);
    ASSERT_TRUE(daemon->ready());
    EXPECT_FALSE(SvMessage::isHistoryLogActive());
    // With the log off the message is still put on the process-wide list, as the final comparison
    // shows.
    SvMessage("Velmora", "Communication", "dropped", 2).log(16);
    SvRuntimeCfg::activate(kHistoryLog, daemon->window());
    EXPECT_TRUE(SvMessage::isHistoryLogActive());
    SvMessage("Velmora", "Communication", "sent", 2).log(16);
    auto records = daemon->waitFor(1);
    ASSERT_EQ(records.size(), 1u);
    // The first record is already "sent", so "dropped" was discarded and not held back until the
    // log was activated.
    EXPECT_EQ(records[0].bytes.substr(0, 5), std::string("sent\0", 5));
    EXPECT_EQ(listedTexts(), (std::vector<std::string>{"dropped", "sent"}));
    SvRuntimeCfg::deactivate(kHistoryLog);
}

TEST_F(SvMessageTest, FailureReportsThroughTheSeamAreListedWithTheirInserts) {
    hlx::test::installShippedCatalogues();
    DaemonReceiver& daemon = historyLog();
    hlx::os::FailureMessage report;
    report.component = "NLS";
    report.library = "HLXCOMSG.DLL";
    report.number = 4016;
    report.inserts[0] = "MultiByteToWideChar";
    // An insert counts only when its flag is set. The first replaces %1; the second has a text but
    // no flag, so %2 stays visible in the result.
    report.hasInsert[0] = true;
    report.inserts[1] = "not given";  // not marked given: "%2" stays
    hlx::os::reportFailureMessage(report);
    hlx::os::FailureMessage byNumber;  // an insert that is another text of the library
    byNumber.component = "Administration";
    // The library name is in lower case here and in capitals above, and both lead to the same
    // catalogue.
    byNumber.library = "hlxcomsg.dll";
    byNumber.number = 1700;
    // The insert is named by number: text 1733 of the same library is looked up and put into text
    // 1700.
    byNumber.insertNumbers[0] = 1733;
    hlx::os::reportFailureMessage(byNumber);

    std::vector<std::string> listed = listedTexts();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], "HLXNL4016 - The system call MultiByteToWideChar failed with error %2.");
    // This catalogue text has no identifier at its head, and none is added from the number 1700.
    EXPECT_EQ(listed[1], "Directory Update is restricted by a policy of your administrator.");
    SvMessage::lockMessageList();
    EXPECT_STREQ(SvMessage::messageList[0].getComponent(), "NLS");
    EXPECT_EQ(SvMessage::messageList[0].getClass(), 2u);
    SvMessage::unlockMessageList();
    auto records = daemon.waitFor(2);
    ASSERT_EQ(records.size(), 2u);
    // The report is listed with class 2, which the history log records as entry type 3.
    EXPECT_EQ(records[0].element.entryType(), 3u);
    EXPECT_EQ(records[1].element.componentId(), "Administration");
}

TEST_F(SvMessageTest, OpeFailuresAreMessage1200WithHexadecimalInserts) {
    hlx::test::installShippedCatalogues();
    // The two parts of the status are printed in hexadecimal: 27 becomes 1B and 258 becomes 102.
    opeLogFailure(hlx::platform::ope::makeStatus(27, 258));
    SvMessage::lockMessageList();
    ASSERT_EQ(SvMessage::messageList.size(), 1u);
    // Taken as a copy while the lock is held, so the checks below can run after it is released.
    SvMessage logged = SvMessage::messageList[0];
    SvMessage::unlockMessageList();
    EXPECT_EQ(narrow(logged.getText()),
              "HLX1200 - An operation of the abstraction layer failed with status 1B (system error 102).");
    EXPECT_STREQ(logged.getProduct(), "Velmora");
    EXPECT_STREQ(logged.getComponent(), "Abstraction Layer");
    EXPECT_EQ(logged.getClass(), 0u);
    EXPECT_EQ(logged.getMessageNumber(), 1200);
}

TEST_F(SvMessageTest, PrintWritesTheTextInTheOemCodePageAndALineEnd) {
    if (hlx::os::standardOutputIsConsole()) GTEST_SKIP() << "standard output is a terminal";
    std::ostringstream out;
    // Sends std::cout into a string for the two print calls. The old buffer is kept because it has
    // to be put back before the string stream is destroyed.
    std::streambuf* previous = std::cout.rdbuf(out.rdbuf());
    SvMessage message;
    message.setText(u"caf\u00E9");
    EXPECT_EQ(message.print(), 0);
    // An empty message still writes its line end, which is the second newline in the expected
    // output.
    SvMessage().print();
    // Restored before the check, so that a failure report goes to the real output and not into the
    // captured string.
    std::cout.rdbuf(previous);
    EXPECT_EQ(out.str(), "caf\x82\n\n");  // U+00E9 is 0x82 in code page 437
}

}  // namespace
