/*
 * Tests the block of runtime settings that the processes of one user share, down to single bytes.
 * Attaching moves svRuntimeCfgPtr from the built-in block to shared storage, the static
 * SvRuntimeCfg calls then read and write whichever block that pointer names, and the tests compare
 * the results with the raw bytes. Other tests cover the ways into and out of the shared block: a
 * second process, a lost create race, a block that is too small, a detach and the library entry.
 * The pointer, the storage record and the service environment are process-wide, so they have to be
 * put back after each test.
 */
#include "service/sv_runtime_cfg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/pi_co_comm_cfg.h"
#include "entry/library_entry.h"
#include "platform/ope_storage.h"
#include "service/settings/service_usage_key.h"
#include "service/sv_ope_env.h"
#include "support/test_root.h"

namespace {

// The usage counts of the three logs in the service settings.
std::vector<uint32_t> usageCounts() {
    // The index is the service type less one: type 1, the history log, counts at 0, type 2, the
    // detail trace, at 1, and type 3, the entry/exit trace, at 2.
    ServiceUsageKey counts;
    return {counts.getUsageCount(0), counts.getUsageCount(1), counts.getUsageCount(2)};
}

class RuntimeCfgTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
    }
    // The block is detached while the environment that its storage calls work with is still open.
    // Both calls also accept a test that never attached or opened anything. Clearing the hook
    // covers a test that failed before its hook could clear itself.
    void TearDown() override {
        detachRuntimeCfg();
        closeSvOpeEnv();
        hlx::service::setRuntimeCfgRaceHookForTesting(nullptr);
        TestRoot::TearDown();
    }

    // Loads the pointer anew on each call, because an attach or detach moves it; an address kept
    // from before such a call belongs to the other block.
    static const uint8_t* block() { return svRuntimeCfgPtr.load()->bytes(); }
    static bool attached() { return svRuntimeCfgPtr.load() != &svRuntimeCfgDefault; }
};

// Low byte first, so 0x11223344 at 0 becomes 44 33 22 11. There is no bounds check: the four bytes
// from the offset must lie inside the vector.
void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void putPath(std::vector<uint8_t>& bytes, size_t at, const std::u16string& path) {
    for (size_t i = 0; i < path.size(); ++i) {
        bytes[at + 2 * i] = static_cast<uint8_t>(path[i]);
        bytes[at + 2 * i + 1] = static_cast<uint8_t>(path[i] >> 8);
    }
}

// Gives every field a value of its own, so that two swapped fields or a shifted offset show up in
// the comparison of the whole block.
TEST_F(RuntimeCfgTest, EveryFieldLiesAtItsOffsetInTheSharedBlock) {
    attachRuntimeCfg();
    ASSERT_TRUE(attached());
    ASSERT_EQ(svRuntimeCfgStorage.location, reinterpret_cast<uintptr_t>(block()));

    SvRuntimeCfg::activate(2, 0x11223344);
    SvRuntimeCfg::activate(1, 0x55667788);
    SvRuntimeCfg::activate(3, 0x99AABBCC);
    SvRuntimeCfg::activate(0, 0xDDEEFF01);
    SvRuntimeCfg::setFilePath(2, u"/t/DtTrace.dtl");
    SvRuntimeCfg::setFilePath(1, u"/h/History.hst");
    SvRuntimeCfg::setFilePath(3, u"/t/EpTr\u00e9ce.ept");
    opeProcessInfo daemon;
    daemon.processId = 0x01020304;
    daemon.reserved1 = 0x05060708;
    daemon.process.handle = 0xFFFFFFFF;
    // Only the bits of this pointer matter; nothing reads through it. Its two halves differ, so
    // their order in the block can be checked.
    daemon.applicationName = reinterpret_cast<const char*>(uintptr_t{0x1122334455667788});
    daemon.reserved2 = 0x0A0B0C0D;
    daemon.reserved3 = 0x0E0F1011;
    SvRuntimeCfg::setDaemonProcess(daemon);
    SvRuntimeCfg::setControlResult(0xA1B2C3D4);

    std::vector<uint8_t> expected(1632, 0);
    // The window slots are 8 bytes apart and do not follow the type numbers: type 2 lies at 0,
    // type 1 at 8, type 3 at 16 and type 0 at 24. The upper four bytes of each slot stay zero.
    put32(expected, 0, 0x11223344);
    put32(expected, 8, 0x55667788);
    put32(expected, 16, 0x99AABBCC);
    put32(expected, 24, 0xDDEEFF01);
    // A path slot holds 260 units of two bytes, 520 bytes in all: type 2 from 32, type 1 from 552
    // and type 3 from 1072, which ends at 1592 where the daemon's record begins.
    putPath(expected, 32, u"/t/DtTrace.dtl");
    putPath(expected, 552, u"/h/History.hst");
    putPath(expected, 1072, u"/t/EpTr\u00e9ce.ept");
    put32(expected, 1592, 0x01020304);
    put32(expected, 1596, 0x05060708);
    put32(expected, 1600, 0xFFFFFFFF);
    // The 64-bit address lies low half first, on a multiple of 8; the gap from 1604 to 1607 after
    // the handle stays zero.
    put32(expected, 1608, 0x55667788);
    put32(expected, 1612, 0x11223344);
    put32(expected, 1616, 0x0A0B0C0D);
    put32(expected, 1620, 0x0E0F1011);
    put32(expected, 1624, 0xA1B2C3D4);
    EXPECT_EQ(std::vector<uint8_t>(block(), block() + 1632), expected);

    opeProcessInfo read = SvRuntimeCfg::getDaemonProcess();
    EXPECT_EQ(read.processId, 0x01020304u);
    EXPECT_EQ(read.process.handle, 0xFFFFFFFFu);
    EXPECT_EQ(read.applicationName, nullptr);  // an address in the daemon's process is never handed out
    EXPECT_EQ(SvRuntimeCfg::getControlResult(), 0xA1B2C3D4u);
}

TEST_F(RuntimeCfgTest, BeforeTheDaemonRunsNoServiceIsActive) {
    // The first round reads the built-in block, the second a newly created shared one; both have
    // to look the same to a caller. Types above 3 belong to no service and read as inactive.
    for (bool attach : {false, true}) {
        if (attach) attachRuntimeCfg();
        EXPECT_EQ(attached(), attach);
        for (uint32_t type : {0u, 1u, 2u, 3u, 4u, 0xFFFFFFFFu}) {
            EXPECT_EQ(SvRuntimeCfg::isActive(type), 0) << type;
            EXPECT_EQ(SvRuntimeCfg::getQueueWindow(type), 0u) << type;
            // Starts with text so that a call which left the argument alone would fail; the path
            // has to be emptied even for a type that has no path slot.
            PiWString path = u"old";
            SvRuntimeCfg::getFilePath(path, type);
            EXPECT_TRUE(path.empty()) << type;
        }
        EXPECT_EQ(SvRuntimeCfg::getControlResult(), 0u);
        EXPECT_EQ(SvRuntimeCfg::getDaemonProcess().processId, 0u);
    }
}

TEST_F(RuntimeCfgTest, SwitchingALogKeepsItsUsageCount) {
    attachRuntimeCfg();
    struct Step {
        enum { kActivate, kDeactivate } what;
        uint32_t type;
        uint32_t window;
        std::vector<uint32_t> counts;  // history log, detail trace, entry/exit trace
    };
    // The steps run in order on one block, so the counts in a row are the sum of all rows up to
    // it. A count moves only when a log goes from off to on or back, not when its window merely
    // changes.
    const Step steps[] = {
        {Step::kActivate, 2, 100, {0, 1, 0}},    // on: the detail trace's count once
        {Step::kActivate, 2, 200, {0, 1, 0}},    // a new window: no second count
        {Step::kDeactivate, 2, 0, {0, 0, 0}},    // off: lowered once
        {Step::kDeactivate, 2, 0, {0, 0, 0}},    // already off
        {Step::kActivate, 1, 7, {1, 0, 0}},      // history log: index 0
        {Step::kActivate, 3, 8, {1, 0, 1}},      // entry/exit trace: index 2
        {Step::kActivate, 2, 9, {1, 1, 1}},
        {Step::kActivate, 1, 0, {0, 1, 1}},      // a window of 0 switches the log off
        {Step::kDeactivate, 2, 0, {0, 0, 1}},
        {Step::kActivate, 0, 9, {0, 0, 1}},      // the daemon itself has no count
        {Step::kDeactivate, 0, 0, {0, 0, 1}},
        {Step::kActivate, 4, 9, {0, 0, 1}},      // not a service type
    };
    for (const Step& step : steps) {
        if (step.what == Step::kActivate) {
            SvRuntimeCfg::activate(step.type, step.window);
            // Type 4 reads back as window 0 although 9 was passed, since a type above 3 has no
            // slot.
            EXPECT_EQ(SvRuntimeCfg::getQueueWindow(step.type), step.type <= 3 ? step.window : 0u);
            EXPECT_EQ(SvRuntimeCfg::isActive(step.type), step.type <= 3 && step.window != 0 ? 1 : 0);
        } else {
            SvRuntimeCfg::deactivate(step.type);
            EXPECT_EQ(SvRuntimeCfg::isActive(step.type), 0);
        }
        EXPECT_EQ(usageCounts(), step.counts) << "type " << step.type << " window " << step.window;
    }
    // Type 4 wrote nothing anywhere: only the three live slots are set.
    std::vector<uint8_t> expected(1632, 0);
    // After the last step type 3 alone is on, with window 8 at offset 16. Types 2, 1 and 0 were
    // switched on and off again, which leaves their windows at 0.
    put32(expected, 16, 8);
    EXPECT_EQ(std::vector<uint8_t>(block(), block() + 1632), expected);
}

TEST_F(RuntimeCfgTest, FilePathsAreCutToTheirSlot) {
    attachRuntimeCfg();
    // 300 units are more than the slot's 260, of which the last is kept for the terminator, so 259
    // units remain, indexes 0 to 258.
    std::u16string longPath(300, u'p');
    longPath[258] = u'x';  // the last unit kept
    SvRuntimeCfg::setFilePath(2, longPath);
    PiWString path;
    SvRuntimeCfg::getFilePath(path, 2);
    EXPECT_EQ(path, longPath.substr(0, 259));
    EXPECT_EQ(block()[32 + 518], 0);  // the terminator
    EXPECT_EQ(block()[32 + 519], 0);

    // A shorter path replaces it whole: nothing of the old one is left in the slot.
    SvRuntimeCfg::setFilePath(2, u"ab");
    SvRuntimeCfg::getFilePath(path, 2);
    EXPECT_EQ(path, u"ab");
    // The slot starts at 32 and "ab" fills 4 bytes, so the 516 bytes from 36 to 552 must be zero
    // again, the long path's remains included.
    EXPECT_EQ(std::vector<uint8_t>(block() + 36, block() + 552), std::vector<uint8_t>(516, 0));

    // Types without a path change nothing.
    std::vector<uint8_t> before(block(), block() + 1632);
    SvRuntimeCfg::setFilePath(0, u"zero");
    SvRuntimeCfg::setFilePath(4, u"four");
    EXPECT_EQ(std::vector<uint8_t>(block(), block() + 1632), before);

    // A slot that another process filled without a terminator reads no further than its 260 units.
    uint8_t* shared = svRuntimeCfgPtr.load()->bytes();
    // Fills the whole slot of type 1, offsets 552 to 1071, leaving no zero unit to stop at.
    for (int i = 0; i < 260; ++i) {
        shared[552 + 2 * i] = 'h';
        shared[552 + 2 * i + 1] = 0;
    }
    // The first byte of the next slot, type 3's; a read that ran on past the 260 units would add
    // an 'e' to the path.
    shared[1072] = 'e';
    SvRuntimeCfg::getFilePath(path, 1);
    EXPECT_EQ(path, std::u16string(260, u'h'));
}

TEST_F(RuntimeCfgTest, ProcessesOfOneUserShareOneBlock) {
    attachRuntimeCfg();  // the first process creates the block
    ASSERT_TRUE(attached());
    SvRuntimeCfg::setFilePath(2, u"/trace/DtTrace.dtl");

    std::string output;
    // The helper prints active flag, window, control result and path. The path was set here, so
    // its appearance there shows that both processes use one block.
    ASSERT_EQ(hlx::test::runHelper("runtime_cfg_peer", {"show", "2"}, &output), 0) << output;
    EXPECT_EQ(output, "0 0 0 /trace/DtTrace.dtl\n");

    output.clear();
    // The arguments after the type are the window and the control result. This process sees both
    // afterwards without attaching again.
    ASSERT_EQ(hlx::test::runHelper("runtime_cfg_peer", {"activate", "2", "4242", "31"}, &output), 0) << output;
    EXPECT_EQ(SvRuntimeCfg::isActive(2), 1);
    EXPECT_EQ(SvRuntimeCfg::getQueueWindow(2), 4242u);
    EXPECT_EQ(SvRuntimeCfg::getControlResult(), 31u);
    EXPECT_EQ(usageCounts(), (std::vector<uint32_t>{0, 1, 0}));  // counted by the other process

    output.clear();
    ASSERT_EQ(hlx::test::runHelper("runtime_cfg_peer", {"show", "2"}, &output), 0) << output;
    EXPECT_EQ(output, "1 4242 31 /trace/DtTrace.dtl\n");
}

TEST_F(RuntimeCfgTest, TheBlockIsTheUsersPerUserName) {
    // The user name has to be set before the attach, because it becomes part of the name under
    // which the block is looked up.
    ASSERT_EQ(PiCoCommCfg().setWindowsLogon("USER01", "secret"), 0u);
    attachRuntimeCfg();
    ASSERT_TRUE(attached());
    SvRuntimeCfg::setControlResult(5);
    // The block is the shared storage "SvRuntimeCfg@USER01" of the service environment.
    opeProcessInfo env;
    ASSERT_EQ(getSvOpeEnv(&env), 1);
    EXPECT_STREQ(env.applicationName, "Velmorix");
    opeSharedStorage other{};
    void* address = nullptr;
    ASSERT_EQ(opeAttachSharedStorate(env, "SvRuntimeCfg@USER01", &other, &address), 0u);
    // 1624 is the low byte of the control result, so the 5 set through the first view is read here
    // through a second one.
    EXPECT_EQ(static_cast<uint8_t*>(address)[1624], 5);
    opeFreeSharedStorate(env, &other);
}

// The other process creates the block between this process's attach and its create: the create
// meets the block (7), and this process attaches to it instead of staying on the built-in block.
TEST_F(RuntimeCfgTest, AProcessThatLosesTheCreateRaceAttachesAgain) {
    // Static, so that the lambda reaches it without a capture and the test can still free it after
    // the hook has returned.
    static opeSharedStorage winner;
    winner = opeSharedStorage{};
    hlx::service::setRuntimeCfgRaceHookForTesting([] {
        opeProcessInfo env;
        // A failing ASSERT in here leaves the lambda only, not the test; the checks after the
        // attach then have to show the failure.
        ASSERT_EQ(getSvOpeEnv(&env), 1);
        void* address = nullptr;
        ASSERT_EQ(opeAllocSharedStorage(env, "SvRuntimeCfg", 1632, &winner, &address), 0u);
        static_cast<uint8_t*>(address)[1624] = 77;  // the winner's control result
        hlx::service::setRuntimeCfgRaceHookForTesting(nullptr);
    });
    attachRuntimeCfg();
    EXPECT_TRUE(attached());
    // The 77 exists only in the winner's block, so reading it proves that this process joined that
    // block and did not make one of its own.
    EXPECT_EQ(SvRuntimeCfg::getControlResult(), 77u);
    opeProcessInfo env;
    getSvOpeEnv(&env);
    opeFreeSharedStorate(env, &winner);
}

TEST_F(RuntimeCfgTest, ABlockTooSmallForTheLayoutIsNotUsed) {
    opeProcessInfo env;
    ASSERT_EQ(getSvOpeEnv(&env), 1);
    opeSharedStorage small{};
    void* address = nullptr;
    // Takes the block's name first with 100 bytes where the layout needs 1632. The attach has to
    // turn it down and stay on the built-in block, where the calls keep working.
    ASSERT_EQ(opeAllocSharedStorage(env, "SvRuntimeCfg", 100, &small, &address), 0u);
    attachRuntimeCfg();
    EXPECT_FALSE(attached());
    EXPECT_EQ(svRuntimeCfgStorage.location, 0u);
    EXPECT_EQ(SvRuntimeCfg::isActive(2), 0);
    opeFreeSharedStorate(env, &small);
}

TEST_F(RuntimeCfgTest, DetachReturnsToTheBuiltInBlock) {
    attachRuntimeCfg();
    ASSERT_TRUE(attached());
    SvRuntimeCfg::activate(2, 12);
    attachRuntimeCfg();  // attached already: nothing changes
    EXPECT_EQ(SvRuntimeCfg::getQueueWindow(2), 12u);
    EXPECT_EQ(detachRuntimeCfg(), 0u);
    EXPECT_FALSE(attached());
    EXPECT_EQ(svRuntimeCfgStorage.mapping.handle, 0u);
    EXPECT_EQ(svRuntimeCfgStorage.location, 0u);
    EXPECT_EQ(SvRuntimeCfg::isActive(2), 0);
    EXPECT_EQ(detachRuntimeCfg(), 0u);  // not attached
    // The window 12 went to the shared block alone; had it been written to the built-in block too,
    // offset 0 would not be zero.
    EXPECT_EQ(std::vector<uint8_t>(block(), block() + 1632), std::vector<uint8_t>(1632, 0));
}

TEST_F(RuntimeCfgTest, TheLibraryEntryAttachesTheBlockAndClosesTheEnvironment) {
    int token = 0;
    // The process-attach call alone both opens the environment and attaches the block; the detach
    // call undoes both.
    ASSERT_EQ(DllMain(&token, kDllProcessAttach, nullptr), 1);
    EXPECT_TRUE(attached());
    EXPECT_EQ(isSvOpeEnvOpen(), 1);
    EXPECT_EQ(DllMain(&token, kDllProcessDetach, nullptr), 1);
    EXPECT_FALSE(attached());
    EXPECT_EQ(isSvOpeEnvOpen(), 0);
    EXPECT_EQ(closeSvOpeEnv(), 1);  // not open: 1
}

TEST_F(RuntimeCfgTest, TheServiceEnvironmentOpensOnceAndCloses) {
    EXPECT_EQ(isSvOpeEnvOpen(), 0);
    EXPECT_EQ(getSvOpeEnv(nullptr), 0);
    opeProcessInfo first;
    opeProcessInfo second;
    // The environment is closed at this point, so getting the record opens it on demand.
    ASSERT_EQ(getSvOpeEnv(&first), 1);
    EXPECT_EQ(isSvOpeEnvOpen(), 1);
    EXPECT_EQ(openSvOpeEnv(), 1);
    ASSERT_EQ(getSvOpeEnv(&second), 1);
    // Compares the two addresses, not the texts, which is what shows that no second record was
    // made.
    EXPECT_EQ(first.applicationName, second.applicationName);  // the same record, opened once
    EXPECT_STREQ(first.applicationName, "Velmorix");
    EXPECT_NE(first.processId, 0u);
    // One close is enough after two gets and an open: the calls are not counted against each
    // other.
    EXPECT_EQ(closeSvOpeEnv(), 1);
    EXPECT_EQ(isSvOpeEnvOpen(), 0);
}

}  // namespace
