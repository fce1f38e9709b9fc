// Error handles, message-text handles and the message builders: a failing call's messages read back
// through the caller's error handle by index, the copy-out rules of the readers, the one-pass
// substitution of the builders, and the log control against the real daemon program.
#include "service/error_handles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "nls/nl_language.h"
#include "platform/handle_tables.h"
#include "platform/nl_trn.h"
#include "config/registry_values.h"
#include "service/daemon_control.h"
#include "service/pi_nl_mri_dll.h"
#include "service/pi_nl_mri_file.h"
#include "service/settings/error_handle_calls.h"
#include "service/sv_hlxsvd_event.h"
#include "service/sv_message.h"
#include "service/sv_runtime_cfg.h"
#include "support/message_catalogue.h"
#include "support/service_daemon_fixture.h"

namespace {

// Every test here starts with a fresh error handle, an empty message list and no remembered
// language directory. The list, the caches and the directory length are process-wide, so they are
// reset on both sides of a test; otherwise texts found for one test's root could answer for the
// next.
class ErrorHandleTest : public hlx::test::ServiceDaemonFixture {
protected:
    void SetUp() override {
        ServiceDaemonFixture::SetUp();
        nlResetLanguageCachesForTest();
        // A length of 0 means that the directory is not determined yet, so the next lookup
        // searches below this test's own root.
        PiNlMriFile::languageDirectoryLength.store(0);
        SvMessage::clearMessageList();
        ASSERT_EQ(hlxSV_CreateErrHandle(&handle_), 0u);
    }
    void TearDown() override {
        // The handle goes first and the base fixture last, the reverse of SetUp, so the root is
        // still there while the library's state is reset.
        hlxSV_DeleteErrHandle(handle_);
        SvMessage::clearMessageList();
        nlResetLanguageCachesForTest();
        PiNlMriFile::languageDirectoryLength.store(0);
        ServiceDaemonFixture::TearDown();
    }
    // Writes the texts where the library's lookup finds them, below the MRI2924 language
    // directory. A test calls this before it logs a message from that library, because the text is
    // resolved while logging.
    static void writeTexts(const char* library, const std::vector<hlx::test::CatalogueText>& texts) {
        hlx::test::writeMessageCatalogue(hlx::test::messageInstallDirectory(), "MRI2924", library, texts);
    }
    // The error object as the call frame hands it on.
    SvMessage* frame() {
        // Resetting does two things at once: it empties the handle's messages and gives out the
        // object behind it. Calling this in the middle of a test therefore starts a new call and
        // drops what the previous one reported.
        SvMessage* object = nullptr;
        resetErrHandle(handle_, &object);
        return object;
    }
    // The readers' indexes count from 1. Index 0 also gives the first message, and an index past
    // the end gives the last one.
    std::string textAt(uint32_t index) {
        char buffer[512];
        uint32_t needed = 0;
        EXPECT_EQ(hlxSV_GetErrTextIndexed(handle_, index, buffer, sizeof buffer, &needed), 0u);
        return buffer;
    }

    uint32_t handle_ = 0;
};

TEST_F(ErrorHandleTest, AFailingCallsMessagesAreReadBackByIndex) {
    writeTexts("hlxtest.dll", {{1, "first"}, {2, "second %1"}, {3, "HLXSV0003 - third"}});
    PiNlMriDll texts("hlxtest.dll");
    SvMessage* error = frame();
    ASSERT_NE(error, nullptr);
    // The argument after the message number is the message class, so the three messages have the
    // classes 0, 1 and 2. The pointers after it fill the markers %1 onwards, and null leaves a
    // marker without a value.
    logMriMessage(error, "Test", &texts, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    logMriMessage(error, "Test", &texts, 2, 1, "two", nullptr, nullptr, nullptr, nullptr, 0);
    logMriMessage(error, "Test", &texts, 3, 2, nullptr, nullptr, nullptr, nullptr, nullptr, 0);

    uint32_t count = 0;
    ASSERT_EQ(hlxSV_GetErrCount(handle_, &count), 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(textAt(0), "first");
    EXPECT_EQ(textAt(1), "first");
    EXPECT_EQ(textAt(2), "second two");
    EXPECT_EQ(textAt(3), "HLXSV0003 - third");
    // With three messages, 99 is not an error but is brought down to 3, so a caller cannot find
    // the end by waiting for a failure; it has to ask for the count.
    EXPECT_EQ(textAt(99), "HLXSV0003 - third");
    char latest[64];
    ASSERT_EQ(hlxSV_GetErrText(handle_, latest, sizeof latest, nullptr), 0u);
    EXPECT_STREQ(latest, "HLXSV0003 - third");
    // None of the messages has class 9, so the checks below pass only if the reader really stores
    // a value. Without an index the reader takes the latest message, here the one with class 2.
    uint32_t messageClass = 9;
    EXPECT_EQ(hlxSV_GetErrClass(handle_, &messageClass), 0u);
    EXPECT_EQ(messageClass, 2u);
    EXPECT_EQ(hlxSV_GetErrClassIndexed(handle_, 2, &messageClass), 0u);
    EXPECT_EQ(messageClass, 1u);
    // The error object itself is the last message.
    EXPECT_EQ(PiWString(error->getText()).toNarrow(), "HLXSV0003 - third");

    // The next call resets it: a successful call leaves no messages.
    frame();
    // An empty handle is still a valid one: the count succeeds with 0, while the text and class
    // readers have nothing to give and return 6003.
    ASSERT_EQ(hlxSV_GetErrCount(handle_, &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(hlxSV_GetErrText(handle_, latest, sizeof latest, nullptr), 6003u);
    EXPECT_EQ(hlxSV_GetErrClass(handle_, &messageClass), 6003u);
}

TEST_F(ErrorHandleTest, TheLibrarysOwnFailuresReachTheErrorHandle) {
    hlx::test::installShippedCatalogues();
    char target[8];
    // The null source makes the conversion fail, and the object from frame() receives the reason.
    // The call may log more than one message, so the test asks for at least one and compares only
    // how the first begins.
    EXPECT_NE(NlTrnCharToOem(nullptr, target, frame()), 0u);
    uint32_t count = 0;
    ASSERT_EQ(hlxSV_GetErrCount(handle_, &count), 0u);
    ASSERT_GE(count, 1u);
    EXPECT_EQ(textAt(1).rfind("HLXNL4021 - Component NLS found a parameter that is not valid", 0), 0u) << textAt(1);
}

TEST_F(ErrorHandleTest, SubstitutionIsOnePassOverTheText) {
    // A builder that replaced marker after marker in its own result would turn the inserted "x%2"
    // into "xy%3". Here %1 becomes "x%2", the %2 after B becomes "y%3", %3 has no value and stays,
    // and the second %1 stays because only the first occurrence is filled.
    writeTexts("hlxtest.dll", {{5, "A %1 B %2 C %3 D %1"}});
    PiNlMriDll texts("hlxtest.dll");
    logMriMessage(frame(), "Test", &texts, 5, 2, "x%2", "y%3", nullptr, nullptr, nullptr, 0);
    // Each marker's first occurrence in the text as it stood; inserted markers are left as they are.
    EXPECT_EQ(textAt(1), "A x%2 B y%3 C %3 D %1");

    writeTexts("hlxcomsg.dll", {{4010, "The parameter %1 of %2 is not valid."}});
    // The service builder follows the same rule. The first value is itself "%2", and it must
    // survive while the marker after "of" takes the function name. The message is number 1 again
    // because frame() emptied the handle.
    logServiceError(frame(), 4010, 0, "%2", "hlxSV_ReadOldestRecord", nullptr);
    EXPECT_EQ(textAt(1), "The parameter %2 of hlxSV_ReadOldestRecord is not valid.");
}

// logServiceError only appends to the handle's list. That differs from logMriMessage, after which
// the error object itself also carries the last message, so code that reads the object directly
// finds nothing after a service error.
TEST_F(ErrorHandleTest, ServiceErrorsFillTheListButNotTheErrorObjectsOwnFields) {
    writeTexts("hlxcomsg.dll", {{4010, "bad %1 in %2"}, {8, "no memory"}});
    SvMessage* error = frame();
    logServiceError(error, 4010, 0, "serviceFileHandle", "hlxSV_CloseServiceFile", nullptr);
    logServiceError(error, 8, 0, nullptr, nullptr, nullptr);
    uint32_t count = 0;
    ASSERT_EQ(hlxSV_GetErrCount(handle_, &count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(textAt(1), "bad serviceFileHandle in hlxSV_CloseServiceFile");
    EXPECT_EQ(textAt(2), "no memory");
    EXPECT_TRUE(error->getText().empty());
    EXPECT_EQ(std::string(error->getComponent()), "");
}

// One message with every item, for the readers' copy-out rules.
class CopyOutTest : public ErrorHandleTest {
protected:
    // Puts one message with all items behind the handle. The message goes into the process-wide
    // list first, and copyMessageList then brings the list to the error object. The handle is
    // reset before that, since a reset afterwards would drop the message again.
    void SetUp() override {
        ErrorHandleTest::SetUp();
        SvMessage message("Velmora", "Test", "0123456789", 2);
        message.setFileName(u"QSYS/QCPFMSG");
        message.setLibName(u"QSYS");
        message.setExtraText("abcdefghij");
        // The second byte is 0, so a reader that stopped at a terminator would return one byte
        // instead of four.
        const unsigned char data[] = {1, 0, 2, 3};
        message.setSubstData(data, sizeof data);
        SvMessage* error = frame();
        message.addToMessageList(16);
        error->copyMessageList();
    }
};

TEST_F(CopyOutTest, NarrowAndWideReadersFollowTheirCopyRules) {
    enum Call { kText, kTextW, kFile, kFileW, kLib, kExtra, kSubst };
    // Sizes and needed lengths are in bytes for the wide readers too: the ten-character text needs
    // 11 bytes narrow and 22 wide, terminators included. Code 111 means the buffer was too small;
    // the part that fits is copied and the full length reported. A null buffer gives 4014 and
    // leaves the needed length at its preset 0xEEEE.
    const struct {
        Call call;
        uint32_t size;
        bool nullBuffer;
        uint32_t code;
        uint32_t needed;
        std::string bytes;  // the buffer's first `size` bytes afterwards (narrow) or its characters (wide)
    } cases[] = {
        {kText, 11, false, 0, 11, std::string("0123456789\0", 11)},
        {kText, 10, false, 111, 11, std::string("012345678\0", 10)},
        {kText, 1, false, 111, 11, std::string("\0", 1)},
        {kText, 0, false, 111, 11, ""},
        {kText, 11, true, 4014, 0xEEEE, ""},
        {kTextW, 22, false, 0, 22, std::string("0123456789\0", 11)},
        {kTextW, 20, false, 111, 22, std::string("012345678\0", 10)},
        {kTextW, 23, false, 0, 22, std::string("0123456789\0", 11)},
        {kTextW, 22, true, 4014, 0xEEEE, ""},
        {kFile, 13, false, 0, 13, std::string("QSYS/QCPFMSG\0", 13)},
        {kFile, 12, false, 111, 13, std::string("QSYS/QCPFMS\0", 12)},
        {kFileW, 26, false, 0, 26, std::string("QSYS/QCPFMSG\0", 13)},
        {kLib, 4, false, 111, 5, std::string("QSY\0", 4)},
        // The extra text: exactly as long as the buffer fills it without a terminator and gives 0.
        {kExtra, 10, false, 0, 10, "abcdefghij"},
        {kExtra, 9, false, 111, 10, "abcdefghi"},
        {kExtra, 11, false, 0, 10, std::string("abcdefghij\0", 11)},
        {kExtra, 10, true, 4014, 0xEEEE, ""},
        {kSubst, 4, false, 0, 4, std::string("\1\0\2\3", 4)},
        {kSubst, 3, false, 111, 4, std::string("\1\0\2", 3)},
        {kSubst, 4, true, 4014, 0xEEEE, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "call " << c.call << " size " << c.size << " null " << c.nullBuffer);
        // Four elements more than the reader is told about, all filled with '#', make a write past
        // the stated size visible.
        std::vector<char> narrow(c.size + 4, '#');
        std::vector<char16_t> wide(c.size / 2 + 4, u'#');
        char* n = c.nullBuffer ? nullptr : narrow.data();
        char16_t* w = c.nullBuffer ? nullptr : wide.data();
        auto* u = reinterpret_cast<unsigned char*>(n);
        uint32_t needed = 0xEEEE;
        uint32_t code = 0;
        // Some calls name message 1 and others take the latest. Both reach the same message,
        // because the handle holds only one.
        switch (c.call) {
            case kText: code = hlxSV_GetErrText(handle_, n, c.size, &needed); break;
            case kTextW: code = hlxSV_GetErrTextW(handle_, w, c.size, &needed); break;
            case kFile: code = hlxSV_GetErrFileNameIndexed(handle_, 1, n, c.size, &needed); break;
            case kFileW: code = hlxSV_GetErrFileNameW(handle_, w, c.size, &needed); break;
            case kLib: code = hlxSV_GetErrLibName(handle_, n, c.size, &needed); break;
            case kExtra: code = getErrExtraText(handle_, n, c.size, &needed); break;
            case kSubst: code = hlxSV_GetErrSubstText(handle_, u, c.size, &needed); break;
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(needed, c.needed);
        if (c.nullBuffer) continue;
        if (c.call == kTextW || c.call == kFileW) {
            // The expected characters are widened one by one. With size 20 there are ten of them,
            // nine digits and the terminator, and wide[10] must still be '#'. With the odd size 23
            // the copy ends after 11 characters and the spare byte is not used.
            EXPECT_EQ(std::u16string(wide.data(), c.bytes.size()), std::u16string(c.bytes.begin(), c.bytes.end()));
            EXPECT_EQ(wide[c.bytes.size()], u'#') << "nothing beyond the characters copied";
        } else {
            // The whole stated size is compared, not just a string up to its terminator, which is
            // what shows that extra text and data of exactly the buffer's length come without one.
            EXPECT_EQ(std::string(narrow.data(), c.size), c.bytes);
            EXPECT_EQ(narrow[c.size], '#') << "nothing beyond the buffer";
        }
    }
}

// The handle is checked before the buffer: an unknown handle together with a null buffer gives 6,
// and 4014 appears only once the handle is known. Adding 1000 makes a number that no handle in
// this test has.
TEST_F(CopyOutTest, ChecksComeInTheirOrder) {
    char buffer[32];
    uint32_t needed = 0;
    EXPECT_EQ(hlxSV_GetErrText(0, buffer, sizeof buffer, &needed), 6u);
    EXPECT_EQ(hlxSV_GetErrText(handle_ + 1000, nullptr, 0, &needed), 6u);
    EXPECT_EQ(hlxSV_GetErrCount(handle_, nullptr), 4014u);
    EXPECT_EQ(hlxSV_GetErrClassIndexed(handle_, 1, nullptr), 4014u);
    EXPECT_EQ(getErrExtraTextIndexed(0, 1, buffer, sizeof buffer, &needed), 6u);
    EXPECT_EQ(hlxSV_GetErrTextW(handle_, nullptr, 8, &needed), 4014u);

    // A message without file name, library name, extra text or data: 6004 for each item.
    SvMessage* error = frame();
    SvMessage bare("Velmora", "Test", "", 2);
    bare.addToMessageList(16);
    error->copyMessageList();
    EXPECT_EQ(hlxSV_GetErrText(handle_, buffer, sizeof buffer, &needed), 0u) << "an empty text is a text";
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(hlxSV_GetErrFileName(handle_, buffer, sizeof buffer, &needed), 6004u);
    // Index 7 again means the last message. That message exists, so the code is 6004 for the
    // missing item and not 6003 for an empty handle.
    EXPECT_EQ(hlxSV_GetErrLibNameIndexed(handle_, 7, buffer, sizeof buffer, &needed), 6004u);
    EXPECT_EQ(getErrExtraText(handle_, buffer, sizeof buffer, &needed), 6004u);
    EXPECT_EQ(hlxSV_GetErrSubstText(handle_, reinterpret_cast<unsigned char*>(buffer), sizeof buffer, &needed),
              6004u);
    // The wide reader of a failing narrow one reports no needed length and writes nothing.
    char16_t wide[8] = {u'#', u'#'};
    // The preset 77 must become 0, unlike the null buffer case, where the needed length is left as
    // it was.
    needed = 77;
    EXPECT_EQ(hlxSV_GetErrFileNameW(handle_, wide, sizeof wide, &needed), 6004u);
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(wide[0], u'#');

    // Clearing removes the messages but keeps the handle valid, so the next read returns 6003 and
    // not 6.
    EXPECT_EQ(clearErrHandle(handle_), 0u);
    EXPECT_EQ(hlxSV_GetErrText(handle_, buffer, sizeof buffer, &needed), 6003u);
    EXPECT_EQ(clearErrHandle(0), 6u);
    EXPECT_EQ(hlxSV_DeleteErrHandle(handle_ + 1000), 6u);
    EXPECT_EQ(hlxSV_CreateErrHandle(nullptr), 4014u);
}

TEST_F(ErrorHandleTest, MessageTextHandlesKeepTheirFieldsAndLogOnlyWhileTheHistoryLogRuns) {
    uint32_t handle = 0;
    EXPECT_EQ(hlxSV_CreateMessageTextHandle("P", "C", nullptr), 4014u);
    ASSERT_EQ(hlxSV_CreateMessageTextHandleW(u"Velmora", u"Application", &handle), 0u);
    // The object is fetched straight from the handle table, so the checks see the stored fields
    // and not only return codes. The pointer is used only until the handle is deleted below.
    SvMessage* message = messageTextHandles.get(handle);
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message->getProduct(), "Velmora");
    EXPECT_STREQ(message->getComponent(), "Application");
    // A null name is accepted and changes nothing. A name that is too long is cut without an
    // error: 40 characters become 32.
    EXPECT_EQ(hlxSV_SetMessageComponent(handle, nullptr), 0u);
    EXPECT_STREQ(message->getComponent(), "Application");
    EXPECT_EQ(hlxSV_SetMessageProduct(handle, std::string(40, 'p').c_str()), 0u);
    EXPECT_EQ(std::string(message->getProduct()), std::string(32, 'p'));

    EXPECT_EQ(hlxSV_SetMessageClass(handle, 2), 0u);
    // The refused class leaves the 2 set before in place.
    EXPECT_EQ(hlxSV_SetMessageClass(handle, 3), 6005u);
    EXPECT_EQ(message->getClass(), 2u);

    // The history log is off: nothing changes.
    EXPECT_EQ(hlxSV_LogMessageText(handle, "logged", 6), 0u);
    EXPECT_TRUE(message->getText().empty());

    EXPECT_EQ(hlxSV_SetMessageClass(handle + 1000, 0), 6u);
    EXPECT_EQ(hlxSV_LogMessageText(handle + 1000, "x", 1), 6u);
    EXPECT_EQ(hlxSV_DeleteMessageTextHandle(handle), 0u);
    // The number is no longer valid after the first deletion, so a second deletion and a later
    // setter both return 6.
    EXPECT_EQ(hlxSV_DeleteMessageTextHandle(handle), 6u);
    EXPECT_EQ(hlxSV_SetMessageProduct(handle, "P"), 6u);
}

TEST_F(ErrorHandleTest, LogControlWithoutTheDaemon) {
    uint32_t active = 7;
    EXPECT_EQ(hlxSV_IsLogActive(0, nullptr), 4014u);
    // Without a daemon the kind is not checked: even 99 returns 0 and reports inactive. Kind 1
    // gives 6000 only once the daemon runs, as the next test shows. The 7 is set again in each
    // round so that every call must store its own 0.
    for (uint32_t kind : {0u, 1u, 2u, 3u, 99u}) {
        active = 7;
        EXPECT_EQ(hlxSV_IsLogActive(kind, &active), 0u) << kind;
        EXPECT_EQ(active, 0u) << kind;
    }
    EXPECT_EQ(hlxSV_StopLog(1), 0u) << "nothing runs: nothing to stop";
    EXPECT_EQ(isServiceDaemonActive(nullptr), 4014u);
    EXPECT_EQ(isServiceDaemonActive(&active), 0u);
    EXPECT_EQ(active, 0u);
}

TEST_F(ErrorHandleTest, StartLogStartsTheDaemonAndAHistoryEntryReachesIt) {
    ASSERT_EQ(hlxSV_StartLog(0), 0u);
    uint32_t active = 0;
    ASSERT_EQ(isServiceDaemonActive(&active), 0u);
    EXPECT_EQ(active, 1u);
    EXPECT_EQ(hlxSV_IsLogActive(0, &active), 0u);
    EXPECT_EQ(active, 1u);
    EXPECT_EQ(hlxSV_IsLogActive(2, &active), 0u);
    EXPECT_EQ(active, 0u);
    // With the daemon running, kind 1 is refused with 6000 by the query, by the start and, further
    // down, by the stop.
    EXPECT_EQ(hlxSV_IsLogActive(1, &active), 6000u);
    EXPECT_EQ(hlxSV_StartLog(1), 6000u);
    EXPECT_EQ(hlxSV_StartLog(0), 0u) << "already on";

    uint32_t handle = 0;
    ASSERT_EQ(hlxSV_CreateMessageTextHandle("Velmora", "Application", &handle), 0u);
    // The length is in bytes and leaves out the terminator: nine characters of two bytes make 18.
    ASSERT_EQ(hlxSV_LogMessageTextW(handle, u"one entry", 18), 0u);
    EXPECT_EQ(PiWString(messageTextHandles.get(handle)->getText()).toNarrow(), "one entry");
    // The daemon counts the records it wrote to the history log.
    SvHlxsvdEvent control;
    uint32_t count = 0;
    // The daemon writes the record in its own process after the call has returned, so the count is
    // polled, at most 300 times with 10 ms between tries, about three seconds. The check after the
    // loop wants exactly 1, so a record written twice and seen here would fail.
    for (int i = 0; i < 300 && count < 1; ++i) {
        count = control.notify(hlx::service::daemon::kRecordCount, 0, 0);
        if (count < 1) usleep(10000);
    }
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(SvMessage::messageList.empty()) << "message-text handles never join the list";
    hlxSV_DeleteMessageTextHandle(handle);

    // The detail trace as well; stopping one log keeps the daemon, stopping the last ends it.
    ASSERT_EQ(hlxSV_StartLog(2), 0u);
    EXPECT_EQ(hlxSV_StopLog(0), 0u);
    EXPECT_EQ(control.isDaemonActive(), 1);
    EXPECT_EQ(hlxSV_StopLog(1), 6000u);
    // The process number is read while the daemon is still recorded, because the wait after the
    // last stop needs it.
    const uint32_t pid = SvRuntimeCfg::getDaemonProcess().processId;
    EXPECT_EQ(hlxSV_StopLog(2), 0u);
    EXPECT_TRUE(processEnds(pid));
    EXPECT_EQ(control.isDaemonActive(), 0);
}

TEST_F(ErrorHandleTest, StartLogFindsTheDaemonInTheConfiguredInstallPath) {
    // Installed elsewhere than the install root: the program is in the configured path's bin.
    usePrograms(path("no-programs-here"));
    const std::string install = path("elsewhere");
    std::filesystem::create_directories(install + "/bin");
    // The real program is copied, so the start below runs it from the new place. Its directory
    // must exist before the copy.
    std::filesystem::copy_file(std::string(HLX_DAEMON_DIR) + "/hlxsvd", install + "/bin/hlxsvd");
    hlx::test::putString(hlx::os::kHkeyLocalMachine, u"Software\\VYR\\Velmora\\CurrentVersion", u"InstallPath",
                         std::u16string(install.begin(), install.end()));
    ASSERT_EQ(hlxSV_StartLog(0), 0u);
    uint32_t active = 0;
    EXPECT_EQ(hlxSV_IsLogActive(0, &active), 0u);
    EXPECT_EQ(active, 1u);
}

TEST_F(ErrorHandleTest, StartLogReportsADaemonThatCannotStart) {
    usePrograms(path("no-programs-here"));
    // Unlike the test before, no install path is set here, so there is no second place to find the
    // program.
    EXPECT_EQ(hlxSV_StartLog(0), 6006u);
    // Kind 1 would give 6000 with a running daemon. Here it gives 6006, because starting the
    // daemon comes before the check of the kind.
    EXPECT_EQ(hlxSV_StartLog(1), 6006u) << "the daemon comes first";
}

}  // namespace
