/*
 * Exercises a record object that gathers bytes in a shared pool and, on write, posts a queue
 * element describing them to a daemon. The runtime configuration block says whether the service is
 * active and which process and window receive the element, so it must be attached before a
 * receiver or a record is used. DaemonReceiver plays the daemon: it owns the pool, takes the
 * elements, copies out the bytes and frees the storage. The tests follow a record along this path,
 * then break it at each stage and check that the pool ends up empty and that later records still
 * arrive.
 */
#include "service/pwsd.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/pi_co_comm_cfg.h"
#include "service/sv_ope_env.h"
#include "service/sv_runtime_cfg.h"
#include "support/daemon_receiver.h"
#include "support/test_root.h"

namespace {

using hlx::test::DaemonReceiver;

// The receiver, the activation calls and DetailRecord's overrides must all use this same service
// number, or the record would look at another service's state and window.
constexpr uint32_t kDetailTrace = 2;

// A detail-trace record, as the trace streams are.
class DetailRecord : public pwsd {
public:
    using pwsd::pwsd;
    const char* typeName() const override { return "SVTRCD"; }
    // Read from the block at each call and not kept, so a record that already exists follows a
    // later activation with another window.
    uint32_t queueWindow() const override { return SvRuntimeCfg::getQueueWindow(kDetailTrace); }
    // This must be the base name the receiver is created with; the logged-on user is added to it,
    // as in "SvDTracePool@USER01".
    const char* poolName() override { return cachedPoolName("SvDTracePool"); }
    bool isServiceActive() const override { return SvRuntimeCfg::isActive(kDetailTrace) != 0; }
};

// The length is passed on its own, so no terminator enters the record, and an empty text is an
// append of zero bytes.
void appendText(pwsd& record, const std::string& text) {
    record.append(text.data(), static_cast<uint32_t>(text.size()));
}

uint32_t threadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

// Activates the detail trace with the receiver's window and checks that a record written now is the
// first and only one the receiver has: nothing before it was queued.
void expectOnlyRecord(DaemonReceiver& daemon, pwsd& record, const std::string& text) {
    // Activating again matters because callers have switched the service off or pointed it at
    // another window. Records arrive in the order they were posted, so an earlier stray one would
    // take the first place and fail the comparison.
    SvRuntimeCfg::activate(kDetailTrace, daemon.window());
    appendText(record, text);
    record.write();
    auto records = daemon.waitFor(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bytes, text);
    EXPECT_EQ(daemon.refused(), 0u);
}

class PwsdTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        attachRuntimeCfg();
        // The pointer must have left the built-in default block, since the tests need the attached
        // one.
        ASSERT_NE(svRuntimeCfgPtr.load(), &svRuntimeCfgDefault);
    }
    void TearDown() override {
        // The receiver holds the service's slot in the block, so it is destroyed before the block
        // is detached.
        receiver_.reset();
        detachRuntimeCfg();
        closeSvOpeEnv();
        TestRoot::TearDown();
    }

    // Starts a receiver whose pool has poolSize bytes. With activate false it listens, but the
    // service stays off. A second call destroys the first receiver, so a reference returned
    // earlier must not be used after it.
    DaemonReceiver& receive(uint32_t poolSize, bool activate = true) {
        // The explicit reset is needed because assignment alone would construct the new receiver
        // before it destroyed the old one.
        receiver_.reset();  // one daemon at a time: it owns the pool's name and the service's slot
        receiver_ = std::make_unique<DaemonReceiver>(kDetailTrace, "SvDTracePool", poolSize, activate);
        EXPECT_TRUE(receiver_->ready());
        return *receiver_;
    }

    std::unique_ptr<DaemonReceiver> receiver_;
};

TEST_F(PwsdTest, ARecordReachesTheDaemonWholeWithItsServiceAndOrigin) {
    // The logon comes before the receiver and the record, because both derive the pool's name from
    // the user.
    ASSERT_EQ(PiCoCommCfg().setWindowsLogon("USER01", "secret"), 0u);
    DaemonReceiver& daemon = receive(4096);  // its pool is "SvDTracePool@USER01"
    DetailRecord record("Velmora", "Communication");
    // The times taken before and after bracket the record's own time stamp, so the test does not
    // depend on how long the calls take.
    uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    appendText(record, "picoos: ");
    appendText(record, "connect rc=");
    appendText(record, std::string(300, 'x'));  // grows the record's storage
    record.write();
    uint32_t after = static_cast<uint32_t>(std::time(nullptr));

    auto records = daemon.waitFor(1);
    ASSERT_EQ(records.size(), 1u);
    const PiSvQueueElement& element = records[0].element;
    EXPECT_EQ(records[0].bytes, "picoos: connect rc=" + std::string(300, 'x'));
    EXPECT_EQ(element.requestType(), PiSvQueueConst::ADD_ENTRY);
    EXPECT_EQ(element.serviceType(), "SVTRCD");
    EXPECT_EQ(element.productId(), "Velmora");
    EXPECT_EQ(element.componentId(), "Communication");
    EXPECT_EQ(element.processId(), static_cast<uint32_t>(getpid()));
    EXPECT_EQ(element.threadId(), threadId());
    EXPECT_EQ(element.entryType(), 0u);
    // 8 bytes from the first append, 11 from the second and 300 from the third make 319.
    EXPECT_EQ(element.dataLength(), 319u);
    EXPECT_GE(element.time().seconds, before);
    EXPECT_LE(element.time().seconds, after);
    EXPECT_LT(element.time().microseconds, 1000000u);
    EXPECT_EQ(element.time().microseconds % 1000, 0u);  // milliseconds times 1000
    EXPECT_EQ(records[0].senderPid, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(daemon.refused(), 0u);

    // The storage now belongs to the daemon, which freed it; the object is idle again.
    EXPECT_TRUE(daemon.poolIsEmpty());
    // Writing hands the storage over, so the object must let go of both buffer and pool; keeping
    // them would leave it pointing at memory the receiver has freed.
    EXPECT_EQ(record.recordBuffer().data(), nullptr);
    EXPECT_EQ(record.getPool().view, nullptr);
    EXPECT_EQ(record.getBufferSize(), 319u);  // later records start with the grown size
    EXPECT_FALSE(record.dateText().empty());
    EXPECT_FALSE(record.timeText().empty());
}

// Four threads share one object and each writes 25 records of three equal parts. The object has to
// keep the bytes of each thread apart until that thread writes.
TEST_F(PwsdTest, ThreadsAppendingToOneObjectSendWholeRecords) {
    DaemonReceiver& daemon = receive(64 * 1024);
    DetailRecord record("Velmora", "Communication");
    constexpr int kThreads = 4;
    constexpr int kRecords = 25;
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread stores into its own element and the vector
    // does not move under them.
    std::vector<uint32_t> tids(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            tids[t] = threadId();
            for (int i = 0; i < kRecords; ++i) {
                std::string part = "[" + std::to_string(t) + ":" + std::to_string(i) + "]";
                for (int k = 0; k < 3; ++k) appendText(record, part);
                record.write();
            }
        });
    }
    for (auto& thread : threads) thread.join();

    auto records = daemon.waitFor(kThreads * kRecords);
    ASSERT_EQ(records.size(), static_cast<size_t>(kThreads * kRecords));
    std::set<std::string> seen;
    for (const auto& r : records) {
        // A whole record is one part three times over, so its first third must rebuild it. For
        // "[2:7][2:7][2:7]" the part is "[2:7]", and the digit after the bracket names the thread
        // whose id the element must carry.
        std::string part = r.bytes.substr(0, r.bytes.size() / 3);
        EXPECT_EQ(r.bytes, part + part + part);  // never mixed with another thread's bytes
        int t = part[1] - '0';
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(r.element.threadId(), tids[t]);
        seen.insert(part);
    }
    // Arrival order between threads is left open. A hundred records with a hundred different parts
    // show that none was lost or sent twice.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kRecords));
    EXPECT_TRUE(daemon.poolIsEmpty());
}

TEST_F(PwsdTest, NothingIsSentWhileTheServiceIsInactive) {
    DaemonReceiver& daemon = receive(4096, false);
    DetailRecord record("Velmora", "Communication");
    appendText(record, "not sent");
    // While the service is off, an append takes no storage and does not even open the pool, so the
    // write has nothing to send or free.
    EXPECT_EQ(record.recordBuffer().data(), nullptr);
    EXPECT_EQ(record.getPool().view, nullptr);
    record.write();

    // A record written without a byte posts nothing either.
    SvRuntimeCfg::activate(kDetailTrace, daemon.window());
    // The service is active now, so it is the lack of bytes that keeps these two writes silent.
    // Appending an empty text does not count as starting a record.
    DetailRecord empty("Velmora", "Communication");
    empty.write();
    appendText(empty, "");
    empty.write();
    SvRuntimeCfg::deactivate(kDetailTrace);

    // The service stops while a record fills: the record is dropped and its storage freed.
    SvRuntimeCfg::activate(kDetailTrace, daemon.window());
    appendText(record, "half a record");
    EXPECT_NE(record.recordBuffer().data(), nullptr);
    SvRuntimeCfg::deactivate(kDetailTrace);
    record.write();
    EXPECT_EQ(record.recordBuffer().data(), nullptr);
    EXPECT_EQ(record.getPool().view, nullptr);
    EXPECT_TRUE(daemon.poolIsEmpty());

    // The receiver was listening all along: the first record it gets is the one sent now.
    expectOnlyRecord(daemon, record, "sent");
    SvRuntimeCfg::deactivate(kDetailTrace);
}

TEST_F(PwsdTest, ARecordThatCannotGrowIsReplacedByTheDiscardNotice) {
    // Storage comes in units of 16 bytes, with one unit on top of the data. 100 bytes take 1 + 7 =
    // 8 units; 300 bytes would take 1 + 19 = 20, more than the whole pool.
    DaemonReceiver& daemon = receive(256);  // 16 units
    DetailRecord record("Velmora", "Communication");
    appendText(record, std::string(100, 'a'));  // 8 units
    appendText(record, std::string(200, 'b'));  // 300 bytes do not fit: the record is discarded
    // Discarding lasts until the write, so "ignored" is swallowed, and only the record after the
    // write starts afresh.
    EXPECT_EQ(record.isDiscarding(), 1u);
    appendText(record, "ignored");
    record.write();
    EXPECT_EQ(record.isDiscarding(), 0u);
    appendText(record, "next");
    record.write();

    auto records = daemon.waitFor(2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].bytes, "Buffer space exceeded, entry discarded: Velmora  Communication");
    EXPECT_EQ(records[0].element.productId(), "Velmora");
    // The notice goes out under the component "Service" and names the real component in its text.
    // The record's own name must be back afterwards, which the next record and getComponent()
    // confirm.
    EXPECT_EQ(records[0].element.componentId(), "Service");
    EXPECT_EQ(records[0].element.serviceType(), "SVTRCD");
    EXPECT_EQ(records[1].bytes, "next");
    EXPECT_EQ(records[1].element.componentId(), "Communication");
    EXPECT_STREQ(record.getComponent(), "Communication");
    EXPECT_TRUE(daemon.poolIsEmpty());
}

TEST_F(PwsdTest, ARecordLargerThanThePoolAndANoticeThatFindsNoRoomSendNothing) {
    DaemonReceiver& daemon = receive(48);  // 3 units: at most 32 data bytes
    DetailRecord record("Velmora", "Communication");
    // 40 bytes need 1 + 3 = 4 units and the notice 1 + 4 = 5, but the pool has 3, so the write
    // sends nothing.
    appendText(record, std::string(40, 'a'));  // no storage at all; the 62-byte notice fits neither
    EXPECT_EQ(record.isDiscarding(), 1u);
    EXPECT_EQ(record.getPool().view, nullptr);
    record.write();
    // The next record asks for the 40 bytes remembered from the first, which do not fit, and then
    // for its own 30, which use the whole pool.
    EXPECT_EQ(record.getBufferSize(), 40u);
    // 30 bytes need 1 + 2 = 3 units, exactly the pool. Falling back to the size really needed lets
    // this record through, and the remembered size drops to 30.
    appendText(record, std::string(30, 'c'));
    EXPECT_EQ(record.getBufferSize(), 30u);
    record.write();

    auto records = daemon.waitFor(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bytes, std::string(30, 'c'));
    EXPECT_TRUE(daemon.poolIsEmpty());

    // The first bytes of a record larger than the pool: the notice, when it fits.
    DaemonReceiver& bigger = receive(128);
    DetailRecord other("P", "C");
    appendText(other, std::string(500, 'z'));
    other.write();
    records = bigger.waitFor(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bytes, "Buffer space exceeded, entry discarded: P  C");
    EXPECT_TRUE(bigger.poolIsEmpty());
}

TEST_F(PwsdTest, ARecordGoesOnlyToTheDaemonTheBlockNamesAndIsLostCleanlyOtherwise) {
    DaemonReceiver& daemon = receive(4096);
    // Kept so that the right process can be put back after the cases have overwritten it.
    opeProcessInfo recorded = SvRuntimeCfg::getDaemonProcess();
    DetailRecord record("Velmora", "Communication");
    // Each case spoils either the process or the window and leaves the other right, so the loss
    // can only come from that one. Flipping bits of the real window number gives a number that
    // differs from it.
    struct Case {
        const char* what;
        uint32_t pid;
        uint32_t window;
    } cases[] = {
        {"no daemon recorded", 0, daemon.window()},
        {"a process that does not exist", 0x7FFFFFF0, daemon.window()},
        {"a process without a handle inbox", static_cast<uint32_t>(getppid()), daemon.window()},
        {"a window that is gone", recorded.processId, daemon.window() ^ 0x5A5A5A5A},
    };
    for (const Case& c : cases) {
        opeProcessInfo named = recorded;
        named.processId = c.pid;
        SvRuntimeCfg::setDaemonProcess(named);
        SvRuntimeCfg::activate(kDetailTrace, c.window);
        appendText(record, c.what);
        record.write();
        // A post that fails leaves no receiver to free the storage, so the record must free it
        // itself, or each lost record would shrink the pool.
        EXPECT_EQ(record.recordBuffer().data(), nullptr) << c.what;
        EXPECT_TRUE(daemon.poolIsEmpty()) << c.what;  // the record's storage was freed
    }
    SvRuntimeCfg::setDaemonProcess(recorded);
    expectOnlyRecord(daemon, record, "delivered");
}

TEST_F(PwsdTest, AnOpenRecordIsFreedWithItsObject) {
    DaemonReceiver& daemon = receive(4096);
    {
        DetailRecord record("Velmora", "Communication");
        appendText(record, "never written");
        // Shows that the record really holds pool storage before the block ends; without this the
        // check after it would prove nothing.
        EXPECT_FALSE(daemon.poolIsEmpty());
    }
    EXPECT_TRUE(daemon.poolIsEmpty());
}

TEST_F(PwsdTest, NamesCopiesAndComparison) {
    DetailRecord record(nullptr, nullptr);
    EXPECT_STREQ(record.getProduct(), "");
    EXPECT_STREQ(record.getComponent(), "");
    record.setProduct("Velmora");
    // Names are cut to 32 characters. A null name gives an empty one in the constructor but is
    // ignored by the setters, so the product set before stays.
    record.setComponent(std::string(40, 'c').c_str());
    EXPECT_STREQ(record.getComponent(), std::string(32, 'c').c_str());
    EXPECT_STREQ(record.getProduct(), "Velmora");
    record.setProduct(nullptr);
    EXPECT_STREQ(record.getProduct(), "Velmora");

    // Comparison covers the names and the buffer size. This object is equal because its component
    // already has the 32 characters the other one was cut to.
    DetailRecord same("Velmora", std::string(32, 'c').c_str());
    EXPECT_TRUE(record == same);
    EXPECT_FALSE(record != same);
    same.setBufferSize(10);
    EXPECT_TRUE(record != same);
    record.setBufferSize(10);
    EXPECT_TRUE(record == same);
    same.setProduct("Other");
    EXPECT_TRUE(record != same);

    record.setEntryType(2);
    record.setTimeStamp(opeTime{100, 200});
    // Copying and assigning differ: both take the names, but the entry type comes along only with
    // assignment, and neither takes the time stamp.
    DetailRecord copy(record);
    EXPECT_STREQ(copy.getProduct(), "Velmora");
    EXPECT_EQ(copy.getBufferSize(), 10u);
    EXPECT_EQ(copy.getEntryType(), 0u);
    EXPECT_EQ(copy.getTimeStamp().seconds, 0u);
    DetailRecord assigned("X", "Y");
    assigned = record;
    EXPECT_STREQ(assigned.getComponent(), record.getComponent());
    EXPECT_EQ(assigned.getEntryType(), 2u);
    EXPECT_EQ(assigned.getTimeStamp().seconds, 0u);

    record.clearTimeStamp();
    EXPECT_TRUE(record.dateText().empty());
    EXPECT_TRUE(record.timeText().empty());
    // The caller owns the returned buffer, hence the unique_ptr. With nothing appended, it is a
    // buffer of length 0 and not null.
    std::unique_ptr<PiByteBuffer> buffer(record.copyRecordBuffer());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->length(), 0u);
}

// The element of a trace record, byte for byte at the offsets of the layout.
TEST_F(PwsdTest, TheQueueElementHoldsTheRecordAtItsOffsets) {
    DetailRecord record("Velmora", "Comm-API");
    record.setTimeStamp(opeTime{0x89ABCDEF, 123000});
    record.setEntryType(3);
    opeSharedStorage storage;
    storage.location = 62;
    storage.size = 20;
    record.setStorage(storage);
    record.setThreadID();
    PiSvQueueElement element;
    element.setRequestType(PiSvQueueConst::ADD_ENTRY);
    EXPECT_EQ(record.fillQueueElement(element), 0u);  // no bytes in the buffer

    // All 152 bytes start as 0 and the whole element is compared, so a byte written outside the
    // fields listed below fails the test too.
    std::vector<uint8_t> expected(152, 0);
    // Numbers are stored lowest byte first: 0x89ABCDEF at offset 84 becomes EF, CD, AB, 89.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) expected[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto putText = [&](size_t at, const std::string& text) {
        std::copy(text.begin(), text.end(), expected.begin() + static_cast<long>(at));
    };
    put32(0, 0x812C);
    putText(8, "Velmora");
    putText(41, "Comm-API");
    putText(74, "SVTRCD");
    put32(84, 0x89ABCDEF);
    put32(88, 123000);
    put32(96, record.getThreadID());
    put32(100, 3);
    put32(136, 62);
    put32(144, 20);
    EXPECT_EQ(std::vector<uint8_t>(element.bytes(), element.bytes() + 152), expected);

    // Texts longer than their fields keep their terminator; the decoder stops at the field's end.
    element.setServiceType("SVTRCD-LONGER");
    EXPECT_EQ(element.serviceType(), "SVTRCD-LO");
    EXPECT_EQ(element.bytes()[83], 0);
    uint8_t raw[152];
    std::copy(element.bytes(), element.bytes() + 152, raw);
    // Fills all 33 bytes of the product field and leaves no terminator. The decoder must return
    // those 33 characters and not read on into the component at offset 41.
    std::fill(raw + 8, raw + 41, 'p');
    EXPECT_EQ(PiSvQueueElement::fromBytes(raw).productId(), std::string(33, 'p'));
}

}  // namespace
