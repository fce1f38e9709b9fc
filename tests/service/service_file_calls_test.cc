// The hlxSV_ service-file and service-record calls: the files that the real daemon writes walked and
// taken apart record by record (history log, detail trace, entry/exit trace), a clear while the daemon
// logs, the file names (narrow names measured in a multi-byte code page, against iconv), the refusals
// with their messages, and the problem-record calls that are not supported.
#include "service/settings/service_file_calls.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "nls/nl_language.h"
#include "os/process_identity.h"
#include "platform/handle_tables.h"
#include "service/daemon_control.h"
#include "service/pi_nl_mri_file.h"
#include "service/service_file.h"
#include "service/service_record.h"
#include "service/settings/error_handle_calls.h"
#include "service/settings/service_file_cfg.h"
#include "service/settings/trace_handle_calls.h"
#include "service/sv_hlxsvd_event.h"
#include "service/sv_message.h"
#include "service_file_support.h"
#include "support/code_page_scope.h"
#include "support/message_catalogue.h"
#include "support/service_daemon_fixture.h"

namespace {

namespace ctl = hlx::service::daemon;
using namespace hlx::service::calls;
using Bytes = std::vector<uint8_t>;

// These three number the logs for the daemon's control calls, startLog and the record-count
// notify. The file name calls take the separate k...File constants, so a test has to pair the two
// by hand, for example kDetailKind with kDetailTraceFile.
constexpr uint32_t kHistoryKind = 0;
constexpr uint32_t kDetailKind = 1;
constexpr uint32_t kEntryExitKind = 2;

std::string narrow(const std::u16string& text) { return PiWString(text).toNarrow(); }

std::vector<int32_t> numbersOf(const std::vector<SvMessage>& messages) {
    std::vector<int32_t> numbers;
    for (const SvMessage& message : messages) numbers.push_back(message.getMessageNumber());
    return numbers;
}

// Copies the numbers out while the process-wide list is locked and unlocks before returning, so
// the caller compares a snapshot. This list is separate from the error object that errorNumbers()
// reads.
std::vector<int32_t> listedNumbers() {
    SvMessage::lockMessageList();
    std::vector<int32_t> numbers = numbersOf(SvMessage::messageList);
    SvMessage::unlockMessageList();
    return numbers;
}

// Gives each test an error handle and a record handle, plus helpers that check the return code of
// the call they wrap. Helpers that return a value use EXPECT, because ASSERT can only leave a void
// function; after a failed call they therefore still return whatever the buffer or variable holds.
class ServiceFileCallsTest : public hlx::test::ServiceDaemonFixture {
protected:
    // The language caches and the stored directory length are reset before the shipped catalogues
    // are installed, so that a message text is not looked up through state left by an earlier
    // test. If one of the two creations fails, the test body is skipped, but TearDown still runs.
    void SetUp() override {
        ServiceDaemonFixture::SetUp();
        nlResetLanguageCachesForTest();
        PiNlMriFile::languageDirectoryLength.store(0);
        hlx::test::installShippedCatalogues();
        SvMessage::clearMessageList();
        ASSERT_EQ(hlxSV_CreateErrHandle(&errorHandle_), 0u);
        ASSERT_EQ(hlxSV_CreateServiceRecHandle(&record_), 0u);
    }
    // Files are closed before the record and error handles go, and with error handle 0, so a close
    // here reports into no error object. Results are ignored. The language state is reset again
    // after the base class has finished, so nothing of this test's catalogues carries over.
    void TearDown() override {
        for (uint32_t file : files_) hlxSV_CloseServiceFile(file, 0);
        hlxSV_DeleteServiceRecHandle(record_);
        hlxSV_DeleteErrHandle(errorHandle_);
        SvMessage::clearMessageList();
        ServiceDaemonFixture::TearDown();
        nlResetLanguageCachesForTest();
        PiNlMriFile::languageDirectoryLength.store(0);
    }

    // The messages of the error handle, read through the error-handle calls, oldest first.
    std::string errorText(uint32_t index) {
        char buffer[512];
        // The helper counts from 0 and the call from 1, so errorText(0) asks for message 1.
        EXPECT_EQ(hlxSV_GetErrTextIndexed(errorHandle_, index + 1, buffer, sizeof buffer, nullptr), 0u);
        return buffer;
    }
    // Turns every message of the error object back into its number by parsing the text after the
    // three-letter prefix: "HLX0038 ..." gives 38, since atoi skips the leading zeros' weight and
    // stops at the blank. A text without the prefix gives -1, so it shows up as a mismatch instead
    // of being dropped.
    std::vector<int32_t> errorNumbers() {
        uint32_t count = 0;
        EXPECT_EQ(hlxSV_GetErrCount(errorHandle_, &count), 0u);
        std::vector<int32_t> numbers;
        for (uint32_t i = 0; i < count; ++i) {
            const std::string text = errorText(i);
            numbers.push_back(text.rfind("HLX", 0) == 0 ? std::atoi(text.c_str() + 3) : -1);
        }
        return numbers;
    }

    // Starts the daemon on first use and then the log, so a test can call this without knowing
    // whether the daemon runs. The two calls report success differently: 1 for the start of the
    // daemon, kResultOk for the log. A failed ASSERT leaves this helper only; the calling test
    // goes on.
    void startLog(uint32_t kind) {
        if (!control_.isDaemonActive()) {
            ASSERT_EQ(control_.startDaemon(0, 0, 0), 1);
        }
        ASSERT_EQ(control_.startLog(kind), ctl::kResultOk);
    }
    // Waits (bounded) until the daemon's file of the log holds `count` records.
    void waitForRecords(uint32_t kind, uint32_t count) {
        uint32_t now = 0;
        // Polls up to 300 times with 10 ms between tries, so about 3 seconds plus the time of the
        // calls. The count must match exactly: a log with more records than expected also runs
        // into the limit and fails. A count of 0 would return at once without asking the daemon.
        for (int i = 0; i < 300 && now != count; ++i) {
            now = control_.notify(ctl::kRecordCount, kind, 0);
            if (now != count) usleep(10000);
        }
        ASSERT_EQ(now, count);
    }

    std::string fileName(uint32_t fileType) {
        char buffer[512];
        EXPECT_EQ(hlxSV_GetServiceFileName(fileType, buffer, sizeof buffer, nullptr), 0u);
        return buffer;
    }
    // The handle is remembered for TearDown, so a test need not close it. A test that closes a
    // file itself has to take it out of files_, or it is closed a second time.
    uint32_t open(const std::string& name) {
        uint32_t file = 0;
        EXPECT_EQ(hlxSV_OpenServiceFile(name.c_str(), &file, errorHandle_), 0u) << name;
        files_.push_back(file);
        return file;
    }

    // The size passed is in bytes, 1024 for the 512 units here. The result is built from a pointer
    // and so ends at the first NUL; what follows a NUL inside the record is not compared by
    // callers of this helper.
    std::u16string wideText(uint32_t (*getter)(uint32_t, char16_t*, uint32_t, uint32_t*)) {
        char16_t buffer[512];
        uint32_t needed = 0;
        EXPECT_EQ(getter(record_, buffer, sizeof buffer, &needed), 0u);
        return buffer;
    }
    // For getters whose value is one terminated text. The needed length must count the terminator:
    // "Velmora" has to report 8. A value with a NUL inside would fail the strlen check, which is
    // why message texts go through messageText().
    std::string text(uint32_t (*getter)(uint32_t, char*, uint32_t, uint32_t*)) {
        char buffer[512];
        uint32_t needed = 0;
        EXPECT_EQ(getter(record_, buffer, sizeof buffer, &needed), 0u);
        EXPECT_EQ(needed, std::strlen(buffer) + 1);
        return buffer;
    }
    // Trace data carries no terminator, so the length comes from the needed count and NUL bytes
    // survive. The minimum keeps the copy inside the buffer if a record were longer than 512
    // bytes.
    std::string data(uint32_t (*getter)(uint32_t, uint8_t*, uint32_t, uint32_t*)) {
        uint8_t buffer[512];
        uint32_t needed = 0;
        EXPECT_EQ(getter(record_, buffer, sizeof buffer, &needed), 0u);
        return std::string(reinterpret_cast<char*>(buffer), std::min<size_t>(needed, sizeof buffer));
    }
    // Like data(), but for the message getter's char buffer: it keeps everything the record holds,
    // including the part behind the first NUL.
    std::string messageText() {
        char buffer[512];
        uint32_t needed = 0;
        EXPECT_EQ(hlxSV_GetMessageText(record_, buffer, sizeof buffer, &needed), 0u);
        return std::string(buffer, std::min<size_t>(needed, sizeof buffer));
    }
    uint32_t serviceType() {
        // Starts from 99 so that a call which reports success without storing a type does not look
        // like a real one.
        uint32_t type = 99;
        EXPECT_EQ(hlxSV_GetServiceType(record_, &type, errorHandle_), 0u);
        return type;
    }

    SvHlxsvdEvent control_;
    uint32_t errorHandle_ = 0;
    uint32_t record_ = 0;
    // Every handle that open() got, closed in TearDown.
    std::vector<uint32_t> files_;
};

// Writes two messages through the daemon, then walks the file forwards, past its end and
// backwards, comparing the fields at each stop.
TEST_F(ServiceFileCallsTest, HistoryLogRecordsAreWalkedBothWaysWithTheirFields) {
    startLog(kHistoryKind);
    SvMessage("Velmora", "Service", "HLX0001 first message", 0).write();
    SvMessage("Velmora", "Communication", "HLX0002 second message", 2).write();
    // The daemon writes the file on its own time, so the test waits for both records before
    // opening it; otherwise the counts and the walk below would depend on timing.
    waitForRecords(kHistoryKind, 2);

    const uint32_t file = open(fileName(kHistoryLogFile));
    const std::string user = hlx::os::currentUserName();
    // The stored data is the text, a NUL, the user name and another NUL. The explicit length keeps
    // the first NUL in the string: "HLX0001 first message" has 21 characters, so 22 with it. The
    // second text is one longer, hence 23.
    const std::string first = std::string("HLX0001 first message\0", 22) + user + '\0';
    const std::string second = std::string("HLX0002 second message\0", 23) + user + '\0';
    uint32_t count = 0, largest = 0;
    EXPECT_EQ(hlxSV_GetRecordCount(file, &count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(hlxSV_GetMaxRecordSize(file, &largest), 0u);
    // The maximum covers the record's data alone, without product or component. Both records end
    // in the same user name, so the second is the larger by its one extra character.
    EXPECT_EQ(largest, second.size());

    ASSERT_EQ(hlxSV_ReadOldestRecord(file, record_, errorHandle_), 0u);
    EXPECT_EQ(serviceType(), kMessageRecord);
    EXPECT_EQ(text(hlxSV_GetProduct), "Velmora");
    EXPECT_EQ(text(hlxSV_GetComponent), "Service");
    EXPECT_EQ(wideText(hlxSV_GetComponentW), u"Service");
    EXPECT_EQ(messageText(), first);
    EXPECT_EQ(wideText(hlxSV_GetMessageTextW), u"HLX0001 first message");
    // Looks past the calls at the record object behind the handle. The date and time are not known
    // in advance, so the getters are compared with what the object holds, after checking that the
    // date is not empty.
    const ServiceRecord& read = *serviceRecHandles.get(record_);
    EXPECT_FALSE(read.getDateText().empty());
    EXPECT_EQ(text(hlxSV_GetDateStamp), read.getDateText());
    EXPECT_EQ(text(hlxSV_GetTimeStamp), read.getTimeText());
    EXPECT_EQ(narrow(wideText(hlxSV_GetTimeStampW)), read.getTimeText());

    ASSERT_EQ(hlxSV_ReadNextRecord(file, record_, errorHandle_), 0u);
    EXPECT_EQ(messageText(), second);
    EXPECT_EQ(text(hlxSV_GetComponent), "Communication");
    // Past the newest: 38, and the walk stays on the newest, so Prev gives the one before it.
    EXPECT_EQ(hlxSV_ReadNextRecord(file, record_, errorHandle_), kNoMoreRecords);
    EXPECT_EQ(errorNumbers(), std::vector<int32_t>{38});
    ASSERT_EQ(hlxSV_ReadPrevRecord(file, record_, errorHandle_), 0u);
    EXPECT_EQ(messageText(), first);
    EXPECT_TRUE(errorNumbers().empty()) << "each call starts with a reset error object";
    // The oldest record is the other end of the walk and gives the same code as running past the
    // newest.
    EXPECT_EQ(hlxSV_ReadPrevRecord(file, record_, errorHandle_), kNoMoreRecords);
    // Newest does not depend on where the walk stands, so it also works right after a move that
    // failed.
    ASSERT_EQ(hlxSV_ReadNewestRecord(file, record_, errorHandle_), 0u);
    EXPECT_EQ(messageText(), second);

    // The getters of the other record types refuse a message record and leave the buffer alone.
    uint8_t buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    uint8_t identifier = 0xEE;
    EXPECT_EQ(hlxSV_GetTraceData(record_, buffer, sizeof buffer, nullptr), kWrongRecordType);
    EXPECT_EQ(hlxSV_GetTraceAPIData(record_, buffer, sizeof buffer, nullptr), kWrongRecordType);
    EXPECT_EQ(hlxSV_GetTraceSPIID(record_, &identifier), kWrongRecordType);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), sizeof buffer), "xxxxxxxx");
    EXPECT_EQ(identifier, 0xEE);

    EXPECT_EQ(hlxSV_CloseServiceFile(file, errorHandle_), 0u);
    // The handle is already closed, so TearDown must not close it again. The stale handle is then
    // refused as invalid.
    files_.clear();
    EXPECT_EQ(hlxSV_GetRecordCount(file, &count), kInvalidHandle);
}

// Traces two byte strings, one with a NUL inside, and reads them back newest first.
TEST_F(ServiceFileCallsTest, DetailTraceRecordsGiveBackTheTracedBytes) {
    startLog(kDetailKind);
    uint32_t trace = 0;
    ASSERT_EQ(hlxSV_CreateTraceDataHandle("Velmora", "Communication", &trace), 0u);
    // The length 5 is given explicitly; without it the string would end at the NUL and the test
    // would trace "ab" only.
    const std::string bytes("ab\0cd", 5);
    ASSERT_EQ(hlxSV_LogTraceData(trace, bytes.data(), static_cast<uint32_t>(bytes.size())), 0u);
    ASSERT_EQ(hlxSV_LogTraceData(trace, "second", 6), 0u);
    // The trace handle goes before the wait: records already logged through it must still reach
    // the file.
    hlxSV_DeleteTraceDataHandle(trace);
    waitForRecords(kDetailKind, 2);

    const uint32_t file = open(fileName(kDetailTraceFile));
    ASSERT_EQ(hlxSV_ReadNewestRecord(file, record_, errorHandle_), 0u);
    EXPECT_EQ(serviceType(), kTraceRecord);
    EXPECT_EQ(data(hlxSV_GetTraceData), "second");
    ASSERT_EQ(hlxSV_ReadPrevRecord(file, record_, errorHandle_), 0u);
    EXPECT_EQ(data(hlxSV_GetTraceData), bytes) << "NULs included";
    EXPECT_EQ(text(hlxSV_GetComponent), "Communication");

    // A short buffer gets the first bytes and the whole length.
    uint8_t shortBuffer[3] = {'x', 'x', 'x'};
    uint32_t needed = 0;
    // The size passed is 2 although the array has 3 bytes. The third stays 'x', which shows that
    // nothing is written beyond the stated size, while the needed length still gives all 5 bytes.
    EXPECT_EQ(hlxSV_GetTraceData(record_, shortBuffer, 2, &needed), kBufferTooSmall);
    EXPECT_EQ(needed, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(shortBuffer), 3), "abx");

    // A message getter on a trace record writes nothing.
    char text[8] = "zzzzzzz";
    EXPECT_EQ(hlxSV_GetMessageText(record_, text, sizeof text, &needed), kWrongRecordType);
    EXPECT_STREQ(text, "zzzzzzz");
    char16_t wide[4] = {u'z', u'z', u'z', 0};
    // The wide getter leaves the buffer alone but does store the needed length, so 77 turns into
    // 0.
    needed = 77;
    EXPECT_EQ(hlxSV_GetMessageTextW(record_, wide, sizeof wide, &needed), kWrongRecordType);
    EXPECT_EQ(std::u16string(wide), u"zzz");
    EXPECT_EQ(needed, 0u);
}

// Logs an API entry, an API exit and an SPI exit, and checks that type, event, identifier, data
// and component of each come back through the getters of its own interface.
TEST_F(ServiceFileCallsTest, EntryExitRecordsGiveTheirEventIdentifierAndTracedData) {
    startLog(kEntryExitKind);
    uint32_t api = 0, spi = 0;
    ASSERT_EQ(hlxSV_CreateTraceAPIHandle("Velmora", "Security", &api), 0u);
    ASSERT_EQ(hlxSV_CreateTraceSPIHandle("Velmora", "Transport", &spi), 0u);
    ASSERT_EQ(hlxSV_LogAPIEntry(api, 7, "xyz", 3), 0u);
    // An exit with a null pointer and length 0 is accepted and still makes a record, which appears
    // below with empty data.
    ASSERT_EQ(hlxSV_LogAPIExit(api, 7, nullptr, 0), 0u);
    ASSERT_EQ(hlxSV_LogSPIExit(spi, 9, "q", 1), 0u);
    hlxSV_DeleteTraceAPIHandle(api);
    hlxSV_DeleteTraceSPIHandle(spi);
    waitForRecords(kEntryExitKind, 3);

    const uint32_t file = open(fileName(kEntryExitTraceFile));
    // One row per logged record, oldest first. The event is the value the getters return, 0 for an
    // entry and 1 for an exit; the traced string excludes the event and identifier bytes.
    struct Expected {
        uint32_t type;
        uint32_t event;
        uint8_t identifier;
        std::string traced;
        const char* component;
    };
    const Expected expected[] = {
        {kApiRecord, 0, 7, "xyz", "Security"},
        {kApiRecord, 1, 7, "", "Security"},
        {kSpiRecord, 1, 9, "q", "Transport"},
    };
    ASSERT_EQ(hlxSV_ReadOldestRecord(file, record_, errorHandle_), 0u);
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        // The first record was read by the Oldest call above the loop, so moving on before it
        // would skip it.
        if (i > 0) {
            ASSERT_EQ(hlxSV_ReadNextRecord(file, record_, errorHandle_), 0u);
        }
        const Expected& e = expected[i];
        // Picks the matching getters here and, with the choices swapped, the ones that must refuse
        // the record.
        const bool isApi = e.type == kApiRecord;
        EXPECT_EQ(serviceType(), e.type);
        EXPECT_EQ(text(hlxSV_GetComponent), e.component);
        uint8_t identifier = 0;
        uint32_t event = 99;
        EXPECT_EQ((isApi ? hlxSV_GetTraceAPIID : hlxSV_GetTraceSPIID)(record_, &identifier), 0u);
        EXPECT_EQ(identifier, e.identifier);
        EXPECT_EQ((isApi ? hlxSV_GetTraceAPIType : hlxSV_GetTraceSPIType)(record_, &event, errorHandle_), 0u);
        EXPECT_EQ(event, e.event);
        EXPECT_EQ(data(isApi ? hlxSV_GetTraceAPIData : hlxSV_GetTraceSPIData), e.traced);
        // The getters of the other interface refuse the record; the event getter says so in a message.
        EXPECT_EQ((isApi ? hlxSV_GetTraceSPIID : hlxSV_GetTraceAPIID)(record_, &identifier), kWrongRecordType);
        EXPECT_EQ((isApi ? hlxSV_GetTraceSPIType : hlxSV_GetTraceAPIType)(record_, &event, errorHandle_),
                  kWrongRecordType);
        // One message and not two: the identifier getter takes no error handle, and the event
        // getter resets the object before it reports.
        EXPECT_EQ(errorNumbers(), std::vector<int32_t>{1550});
    }
    // The exit without data: nothing copied, needed length 0.
    ASSERT_EQ(hlxSV_ReadPrevRecord(file, record_, errorHandle_), 0u);
    uint8_t buffer[2] = {'x', 'x'};
    uint32_t needed = 99;
    EXPECT_EQ(hlxSV_GetTraceAPIData(record_, buffer, sizeof buffer, &needed), 0u);
    EXPECT_EQ(needed, 0u);
    // The 'x' has become 0, so the buffer is cleared even when there is no data to copy into it.
    EXPECT_EQ(buffer[0], 0u);
}

// The entry/exit trace holds only the records of the trace handles: the message texts that the
// calls load are traced into the detail trace.
TEST_F(ServiceFileCallsTest, AClearWhileTheDaemonLogsLeavesTheNextRecordVisible) {
    startLog(kEntryExitKind);
    uint32_t api = 0;
    ASSERT_EQ(hlxSV_CreateTraceAPIHandle("Velmora", "Communication", &api), 0u);
    ASSERT_EQ(hlxSV_LogAPIEntry(api, 1, "before", 6), 0u);
    ASSERT_EQ(hlxSV_LogAPIExit(api, 1, "before", 6), 0u);
    // Both records must be in the file before it is cleared. One that arrived later would be
    // counted after the clear, and the expected 0 below would fail.
    waitForRecords(kEntryExitKind, 2);

    const std::string name = fileName(kEntryExitTraceFile);
    const uint32_t file = open(name);
    // The clear goes through this test's own handle while the daemon's log is still started, and
    // neither side is restarted afterwards.
    ASSERT_EQ(hlxSV_ClearServiceFile(file, errorHandle_), 0u);
    uint32_t count = 99;
    EXPECT_EQ(hlxSV_GetRecordCount(file, &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(hlxSV_ReadNewestRecord(file, record_, errorHandle_), kNoMoreRecords);
    EXPECT_EQ(errorNumbers(), std::vector<int32_t>{1552});
    EXPECT_NE(errorText(0).find(name), std::string::npos) << errorText(0);
    // The handle stays valid after the failed read, but its record no longer carries data from an
    // earlier one.
    EXPECT_EQ(serviceRecHandles.get(record_)->getDataLength(), 0u) << "the record handle is emptied";

    ASSERT_EQ(hlxSV_LogAPIEntry(api, 2, "after", 5), 0u);
    hlxSV_DeleteTraceAPIHandle(api);
    // Waits for 1 and not 3: the daemon's count has to start again from the cleared file.
    waitForRecords(kEntryExitKind, 1);
    ASSERT_EQ(hlxSV_ReadNewestRecord(file, record_, errorHandle_), 0u);
    EXPECT_EQ(data(hlxSV_GetTraceAPIData), "after");
    // With a single record in the file there is nothing before it, so the two records from before
    // the clear are not reachable through old links.
    EXPECT_EQ(hlxSV_ReadPrevRecord(file, record_, errorHandle_), kNoMoreRecords);
    EXPECT_EQ(hlxSV_GetRecordCount(file, &count), 0u);
    EXPECT_EQ(count, 1u);
}

// Checks the name of each file type in both forms, then an unknown type, then buffers that are too
// small.
TEST_F(ServiceFileCallsTest, FileNamesOfEachTypeInBothForms) {
    ASSERT_EQ(DetailTraceCfg().setFileName(u"/t/abcdefghijklmnop"), 0u);  // 19 characters
    const struct {
        uint32_t type;
        std::u16string name;
    } cases[] = {
        {kHistoryLogFile, HistoryLogCfg().getFileName()},
        {kNoFile, u""},
        {kDetailTraceFile, u"/t/abcdefghijklmnop"},
        {kEntryExitTraceFile, EntryExitTraceCfg().getFileName()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        char buffer[300];
        char16_t wide[300];
        uint32_t needed = 0;
        EXPECT_EQ(hlxSV_GetServiceFileName(c.type, buffer, sizeof buffer, &needed), 0u);
        EXPECT_EQ(buffer, narrow(c.name));
        // The needed length is in bytes and includes the terminator. These names take one byte per
        // character, so the 19-character name needs 20 narrow and 40 wide. kNoFile succeeds with
        // an empty name and needs 1 and 2.
        EXPECT_EQ(needed, c.name.size() + 1);
        EXPECT_EQ(hlxSV_GetServiceFileNameW(c.type, wide, sizeof wide, &needed), 0u);
        EXPECT_EQ(std::u16string(wide), c.name);
        EXPECT_EQ(needed, 2 * (c.name.size() + 1));
    }
    // A type without a definition: the narrow buffer gets an empty text, no needed length.
    char buffer[8] = "xxxxxxx";
    char16_t wide[4] = {u'x', u'x', u'x', 0};
    uint32_t needed = 77;
    EXPECT_EQ(hlxSV_GetServiceFileName(4, buffer, sizeof buffer, &needed), kNoSuchFileType);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(hlxSV_GetServiceFileNameW(4, wide, sizeof wide, &needed), kNoSuchFileType);
    EXPECT_EQ(std::u16string(wide), u"xxx");
    // Still the starting 77, so neither form stores a needed length for an unknown type.
    EXPECT_EQ(needed, 77u);

    // Too small: narrow 10 bytes hold 9 characters and the terminator; wide sizes in bytes hold whole
    // characters only, an odd size included.
    ASSERT_EQ(DetailTraceCfg().setFileName(u"/t/abcdefghijklmnopq"), 0u);  // 20 characters
    char small[12];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(hlxSV_GetServiceFileName(kDetailTraceFile, small, 10, &needed), kBufferTooSmall);
    // Nine characters, "/t/abcdef", and the terminator fill the 10 bytes; the two '#' behind them
    // must survive. The needed length is 20 characters plus 1.
    EXPECT_EQ(std::string(small, 12), std::string("/t/abcdef\0##", 12));
    EXPECT_EQ(needed, 21u);
    // Both sizes hold 5 whole units, so 4 characters and a terminator. The spare byte of size 11
    // must not add a character.
    for (uint32_t size : {10u, 11u}) {
        SCOPED_TRACE(size);
        char16_t units[8];
        // Both bytes of the fill are the same, so a unit of which just one byte was zeroed can be
        // told apart. With size 11, byte 10 is the low byte of units[5] on a little-endian
        // machine: 0x4141 becomes 0x4100.
        std::fill(std::begin(units), std::end(units), char16_t{0x4141});
        EXPECT_EQ(hlxSV_GetServiceFileNameW(kDetailTraceFile, units, size, &needed), kBufferTooSmall);
        EXPECT_EQ(std::u16string(units, 4), u"/t/a");
        EXPECT_EQ(units[4], 0);
        // The buffer is zeroed byte by byte over its size: an odd size ends in half a unit.
        EXPECT_EQ(units[5], size == 11 ? 0x4100 : 0x4141);
        EXPECT_EQ(needed, 42u);
    }
    // A surrogate pair is never split.
    ASSERT_EQ(DetailTraceCfg().setFileName(u"/t/a\U0001F600b"), 0u);
    char16_t units[6];
    // The 12 bytes hold 6 units, so 5 plus the terminator. The fifth would be the first half of
    // the pair, so the name ends one unit earlier, after "/t/a".
    EXPECT_EQ(hlxSV_GetServiceFileNameW(kDetailTraceFile, units, 12, &needed), kBufferTooSmall);
    EXPECT_EQ(std::u16string(units), u"/t/a");
}

// The narrow name in a code page, one piece per character, by iconv.
std::vector<std::string> iconvPieces(const char* codePage, const std::u16string& name) {
    std::vector<std::string> pieces;
    // iconv_open takes the target first. The explicit little-endian form neither expects nor needs
    // a byte order mark, which matters because each character is converted by itself.
    iconv_t cd = iconv_open(codePage, "UTF-16LE");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (size_t i = 0; i < name.size();) {
        // A high surrogate takes the next unit with it, so a pair becomes one piece. This relies
        // on well-formed names: a high surrogate at the very end would read past the last
        // character.
        size_t units = name[i] >= 0xD800 && name[i] <= 0xDBFF ? 2 : 1;
        std::string in;
        for (size_t k = 0; k < units; ++k) {
            in += static_cast<char>(name[i + k] & 0xFF);
            in += static_cast<char>(name[i + k] >> 8);
        }
        char out[8];
        char* inPtr = in.data();
        char* outPtr = out;
        size_t inLeft = in.size(), outLeft = sizeof out;
        EXPECT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1));
        // iconv lowers outLeft by the bytes it wrote, so the difference is the length of this
        // character: 2 for a kanji in CP932, 4 for U+1F600 in UTF-8.
        pieces.emplace_back(out, sizeof out - outLeft);
        i += units;
    }
    iconv_close(cd);
    return pieces;
}

// Tries every buffer size from 0 to past the full length against a result computed with iconv, so
// that each possible cut inside a multi-byte character is covered.
TEST_F(ServiceFileCallsTest, TheNarrowNameIsMeasuredAndCutInItsMultiByteCodePage) {
    const struct {
        uint32_t codePage;
        const char* iconvName;
        std::u16string name;
    } pages[] = {
        {932, "CP932", u"/t/\u65e5\u672c\u8a9ea\u30c6\u30b9\u30c8.dtl"},
        {65001, "UTF-8", u"/t/\u00e9\u65e5\U0001F600x.dtl"},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.codePage);
        // The scope lasts for the whole iteration, so the name is set and read back under the same
        // code page, and the next page starts from a restored state.
        hlx::test::CodePageScope scope(page.codePage, 437);
        ASSERT_EQ(DetailTraceCfg().setFileName(page.name), 0u);
        const std::vector<std::string> pieces = iconvPieces(page.iconvName, page.name);
        std::string whole;
        for (const std::string& piece : pieces) whole += piece;
        // Without this difference, measuring in wide characters would pass unnoticed. The first
        // name has 14 units but 20 bytes, the second 12 units and 17 bytes.
        ASSERT_GT(whole.size(), page.name.size()) << "the narrow name is longer than the wide one";

        for (uint32_t size = 0; size <= whole.size() + 2; ++size) {
            SCOPED_TRACE(size);
            std::string expected;
            for (const std::string& piece : pieces) {
                // A character goes in only if it fits whole with the terminator behind it. In the
                // first name, size 5 stops at "/t/", because 3 + 2 + 1 is 6; size 6 takes the
                // first kanji.
                if (expected.size() + piece.size() + 1 > size) break;
                expected += piece;
            }
            // One byte more than the call is told about, as a marker directly behind the stated
            // size.
            std::vector<char> buffer(size + 1, '#');
            uint32_t needed = 0;
            const uint32_t rc = hlxSV_GetServiceFileName(kDetailTraceFile, buffer.data(), size, &needed);
            // The terminator must fit too: for the 20-byte name, size 20 is still too small and 21
            // succeeds.
            EXPECT_EQ(rc, size > whole.size() ? 0u : kBufferTooSmall);
            EXPECT_EQ(needed, whole.size() + 1);
            EXPECT_EQ(buffer[size], '#') << "nothing beyond the size";
            // With size 0 not even a terminator may be written and the only byte is the marker, so
            // there is no string to compare.
            if (size == 0) continue;
            EXPECT_EQ(std::string(buffer.data()), expected);
        }
    }
}

// Covers a missing file, a file with foreign content and a service file without records. The first
// two fail on open, the third opens and fails on reading.
TEST_F(ServiceFileCallsTest, AFileThatCannotBeOpenedIsReportedAndNotCreated) {
    const std::string missing = path("no-such.dtl");
    hlx::test::writeBytes(path("not-a-service-file"), {'h', 'e', 'l', 'l', 'o'});
    for (const std::string& name : {missing, path("not-a-service-file")}) {
        SCOPED_TRACE(name);
        uint32_t file = 12345;
        EXPECT_EQ(hlxSV_OpenServiceFile(name.c_str(), &file, errorHandle_), kFileFailed);
        // A failed open leaves the caller's handle variable as it was.
        EXPECT_EQ(file, 12345u);
        EXPECT_EQ(errorNumbers(), std::vector<int32_t>{4018});
        EXPECT_NE(errorText(0).find(name), std::string::npos) << errorText(0);
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    // Still the five bytes written above, so the failed open did not turn the file into a service
    // file or add to it.
    EXPECT_EQ(hlx::test::fileBytes(path("not-a-service-file")).size(), 5u);

    // A file with no record: Oldest and Newest say so with the file's name and empty the record.
    ServiceFile empty(hlx::test::wide(path("empty.dtl")), PiWString(), ServiceFile::kModeCreate);
    // Closed before it is opened by name, so the call works on the finished file alone.
    empty.close();
    const uint32_t file = open(path("empty.dtl"));
    EXPECT_EQ(hlxSV_ReadOldestRecord(file, record_, errorHandle_), kNoMoreRecords);
    EXPECT_EQ(errorNumbers(), std::vector<int32_t>{1552});
    // Next has its own message: 38, where Oldest and Newest on the same empty file give 1552.
    EXPECT_EQ(hlxSV_ReadNextRecord(file, record_, errorHandle_), kNoMoreRecords);
    EXPECT_EQ(errorNumbers(), std::vector<int32_t>{38});
}

// Records that the daemon never writes, in a file made here.
class CraftedFileTest : public ServiceFileCallsTest {
protected:
    // Writes the records in vector order, so the index in records_ is also the position from the
    // oldest. The file is complete and closed before the call opens it. No daemon is started for
    // this.
    void SetUp() override {
        ServiceFileCallsTest::SetUp();
        ServiceFile out(hlx::test::wide(path("crafted.svf")), PiWString(), ServiceFile::kModeCreate);
        for (const auto& [type, bytes] : records_) hlx::test::writeRecord(out, bytes, "Velmora", "Comm", type);
        out.close();
        file_ = open(path("crafted.svf"));
    }
    // Reads the index-th record (oldest first) into the record handle.
    void select(size_t index) {
        // Starts from the oldest every time, so the result does not depend on earlier selections.
        // A failed ASSERT returns from here only, leaving the test to run on with the wrong
        // record.
        ASSERT_EQ(hlxSV_ReadOldestRecord(file_, record_, errorHandle_), 0u);
        for (size_t i = 0; i < index; ++i) ASSERT_EQ(hlxSV_ReadNextRecord(file_, record_, errorHandle_), 0u);
    }

    // Type name and raw data of each record; the tests pick them by the numbers at the right, so a
    // new one belongs at the end. For API records the first byte is the event and the second the
    // identifier, followed by the traced data.
    const std::vector<std::pair<const char*, Bytes>> records_ = {
        {"SVMSG", {'t', 'e', 'x', 't', 0, 'u', 0}},  // 0
        {"SVAPI", {0x01, 5, 'd'}},                   // 1: an event byte neither 0 nor 0x80
        {"SVAPI", {0x00}},                           // 2: too short for the identifier
        {"SVXYZ", {}},                               // 3: no known type
        {"SVERR", {'e'}},                            // 4
        {"SVTRCD", {'t', 'r'}},                      // 5
    };
    // Comes from open(), so the base class closes it.
    uint32_t file_ = 0;
};

TEST_F(CraftedFileTest, RecordsTheGettersRefuse) {
    uint32_t value = 99;
    uint8_t identifier = 0xEE;

    // The bad event byte spoils the event getter alone. The value keeps its 99, and the identifier
    // behind the byte, 5, can still be read.
    select(1);
    EXPECT_EQ(hlxSV_GetTraceAPIType(record_, &value, errorHandle_), kBadEventByte);
    EXPECT_EQ(errorNumbers(), std::vector<int32_t>{1551});
    EXPECT_EQ(value, 99u);
    EXPECT_EQ(hlxSV_GetTraceAPIID(record_, &identifier), 0u);
    EXPECT_EQ(identifier, 5);

    select(2);
    identifier = 0xEE;
    EXPECT_EQ(hlxSV_GetTraceAPIID(record_, &identifier), 0u);
    EXPECT_EQ(identifier, 0xEE) << "nothing stored without an identifier byte";
    // The record's one byte is 0, which in a full record would not be the problem; it is refused
    // because the record is too short.
    EXPECT_EQ(hlxSV_GetTraceAPIType(record_, &value, errorHandle_), kBadEventByte);
    uint8_t buffer[4] = {'x', 'x', 'x', 'x'};
    uint32_t needed = 99;
    // A record too short to hold data counts as one with no data: success and length 0, not a
    // refusal.
    EXPECT_EQ(hlxSV_GetTraceAPIData(record_, buffer, sizeof buffer, &needed), 0u);
    EXPECT_EQ(needed, 0u);

    select(3);
    EXPECT_EQ(hlxSV_GetServiceType(record_, &value, errorHandle_), kWrongRecordType);
    EXPECT_EQ(errorNumbers(), std::vector<int32_t>{1550});
    EXPECT_EQ(value, 99u);
    EXPECT_EQ(hlxSV_GetTraceAPIType(record_, &value, errorHandle_), kWrongRecordType);
    EXPECT_EQ(errorNumbers(), std::vector<int32_t>{1550}) << "reported once";
    // The data getters ask the type without an error handle: the process-wide list is emptied and
    // gets the message, the error object does not.
    EXPECT_EQ(hlxSV_GetMessageText(record_, reinterpret_cast<char*>(buffer), sizeof buffer, &needed),
              kWrongRecordType);
    EXPECT_EQ(listedNumbers(), std::vector<int32_t>{1550});

    select(4);
    // The helper also checks for return code 0, so these two types are known to the service type
    // call even though no getter is tried on them here.
    EXPECT_EQ(serviceType(), kErrorRecord);
    select(5);
    EXPECT_EQ(serviceType(), kTraceRecord);
}

// Damages the links of a good file so that both directions run in a circle, and checks that each
// walk ends with an error and not with the normal end of the records.
TEST_F(CraftedFileTest, AWalkRoundACycleOfLinksEndsWithAFailedMove) {
    // The newest record names the oldest as its next one (and the oldest the newest as its previous):
    // Oldest then Next until 38 would never end; the handle counts the moves since the end it began at.
    Bytes b = hlx::test::fileBytes(path("crafted.svf"));
    // The file header holds the offset of the oldest record at byte 4 and of the newest at byte 8.
    // Inside a record the link to the previous one is at 4 and to the next at 8, so the two writes
    // below close the circle both ways.
    const uint32_t oldest = hlx::test::word(b, 4);
    const uint32_t newest = hlx::test::word(b, 8);
    hlx::test::putWord(b, newest + 8, oldest);
    hlx::test::putWord(b, oldest + 4, newest);
    // The file has been open as file_ since SetUp. The walks use that handle, so the test relies
    // on the links being read from the rewritten file.
    hlx::test::writeBytes(path("crafted.svf"), b);
    struct Walk {
        const char* name;
        uint32_t (*first)(uint32_t, uint32_t, uint32_t);
        uint32_t (*then)(uint32_t, uint32_t, uint32_t);
    };
    for (const Walk& walk : {Walk{"forward", hlxSV_ReadOldestRecord, hlxSV_ReadNextRecord},
                             Walk{"backward", hlxSV_ReadNewestRecord, hlxSV_ReadPrevRecord}}) {
        SCOPED_TRACE(walk.name);
        for (int again = 0; again < 2; ++again) {  // a new walk starts counting again
            ASSERT_EQ(walk.first(file_, record_, errorHandle_), 0u);
            uint32_t rc = 0;
            int moves = 0;
            // The limit ends the test if the circle is not noticed, which would otherwise hang it.
            while (rc == 0 && moves < 100000) {
                rc = walk.then(file_, record_, errorHandle_);
                ++moves;
            }
            EXPECT_EQ(rc, kFileFailed);
            EXPECT_EQ(errorNumbers(), std::vector<int32_t>{925});
            // No more moves than the file could hold records.
            EXPECT_LE(moves, static_cast<int>(b.size() / 105 + 3));
        }
    }
}

// First a table of calls with bad arguments and the messages they must leave, then the exact cuts
// made for buffers that are too short.
TEST_F(CraftedFileTest, BadHandlesNullPointersAndShortBuffers) {
    select(0);  // the message record: "text\0u\0", product "Velmora"
    // Not a handle that any call here has given out, so lookups must fail.
    const uint32_t bad = 4242;
    char text[16];
    char16_t wide[16];
    uint8_t bytes[16];
    uint32_t word = 0;
    uint8_t byte = 0;
    uint32_t needed = 0;
    // The inserts are pieces the message text must contain: the name of the parameter and of the
    // call. They are empty for calls that leave no message.
    struct Case {
        const char* what;
        std::function<uint32_t()> call;
        uint32_t rc;
        std::vector<int32_t> messages;  // in the process-wide list (and the error object, for calls with one)
        std::vector<std::string> inserts;
    };
    // The lambdas share the variables above by reference and run later, in the loop. The rows
    // "date W, null" and "message text W, null" pass a bad handle as well as a null buffer and
    // expect kNullPointer, which fixes the order of the checks: pointer before handle.
    const Case cases[] = {
        {"open without a name", [&] { return hlxSV_OpenServiceFile(nullptr, &word, errorHandle_); }, kNullPointer,
         {4011}, {"serviceFileName", "hlxSV_OpenServiceFile"}},
        {"open without an out handle", [&] { return hlxSV_OpenServiceFile("x", nullptr, errorHandle_); },
         kNullPointer, {4011}, {"serviceFileHandle", "hlxSV_OpenServiceFile"}},
        {"close", [&] { return hlxSV_CloseServiceFile(bad, errorHandle_); }, kInvalidHandle, {4010},
         {"serviceFileHandle", "hlxSV_CloseServiceFile"}},
        {"clear", [&] { return hlxSV_ClearServiceFile(bad, errorHandle_); }, kInvalidHandle, {4010},
         {"serviceFileHandle", "hlxSV_ClearServiceFile"}},
        {"read, file handle", [&] { return hlxSV_ReadOldestRecord(bad, record_, errorHandle_); }, kInvalidHandle,
         {4010}, {"serviceFileHandle", "hlxSV_ReadOldestRecord"}},
        {"read, record handle", [&] { return hlxSV_ReadNextRecord(file_, bad, errorHandle_); }, kInvalidHandle,
         {4010}, {"serviceRecHandle", "hlxSV_ReadNextRecord"}},
        {"service type, handle", [&] { return hlxSV_GetServiceType(bad, &word, errorHandle_); }, kInvalidHandle,
         {4010}, {"serviceRecHandle", "hlxSV_GetServiceType"}},
        {"service type, null", [&] { return hlxSV_GetServiceType(record_, nullptr, errorHandle_); }, kNullPointer,
         {4011}, {"serviceType", "hlxSV_GetServiceType"}},
        {"event type, handle", [&] { return hlxSV_GetTraceSPIType(bad, &word, errorHandle_); }, kInvalidHandle,
         {4010}, {"serviceRecHandle", "hlxSV_GetTraceSPIType"}},
        {"record count, handle", [&] { return hlxSV_GetRecordCount(bad, &word); }, kInvalidHandle, {}, {}},
        {"record count, null", [&] { return hlxSV_GetRecordCount(file_, nullptr); }, kNullPointer, {}, {}},
        {"record size, handle", [&] { return hlxSV_GetMaxRecordSize(bad, &word); }, kInvalidHandle, {}, {}},
        {"record size, null", [&] { return hlxSV_GetMaxRecordSize(file_, nullptr); }, kNullPointer, {}, {}},
        {"create record, null", [&] { return hlxSV_CreateServiceRecHandle(nullptr); }, kNullPointer, {}, {}},
        {"delete record", [&] { return hlxSV_DeleteServiceRecHandle(bad); }, kInvalidHandle, {}, {}},
        {"file name, null", [&] { return hlxSV_GetServiceFileName(0, nullptr, 10, &needed); }, kNullPointer, {}, {}},
        {"file name W, null", [&] { return hlxSV_GetServiceFileNameW(0, nullptr, 10, &needed); }, kNullPointer, {},
         {}},
        {"product, handle", [&] { return hlxSV_GetProduct(bad, text, sizeof text, &needed); }, kInvalidHandle, {},
         {}},
        {"product, null", [&] { return hlxSV_GetProduct(record_, nullptr, 16, &needed); }, kNullPointer, {}, {}},
        {"date W, null", [&] { return hlxSV_GetDateStampW(bad, nullptr, 16, &needed); }, kNullPointer, {}, {}},
        {"time W, handle", [&] { return hlxSV_GetTimeStampW(bad, wide, sizeof wide, &needed); }, kInvalidHandle,
         {}, {}},
        {"message text, handle", [&] { return hlxSV_GetMessageText(bad, text, sizeof text, &needed); },
         kInvalidHandle, {}, {}},
        {"message text, null", [&] { return hlxSV_GetMessageText(record_, nullptr, 16, &needed); }, kNullPointer,
         {}, {}},
        {"message text W, null", [&] { return hlxSV_GetMessageTextW(bad, nullptr, 16, &needed); }, kNullPointer,
         {}, {}},
        {"trace data, handle", [&] { return hlxSV_GetTraceData(bad, bytes, sizeof bytes, &needed); },
         kInvalidHandle, {}, {}},
        {"API identifier, handle", [&] { return hlxSV_GetTraceAPIID(bad, &byte); }, kInvalidHandle, {}, {}},
        {"SPI data, handle", [&] { return hlxSV_GetTraceSPIData(bad, bytes, sizeof bytes, &needed); },
         kInvalidHandle, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both stores are emptied before each case. Calls without an error handle do not reset the
        // object, so messages of the previous case could otherwise be taken for this one's.
        SvMessage::clearMessageList();
        SvMessage::lookupErrHandle(errorHandle_)->reset();
        EXPECT_EQ(c.call(), c.rc);
        EXPECT_EQ(listedNumbers(), c.messages);
        if (c.inserts.empty()) continue;
        EXPECT_EQ(errorNumbers(), c.messages);
        for (const std::string& insert : c.inserts) EXPECT_NE(errorText(0).find(insert), std::string::npos) << errorText(0);
    }

    // Short buffers: the text getters cut before a terminator, the data getters copy the first bytes;
    // each reports the whole length.
    const struct {
        uint32_t size;
        uint32_t rc;
        const char* narrowText;
    } shortCases[] = {
        {16, 0, "Velmora"},
        {8, 0, "Velmora"},  // the wide form: 8 bytes are 4 characters
        {7, kBufferTooSmall, "Velmor"},
        {1, kBufferTooSmall, ""},
    };
    for (const auto& c : shortCases) {
        SCOPED_TRACE(c.size);
        std::memset(text, '#', sizeof text);
        EXPECT_EQ(hlxSV_GetProduct(record_, text, c.size, &needed), c.rc);
        EXPECT_EQ(needed, 8u);
        EXPECT_STREQ(text, c.narrowText);
        std::fill(std::begin(wide), std::end(wide), u'#');
        const uint32_t wideRc = hlxSV_GetProductW(record_, wide, c.size, &needed);
        // Size / 2 is the number of whole units, which must exceed the 7 characters to leave room
        // for the terminator. Of these sizes just 16 does.
        EXPECT_EQ(wideRc, c.size / 2 > 7 ? 0u : kBufferTooSmall);
        EXPECT_EQ(needed, 16u);
        // Size 1 holds no wide unit, so there is no terminated text to read. It also keeps the
        // unsigned size / 2 - 1 from wrapping around, which would make substr return the whole
        // name.
        if (c.size >= 2) {
            EXPECT_EQ(std::u16string(wide), std::u16string(u"Velmora").substr(0, c.size / 2 - 1));
        }
    }
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(hlxSV_GetMessageText(record_, text, 3, &needed), kBufferTooSmall);
    // The data form copies 3 bytes and adds no terminator: the fourth is still '#'. The needed 7
    // covers "text", NUL, "u" and NUL.
    EXPECT_EQ(std::string(text, 4), "tex#");
    EXPECT_EQ(needed, 7u);
    std::fill(std::begin(wide), std::end(wide), u'#');
    // Six bytes are 3 units, again without a terminator, and the needed length is 7 units of 2
    // bytes.
    EXPECT_EQ(hlxSV_GetMessageTextW(record_, wide, 6, &needed), kBufferTooSmall);
    EXPECT_EQ(std::u16string(wide, 4), u"tex#");
    EXPECT_EQ(needed, 14u);
    EXPECT_EQ(hlxSV_GetMessageTextW(record_, wide, sizeof wide, &needed), 0u);
    EXPECT_EQ(std::u16string(wide), u"text");
}

// Runs without the fixture, since these calls need neither a daemon nor a real handle.
TEST(ProblemRecordCalls, AreNotSupportedAndTouchNothing) {
    using TextCall = uint32_t (*)(uint32_t, char*, uint32_t, uint32_t*);
    using ValueCall = uint32_t (*)(uint32_t, uint32_t*);
    const TextCall textCalls[] = {hlxSV_GetProblemID,      hlxSV_GetProblemText,     hlxSV_GetFailProductID,
                                  hlxSV_GetFailVersion,    hlxSV_GetCurrentFix,      hlxSV_GetPreviousFix,
                                  hlxSV_GetFailPathName,   hlxSV_GetFailModule,      hlxSV_GetFailMethod,
                                  hlxSV_GetSymptomString,  hlxSV_GetOriginSystemID,  hlxSV_GetOriginSystemIPAddr};
    const ValueCall valueCalls[] = {hlxSV_GetProblemType, hlxSV_GetCreatedBy, hlxSV_GetSeverity,
                                    hlxSV_GetProblemStatus};
    // The second call passes handle 0 and null pointers and must give the same kNotSupported, not
    // an invalid-handle or null-pointer code. The first shows that valid buffers keep their
    // contents.
    for (TextCall call : textCalls) {
        char buffer[4] = {'a', 'b', 'c', 'd'};
        uint32_t needed = 0x1234;
        EXPECT_EQ(call(1, buffer, sizeof buffer, &needed), kNotSupported);
        EXPECT_EQ(std::string(buffer, 4), "abcd");
        EXPECT_EQ(needed, 0x1234u);
        EXPECT_EQ(call(0, nullptr, 0, nullptr), kNotSupported);
    }
    for (ValueCall call : valueCalls) {
        uint32_t value = 0x5678;
        EXPECT_EQ(call(1, &value), kNotSupported);
        EXPECT_EQ(value, 0x5678u);
        EXPECT_EQ(call(0, nullptr), kNotSupported);
    }
}

}  // namespace
