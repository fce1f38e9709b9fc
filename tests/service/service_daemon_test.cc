// The service daemon program and its control from the library: started once per user, its logs
// started and stopped by the control messages with their results, records taken from the queue
// windows and written to the logs' service files, a crashed daemon's slots taken over, and a start that never gets ready failing in time.
#include "service/sv_hlxsvd_event.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "os/file.h"
#include "os/kernel_handles.h"
#include "os/named_objects.h"
#include "os/process.h"
#include "os/wait.h"
#include "os/window_messages.h"
#include "platform/ope_layer.h"
#include "platform/ope_storage.h"
#include "service/daemon_control.h"
#include "service/pwsd.h"
#include "service/service_file.h"
#include "service/service_record.h"
#include "service/settings/service_file_cfg.h"
#include "service/sv_ope_env.h"
#include "service/sv_runtime_cfg.h"
#include "service/user_object_name.h"
#include "support/service_daemon_fixture.h"

namespace {

namespace ctl = hlx::service::daemon;

// A record of the log of one service type, with its type tag and pool.
class LogRecord : public pwsd {
public:
    LogRecord(uint32_t serviceType, const char* tag, const char* pool, const char* product, const char* component)
        : pwsd(product, component), serviceType_(serviceType), tag_(tag), pool_(pool) {}
    const char* typeName() const override { return tag_; }
    uint32_t queueWindow() const override { return SvRuntimeCfg::getQueueWindow(serviceType_); }
    const char* poolName() override { return cachedPoolName(pool_); }
    bool isServiceActive() const override { return SvRuntimeCfg::isActive(serviceType_) != 0; }

private:
    uint32_t serviceType_;
    const char* tag_;
    const char* pool_;
};

struct DetailRecord : LogRecord {
    DetailRecord(const char* product, const char* component)
        : LogRecord(2, "SVTRCD", "SvDTracePool", product, component) {}
};

struct HistoryRecord : LogRecord {
    HistoryRecord(const char* product, const char* component)
        : LogRecord(1, "SVMSG", "SvHstLogPool", product, component) {}
};


struct ReadBack {
    std::string product, component, type, text;
    uint32_t processId = 0, entryType = 0;
};

// The records of a service file, newest first, read the way the record interface reads them.
std::vector<ReadBack> newestFirst(const PiWString& path) {
    std::vector<ReadBack> records;
    ServiceFile file(path, PiWString(), ServiceFile::kModeRead);
    EXPECT_EQ(file.hasFailed(), 0u);
    if (file.hasFailed() != 0) return records;
    const uint32_t count = file.getRecordCount();
    ServiceRecord record;
    for (uint32_t i = 0; i < count; ++i) {
        file.read(record, ServiceFile::kBackward);
        if (file.hasFailed() != 0) break;
        const auto* data = reinterpret_cast<const char*>(record.getData());
        records.push_back({record.getProduct(), record.getComponent(), record.getServiceType(),
                           data == nullptr ? std::string() : std::string(data, record.getDataLength()),
                           record.getProcessId(), record.getEntryType()});
    }
    return records;
}

class ServiceDaemonTest : public hlx::test::ServiceDaemonFixture {
protected:
    void TearDown() override {
        ServiceDaemonFixture::TearDown();
        unsetenv("FAKE_DAEMON_HANG");
    }
    // A program directory whose "hlxsvd" is the fake daemon helper.
    std::string fakeDaemonDirectory() {
        const std::string dir = path("fake-bin");
        std::filesystem::create_directories(dir);
        std::filesystem::create_symlink(hlx::test::helperPath("fake_daemon"), dir + "/hlxsvd");
        return dir;
    }
    std::string fakeDaemonArguments() {
        std::ifstream in(path("fake-daemon-args"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(ServiceDaemonTest, StartsOnceAndStopDaemonLeavesTheBlockInactive) {
    SvHlxsvdEvent control;
    EXPECT_EQ(control.isDaemonActive(), 0);
    EXPECT_EQ(control.stopDaemon(), 1) << "nothing to stop";
    EXPECT_EQ(control.notify(ctl::kStopDaemon, 0, 0), 0u);

    ASSERT_EQ(control.startDaemon(0, 0, 0), 1);
    EXPECT_EQ(control.isDaemonActive(), 1);
    const uint32_t pid = SvRuntimeCfg::getDaemonProcess().processId;
    EXPECT_NE(pid, 0u);
    EXPECT_NE(pid, hlx::os::currentProcessId());
    EXPECT_NE(SvRuntimeCfg::getQueueWindow(0), 0u);

    // A second start finds it running and starts nothing.
    EXPECT_EQ(control.startDaemon(1, 1, 1), 1);
    EXPECT_EQ(SvRuntimeCfg::getDaemonProcess().processId, pid);

    // The ready event is gone with its last handle: nothing is left that blocks a later start.
    char name[64];
    EXPECT_EQ(hlx::os::NamedEvent::open(control.eventName(name)), nullptr);
    EXPECT_EQ(std::string(name), "SvHlxsvdEvent");

    EXPECT_EQ(control.stopDaemon(), 1);
    EXPECT_EQ(control.isDaemonActive(), 0);
    for (uint32_t type = 0; type < 4; ++type) EXPECT_EQ(SvRuntimeCfg::isActive(type), 0) << type;
    // And it starts again at once, also while the old one is still ending.
    EXPECT_EQ(control.startDaemon(1, 0, 0), 1);
    EXPECT_NE(SvRuntimeCfg::getDaemonProcess().processId, pid);
    EXPECT_TRUE(processEnds(pid));
}

TEST_F(ServiceDaemonTest, EachLogStartsAndStopsWithItsControlResults) {
    SvHlxsvdEvent control;
    ASSERT_EQ(control.startDaemon(0, 0, 0), 1);
    for (uint32_t kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(control.isLogActive(kind), 0);
        EXPECT_EQ(control.startLog(kind), ctl::kResultOk);
        EXPECT_EQ(control.isLogActive(kind), 1);
        EXPECT_EQ(SvRuntimeCfg::isActive(kind + 1), 1);
        PiWString path;
        control.logFilePath(path, kind);
        EXPECT_FALSE(path.empty());
        EXPECT_EQ(control.startLog(kind), ctl::kResultOk) << "already running";
    }
    EXPECT_EQ(control.isAnyLogActive(), 1);

    // Kinds beyond 2 send nothing: the block's controlResult comes back as it stands.
    SvRuntimeCfg::setControlResult(777);
    EXPECT_EQ(control.startLog(3), 777u);
    EXPECT_EQ(control.stopLog(5), 777u);
    EXPECT_EQ(control.isLogActive(5), 0);
    PiWString none;
    control.logFilePath(none, 5);
    EXPECT_TRUE(none.empty());
    // The daemon's own answers.
    EXPECT_EQ(control.notify(ctl::kStartLog, 3, 0), ctl::kResultBadKind);
    EXPECT_EQ(SvRuntimeCfg::getControlResult(), ctl::kResultBadKind);
    EXPECT_EQ(control.notify(0x8100, 0, 0), ctl::kResultUnknown);

    EXPECT_EQ(control.stopLog(1), ctl::kResultOk);
    EXPECT_EQ(control.isLogActive(1), 0);
    EXPECT_EQ(control.stopLog(1), ctl::kResultOk) << "not running";
    EXPECT_EQ(control.isAnyLogActive(), 1);

    // Stop daemon stops every log first.
    EXPECT_EQ(control.stopDaemon(), 1);
    EXPECT_EQ(control.isAnyLogActive(), 0);
    for (uint32_t type = 0; type < 4; ++type) EXPECT_EQ(SvRuntimeCfg::isActive(type), 0) << type;
}

TEST_F(ServiceDaemonTest, LogsSetToStartWithTheDaemonStartUnlessNoAuto) {
    ASSERT_EQ(DetailTraceCfg().setActivateQueueOnStartup(1), 0u);
    SvHlxsvdEvent control;
    ASSERT_EQ(control.startDaemon(0, 0, 0), 1);  // "noauto "
    EXPECT_EQ(control.isAnyLogActive(), 0);
    ASSERT_EQ(control.stopDaemon(), 1);

    ASSERT_EQ(control.startDaemon(0, 0, 1), 1);
    EXPECT_EQ(control.isLogActive(0), 0);
    EXPECT_EQ(control.isLogActive(1), 1);
    EXPECT_EQ(control.isLogActive(2), 0);
    PiWString path;
    control.logFilePath(path, 1);
    EXPECT_EQ(path, DetailTraceCfg().getFileName());
}

TEST_F(ServiceDaemonTest, RecordsArriveAndMalformedElementsAreDropped) {
    SvHlxsvdEvent control;
    ASSERT_EQ(control.startDaemon(0, 0, 0), 1);
    ASSERT_EQ(control.startLog(1), ctl::kResultOk);
    const uint32_t window = SvRuntimeCfg::getQueueWindow(2);

    for (int i = 0; i < 3; ++i) {
        DetailRecord record("Velmora", "Communication");
        const std::string text = "picoos: record " + std::to_string(i);
        record.append(text.data(), static_cast<uint32_t>(text.size()));
        record.write();
    }
    // Malformed: no mapping behind wParam, another message, an element of the wrong log.
    EXPECT_TRUE(hlx::os::postMessage(window, PiSvQueueConst::ADD_ENTRY, 0x7FFFFFF0, 0));
    EXPECT_TRUE(hlx::os::postMessage(window, PiSvQueueConst::ADD_ENTRY + 1, 0, 0));
    opeProcessInfo env;
    ASSERT_EQ(getSvOpeEnv(&env), 1);
    {
        PiSvQueueElement element;
        element.setRequestType(PiSvQueueConst::ADD_ENTRY);
        element.setServiceType("SVMSG");  // a history-log record at the detail trace's window
        opeSharedStorage storage;
        void* address = nullptr;
        ASSERT_EQ(opeAllocSharedStorage(env, nullptr, PiSvQueueElement::kSize, &storage, &address), 0u);
        std::memcpy(address, element.bytes(), PiSvQueueElement::kSize);
        opeProcessInfo daemon = SvRuntimeCfg::getDaemonProcess();
        ASSERT_EQ(opeGiveSharedStorage(env, daemon, &storage), 0u);
        EXPECT_TRUE(hlx::os::postMessage(window, PiSvQueueConst::ADD_ENTRY, static_cast<uint32_t>(storage.duplicate.handle), 0));
        opeFreeSharedStorate(env, &storage);
    }
    // A send is served after the posts before it on the control window, but the queue window is
    // another: the count is asked until the records are there.
    uint32_t count = 0;
    for (int i = 0; i < 200 && count < 3; ++i) {
        count = control.notify(ctl::kRecordCount, 1, 0);
        if (count < 3) usleep(10000);
    }
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(control.isDaemonActive(), 1) << "malformed input does not end the daemon";
    EXPECT_EQ(control.notify(ctl::kRecordCount, 0, 0), 0u) << "the history log does not run";
    EXPECT_EQ(control.stopDaemon(), 1);
}

TEST_F(ServiceDaemonTest, ACrashedDaemonsSlotsAreTakenOver) {
    SvHlxsvdEvent control;
    ASSERT_EQ(control.startDaemon(0, 0, 0), 1);
    ASSERT_EQ(control.startLog(0), ctl::kResultOk);
    const uint32_t pid = SvRuntimeCfg::getDaemonProcess().processId;
    auto process = hlx::os::Process::open(pid);
    ASSERT_NE(process, nullptr);
    ASSERT_TRUE(process->terminate(9));
    ASSERT_TRUE(processEnds(pid));

    // Its slots are still set, but a dead daemon does not count.
    EXPECT_EQ(SvRuntimeCfg::isActive(0), 1);
    EXPECT_EQ(SvRuntimeCfg::isActive(1), 1);
    EXPECT_EQ(control.isDaemonActive(), 0);
    EXPECT_EQ(control.isLogActive(0), 0);
    EXPECT_EQ(control.notify(ctl::kStartLog, 0, 0), 0u) << "nothing is sent to a dead daemon";

    // A new daemon takes over: the old log slot is cleared until the log starts again.
    ASSERT_EQ(control.startDaemon(0, 0, 0), 1);
    EXPECT_NE(SvRuntimeCfg::getDaemonProcess().processId, pid);
    EXPECT_EQ(SvRuntimeCfg::isActive(1), 0);
    EXPECT_EQ(control.startLog(0), ctl::kResultOk);
    EXPECT_EQ(control.isLogActive(0), 1);
}

TEST_F(ServiceDaemonTest, AStartThatNeverGetsReadyFailsWithoutHanging) {
    usePrograms(fakeDaemonDirectory());
    SvHlxsvdEvent control;
    // The program ends before it signals: the start fails at once, and passes the arguments in order.
    EXPECT_EQ(control.startDaemon(1, 0, 0), 0);
    EXPECT_EQ(fakeDaemonArguments(), "nomsg\nnoauto\n");
    EXPECT_EQ(control.startDaemon(0, 0, 0), 0);
    EXPECT_EQ(fakeDaemonArguments(), "nogui\nnomsg\nnoauto\n");
    EXPECT_EQ(control.startDaemon(1, 1, 1), 0);
    EXPECT_EQ(fakeDaemonArguments(), "");

    // The program runs but never signals: the start gives up after the time-out and ends it.
    setenv("FAKE_DAEMON_HANG", "1", 1);
    hlx::service::setDaemonStartTimeoutForTest(200);
    EXPECT_EQ(control.startDaemon(0, 0, 0), 0);

    // No program at all.
    usePrograms(path("no-such-dir"));
    EXPECT_EQ(control.startDaemon(0, 0, 0), 0);

    // Nothing of the failed starts blocks the real daemon.
    unsetenv("FAKE_DAEMON_HANG");
    usePrograms(HLX_DAEMON_DIR);
    EXPECT_EQ(control.startDaemon(0, 0, 0), 1);
    EXPECT_EQ(control.stopDaemon(), 1);
}

TEST_F(ServiceDaemonTest, AReadyEventThatExistsMeansAnotherStartIsUnderWay) {
    SvHlxsvdEvent control;
    opeProcessInfo env;
    ASSERT_EQ(getSvOpeEnv(&env), 1);
    char name[64];
    opeHandle event;
    ASSERT_EQ(opeCreateEvent(env, control.eventName(name), &event), 0u);
    EXPECT_EQ(control.startDaemon(0, 0, 0), 0);
    opeCloseEvent(env, &event);
    EXPECT_EQ(control.startDaemon(0, 0, 0), 1);
}

}  // namespace

TEST_F(ServiceDaemonTest, RecordsWrittenByTheLibraryComeBackFromTheServiceFiles) {
    SvHlxsvdEvent control;
    ASSERT_EQ(control.startDaemon(0, 0, 0), 1);
    ASSERT_EQ(control.startLog(1), ctl::kResultOk);
    ASSERT_EQ(control.startLog(0), ctl::kResultOk);
    for (int i = 0; i < 3; ++i) {
        DetailRecord record("Velmora", "Communication");
        const std::string text = "picoos: trace " + std::to_string(i);
        record.append(text.data(), static_cast<uint32_t>(text.size()));
        record.write();
    }
    for (uint32_t type = 1; type <= 2; ++type) {
        HistoryRecord record("Velmora", "Service");
        record.setEntryType(type);
        const std::string text = "message " + std::to_string(type);
        record.append(text.data(), static_cast<uint32_t>(text.size()));
        record.write();
    }
    // The count comes from the file: it grows as the log threads write.
    uint32_t detail = 0, history = 0;
    for (int i = 0; i < 200 && (detail < 3 || history < 2); ++i) {
        detail = control.notify(ctl::kRecordCount, 1, 0);
        history = control.notify(ctl::kRecordCount, 0, 0);
        if (detail < 3 || history < 2) usleep(10000);
    }
    ASSERT_EQ(detail, 3u);
    ASSERT_EQ(history, 2u);

    // The published paths are the settings' files, written private to the user, and read back while
    // the daemon still holds them.
    PiWString detailPath, historyPath;
    control.logFilePath(detailPath, 1);
    control.logFilePath(historyPath, 0);
    EXPECT_EQ(detailPath, DetailTraceCfg().getFileName());
    EXPECT_EQ(historyPath, HistoryLogCfg().getFileName());
    for (const PiWString* path : {&detailPath, &historyPath}) {
        struct stat info;
        ASSERT_EQ(stat(hlx::os::pathFromWide(*path).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    const uint32_t pid = hlx::os::currentProcessId();
    std::vector<ReadBack> traces = newestFirst(detailPath);
    ASSERT_EQ(traces.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(traces[i].text, "picoos: trace " + std::to_string(2 - i));
        EXPECT_EQ(traces[i].product, "Velmora");
        EXPECT_EQ(traces[i].component, "Communication");
        EXPECT_EQ(traces[i].type, "SVTRCD");
        EXPECT_EQ(traces[i].processId, pid);
        EXPECT_EQ(traces[i].entryType, 0u);
    }
    std::vector<ReadBack> messages = newestFirst(historyPath);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "message 2");
    EXPECT_EQ(messages[0].entryType, 2u);
    EXPECT_EQ(messages[1].text, "message 1");
    EXPECT_EQ(messages[1].entryType, 1u);
    EXPECT_EQ(messages[1].type, "SVMSG");
    EXPECT_EQ(messages[1].component, "Service");

    // The records stay in the file after the daemon ends, and a new daemon appends to them.
    ASSERT_EQ(control.stopDaemon(), 1);
    EXPECT_EQ(newestFirst(detailPath).size(), 3u);
    ASSERT_EQ(control.startDaemon(0, 0, 0), 1);
    ASSERT_EQ(control.startLog(1), ctl::kResultOk);
    {
        DetailRecord record("Velmora", "Communication");
        record.append("picoos: later", 13);
        record.write();
    }
    ASSERT_EQ(control.stopLog(1), ctl::kResultOk);
    traces = newestFirst(detailPath);
    ASSERT_EQ(traces.size(), 4u);
    EXPECT_EQ(traces[0].text, "picoos: later");
    EXPECT_EQ(traces[3].text, "picoos: trace 0");
}

TEST_F(ServiceDaemonTest, TheFileKeepsTheSettingsMaximumSizeAndWrap) {
    // 1 KiB without wrapping: the records that do not fit are dropped, the file stays within its size.
    DetailTraceCfg settings;
    ASSERT_EQ(settings.setMaxFileSize(1), 0u);
    ASSERT_EQ(settings.setFileWrap(0), 0u);
    SvHlxsvdEvent control;
    ASSERT_EQ(control.startDaemon(0, 0, 0), 1);
    ASSERT_EQ(control.startLog(1), ctl::kResultOk);
    const std::string text(100, 'x');
    for (int i = 0; i < 30; ++i) {
        DetailRecord record("Velmora", "Communication");
        record.append(text.data(), static_cast<uint32_t>(text.size()));
        record.write();
    }
    // Stopping the log takes what was posted before it.
    ASSERT_EQ(control.stopLog(1), ctl::kResultOk);
    PiWString path = settings.getFileName();
    std::vector<ReadBack> kept = newestFirst(path);
    EXPECT_GT(kept.size(), 0u);
    EXPECT_LT(kept.size(), 10u);
    struct stat info;
    ASSERT_EQ(stat(hlx::os::pathFromWide(path).c_str(), &info), 0);
    EXPECT_LE(info.st_size, 1024);
    for (const ReadBack& record : kept) EXPECT_EQ(record.text, text);
}

TEST_F(ServiceDaemonTest, AFileThatCannotBeOpenedRefusesTheLog) {
    std::ofstream(path("plain-file")) << "x";
    std::filesystem::create_symlink(path("plain-file"), path("link.dtl"));
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"folder is a file", path("plain-file") + "/DtTrace.dtl"},
        {"the file is a symbolic link", path("link.dtl")},
    };
    SvHlxsvdEvent control;
    ASSERT_EQ(control.startDaemon(0, 0, 0), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(DetailTraceCfg().setFileName(std::u16string(c.name.begin(), c.name.end())), 0u);
        EXPECT_EQ(control.startLog(1), ctl::kResultFileNotOpened);
        EXPECT_EQ(control.isLogActive(1), 0);
    }
}
