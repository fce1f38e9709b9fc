/*
 * Exercises the ope layer: process records, named events and locks, time, and the starting,
 * waiting for and killing of programs. Each test runs with the fixture's process record self,
 * whose application name becomes part of the name of every named object. Calls return 0 or a
 * status that makeStatus builds from a kind of failure and a Windows error number, and results
 * come back through pointers. Some tests look behind the layer, at the files of the object store
 * or at /proc, and some use a second thread or a helper program, because ownership of a lock and
 * the end of a process cannot be seen from one thread alone.
 */
#include "platform/ope_layer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "os/named_objects.h"
#include "platform/ope_fixture.h"

namespace {

using namespace hlx::platform::ope;

class OpeLayerTest : public hlx::test::OpeFixture {
protected:
    bool inStore(const std::string& fileName, mode_t* mode = nullptr) const {
        struct stat st {};
        // lstat looks at the entry itself, so a link in the store would not be followed to the
        // mode of some other file.
        if (lstat(path("run/objects/" + fileName).c_str(), &st) != 0) return false;
        if (mode != nullptr) *mode = st.st_mode & 0777;
        return true;
    }
    static std::string peer() { return hlx::test::helperPath("ope_peer"); }
};

TEST_F(OpeLayerTest, ProcessRecordHoldsTheIdThePseudoHandleAndACopyOfTheName) {
    const char* name = "Velmorix";
    opeProcessInfo info;
    ASSERT_EQ(opeInitProcess(&info, name), 0u);
    EXPECT_EQ(info.processId, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(info.process.handle, 0xFFFFFFFFu);
    // The record keeps its own copy of the name, so a caller may change or free its text after the
    // call.
    EXPECT_NE(info.applicationName, name);
    EXPECT_STREQ(info.applicationName, "Velmorix");
    EXPECT_EQ(opeTermProcess(info), 0u);
    EXPECT_EQ(opeInitProcess(&info, nullptr), makeStatus(kInvalidParameter, 87));
}

TEST_F(OpeLayerTest, EventCreatedTwiceGivesAlreadyExistsAndNoHandle) {
    opeHandle first, second, opened;
    ASSERT_EQ(opeCreateEvent(self, "SvHlxsvdEvent", &first), 0u);
    EXPECT_NE(first.handle, 0u);
    // The made-up 1234 shows that a failed create clears the handle. A caller cannot go on by
    // accident with an old value, and has to call opeOpenEvent to reach the existing event.
    second.handle = 1234;
    EXPECT_EQ(opeCreateEvent(self, "SvHlxsvdEvent", &second), makeStatus(kAlreadyExists, 183));
    EXPECT_EQ(second.handle, 0u);
    ASSERT_EQ(opeOpenEvent(self, "SvHlxsvdEvent", &opened), 0u);

    uint32_t signalled = 7;
    EXPECT_EQ(opeTestEvent(self, first, &signalled), 0u);
    EXPECT_EQ(signalled, 0u);
    // The event is set through one handle and read through the other, which shows that both refer
    // to the same object.
    EXPECT_EQ(opeSetEvent(self, opened), 0u);
    for (int i = 0; i < 2; ++i) {  // a manual-reset event stays set for every test and wait
        EXPECT_EQ(opeTestEvent(self, first, &signalled), 0u);
        EXPECT_EQ(signalled, 1u);
    }
    EXPECT_EQ(opeWaitEvent(self, first), 0u);
    EXPECT_EQ(opeResetEvent(self, first), 0u);
    EXPECT_EQ(opeTestEvent(self, opened, &signalled), 0u);
    EXPECT_EQ(signalled, 0u);

    EXPECT_EQ(opeCloseEvent(self, &opened), 0u);
    EXPECT_EQ(opened.handle, 0u);
    // A successful close sets the handle it is given to 0, so a copy is needed to try the closed
    // number again.
    opeHandle stale = first;
    EXPECT_EQ(opeCloseEvent(self, &first), 0u);
    EXPECT_EQ(opeCloseEvent(self, &stale), makeStatus(kInvalidParameter, 6));
    EXPECT_NE(stale.handle, 0u);  // a failed close leaves the handle
    EXPECT_EQ(opeSetEvent(self, stale), makeStatus(kInvalidParameter, 6));
    EXPECT_EQ(opeWaitEvent(self, stale), makeStatus(kInvalidParameter, 6));
    EXPECT_EQ(opeTestEvent(self, stale, &signalled), makeStatus(kInvalidParameter, 6));
}

TEST_F(OpeLayerTest, ObjectsAreNamedByTheSchemeInTheUsersPrivateStore) {
    opeHandle event, lock;
    ASSERT_EQ(opeCreateEvent(self, "ready", &event), 0u);
    ASSERT_EQ(opeCreateLock(self, "HLXCO::PiSySec@SYSTEM", &lock), 0u);
    mode_t mode = 0;
    // The store name is @ope@, the kind, the application and the object's name, joined by @.
    // Colons are written as %3A, while an @ inside the name stays as it is. Other programs find
    // these objects by exactly this text, so a change to the scheme cuts them off.
    EXPECT_TRUE(inStore("@ope@event@Velmorix@ready", &mode));
    EXPECT_EQ(mode, 0600u);
    EXPECT_TRUE(inStore("@ope@lock@Velmorix@HLXCO%3A%3APiSySec@SYSTEM", &mode));
    EXPECT_EQ(mode, 0600u);
    EXPECT_EQ(hlx::os::NamedEvent::open("@ope@event@Velmorix@ready") != nullptr, true);
    // ANSI text (code page 1252): the store holds the name in UTF-8, where its wide form meets it.
    opeHandle accented;
    // E9 in page 1252 is C3 A9 in UTF-8, and the store writes these bytes as %C3%A9.
    ASSERT_EQ(opeCreateEvent(self, "Caf\xE9", &accented), 0u);
    EXPECT_TRUE(inStore("@ope@event@Velmorix@Caf%C3%A9"));
    EXPECT_NE(hlx::os::NamedEvent::open("@ope@event@Velmorix@Caf\xC3\xA9"), nullptr);

    opeProcessInfo other;
    ASSERT_EQ(opeInitProcess(&other, "Other"), 0u);
    opeHandle foreign;
    // The application name is part of the full name, so the same short name under "Other" is a
    // different object.
    EXPECT_EQ(opeOpenEvent(other, "ready", &foreign), makeStatus(kNotFound, 2));
    EXPECT_EQ(opeOpenLock(self, "ready", &foreign), makeStatus(kNotFound, 2));  // locks have their own prefix
    opeTermProcess(other);

    opeSecurityAttributes attributes;
    opeSecurityDescriptor descriptor;
    ASSERT_EQ(opeObjectAttributes(&attributes, &descriptor), 0u);
    EXPECT_EQ(attributes.length, 12u);
    // The attributes point to the caller's descriptor and hold no copy, so the descriptor must
    // live as long as they are used.
    EXPECT_EQ(attributes.descriptor, &descriptor);
    EXPECT_EQ(attributes.inheritHandle, 0);
    EXPECT_EQ(descriptor.revision, 1u);
    EXPECT_EQ(descriptor.ownerOnlyMode, 0600u);
}

TEST_F(OpeLayerTest, OverLongNamesFailWithAStatus) {
    // "@ope@event@" + "Velmorix" + "@" is 20 characters, "@ope@lock@" + "Velmorix" + "@" 19; the layer
    // measures every full name against 260 before it builds it (the store itself takes longer names).
    opeHandle handle;
    // 20 + 240 = 260 is the longest full name accepted; 241 makes 261 and is refused. A lock's
    // prefix is one shorter, so 241 still fits there and 242 does not.
    EXPECT_EQ(opeCreateEvent(self, std::string(240, 'n').c_str(), &handle), 0u);
    EXPECT_EQ(opeCreateEvent(self, std::string(241, 'n').c_str(), &handle), makeStatus(kOtherError, 206));
    EXPECT_EQ(opeCreateLock(self, std::string(241, 'n').c_str(), &handle), 0u);  // its prefix is shorter
    for (size_t length : {242u, 243u, 5000u}) {
        SCOPED_TRACE(length);
        std::string name(length, 'n');
        EXPECT_EQ(opeCreateEvent(self, name.c_str(), &handle), makeStatus(kOtherError, 206));
        EXPECT_EQ(opeCreateLock(self, name.c_str(), &handle), makeStatus(kOtherError, 206));
        EXPECT_EQ(opeOpenEvent(self, name.c_str(), &handle), makeStatus(kOtherError, 206));
        EXPECT_EQ(opeOpenLock(self, name.c_str(), &handle), makeStatus(kOtherError, 206));
    }
}

TEST_F(OpeLayerTest, EmptyNameMakesAnUnnamedObject) {
    opeHandle lock, again, event;
    ASSERT_EQ(opeCreateLock(self, "", &lock), 0u);
    ASSERT_EQ(opeCreateLock(self, "", &again), 0u);  // two distinct objects, no "already exists"
    EXPECT_NE(lock.handle, again.handle);
    ASSERT_EQ(opeLock(self, lock, 0), 0u);
    // The main thread holds lock at this point. If both handles stood for one mutex, the try from
    // the second thread would fail.
    std::async(std::launch::async, [&] { EXPECT_EQ(opeLock(self, again, 0), 0u); }).get();
    EXPECT_EQ(opeUnlock(self, lock), 0u);
    ASSERT_EQ(opeCreateEvent(self, nullptr, &event), 0u);
    EXPECT_EQ(opeSetEvent(self, event), 0u);
    EXPECT_EQ(opeWaitEvent(self, event), 0u);
}

TEST_F(OpeLayerTest, LockTryOnAHeldMutexFailsAtOnceAndUnlockNeedsTheOwner) {
    opeHandle lock;
    ASSERT_EQ(opeCreateLock(self, "writer", &lock), 0u);
    ASSERT_EQ(opeLock(self, lock, 1), 0u);
    // A mutex belongs to a thread, so both the failing try and the refused unlock need a second
    // one. get() waits for it before the main thread releases the lock.
    std::async(std::launch::async, [&] {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(opeLock(self, lock, 0), makeStatus(kLockNotObtained, 258));
        // The bound is wide so that a busy machine does not fail the test; it only has to tell an
        // immediate answer from a wait.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(opeUnlock(self, lock), makeStatus(kInvalidParameter, 288));
    }).get();
    EXPECT_EQ(opeUnlock(self, lock), 0u);
    // After the release nobody owns the mutex, so even the former owner gets 288.
    EXPECT_EQ(opeUnlock(self, lock), makeStatus(kInvalidParameter, 288));
    opeHandle none;
    none.handle = 8888;
    EXPECT_EQ(opeLock(self, none, 1), makeStatus(kInvalidParameter, 6));
    EXPECT_EQ(opeUnlock(self, none), makeStatus(kInvalidParameter, 6));
}

TEST_F(OpeLayerTest, LockWhoseOwnerEndedIsObtainedWithSuccess) {
    opeHandle lock;
    ASSERT_EQ(opeCreateLock(self, "abandoned", &lock), 0u);
    // An owner in another process that exits holding it.
    ASSERT_EQ(hlx::test::runHelper("named_object_peer", {"mutex-take-exit", "@ope@lock@Velmorix@abandoned"}), 0);
    // Windows reports a lock left by a dead owner as abandoned; the layer turns that into plain
    // success. A caller therefore gets no hint that the data under the lock may be half changed.
    EXPECT_EQ(opeLock(self, lock, 0), 0u);
    EXPECT_EQ(opeUnlock(self, lock), 0u);
    // An owner thread that ends holding it.
    std::thread([&] { EXPECT_EQ(opeLock(self, lock, 1), 0u); }).join();
    EXPECT_EQ(opeLock(self, lock, 1), 0u);
    EXPECT_EQ(opeUnlock(self, lock), 0u);
    // The thread that just released the lock cannot prove the release, so another one tries to
    // take it.
    std::async(std::launch::async, [&] {
        EXPECT_EQ(opeLock(self, lock, 0), 0u);  // released for real
        EXPECT_EQ(opeUnlock(self, lock), 0u);
    }).get();
}

TEST_F(OpeLayerTest, OpenOfANameNeverCreatedGivesNotFound) {
    opeHandle handle;
    EXPECT_EQ(opeOpenEvent(self, "never", &handle), makeStatus(kNotFound, 2));
    EXPECT_EQ(opeOpenLock(self, "never", &handle), makeStatus(kNotFound, 2));
}

TEST_F(OpeLayerTest, SleepRefusesANegativeCountAndTimeHasMillisecondSteps) {
    // The second part is 0 because the layer itself refuses the count and no Windows error lies
    // behind it.
    EXPECT_EQ(opeSleep(self, -1), makeStatus(kInvalidParameter, 0));
    EXPECT_EQ(opeSleep(self, 0), 0u);
    time_t before = time(nullptr);
    opeTime now;
    ASSERT_EQ(opeGetTime(self, &now), 0u);
    time_t after = time(nullptr);
    EXPECT_GE(now.seconds, static_cast<uint32_t>(before));
    // time() reads the coarse clock, which may lag the precise one by a tick across a second boundary.
    EXPECT_LE(now.seconds, static_cast<uint32_t>(after) + 1);
    EXPECT_LT(now.microseconds, 1000000u);
    // The field counts microseconds but moves in whole milliseconds, so two calls within one
    // millisecond may give equal times.
    EXPECT_EQ(now.microseconds % 1000, 0u);
}

// ---- started programs ----

TEST_F(OpeLayerTest, ProgramThatDoesNotExistIsNotStarted) {
    opeStartedProcess started;
    // The three cases differ in the Windows error: 2 for a missing file, 5 for a directory in
    // place of a program, and 3 when a part of the path is no directory.
    EXPECT_EQ(opeStartProcess(self, 4, path("install/bin/hlxsvd").c_str(), "", &started), makeStatus(kProgramNotStarted, 2));
    EXPECT_EQ(opeStartProcess(self, 0, path("").c_str(), "", &started), makeStatus(kProgramNotStarted, 5));
    // The temporary stream closes at the end of this statement, so the file exists before the next
    // call.
    std::ofstream(path("plain")) << "not a directory";
    EXPECT_EQ(opeStartProcess(self, 0, path("plain/hlxsvd").c_str(), "", &started), makeStatus(kProgramNotStarted, 3));
}

TEST_F(OpeLayerTest, KeptProgramIsWaitedForWithItsExitCode) {
    opeStartedProcess started;
    // Flag 4 keeps a handle to the program, which waiting and killing need. The added 1 must not
    // show up in keepFlags.
    ASSERT_EQ(opeStartProcess(self, 4 | 1, peer().c_str(), "exit 7", &started), 0u);
    EXPECT_NE(started.processId, 0u);
    EXPECT_EQ(started.keepFlags, 4u);  // masked with 4
    EXPECT_NE(started.process.handle, 0u);
    uint32_t code = 0;
    ASSERT_EQ(opeWaitProcess(self, started, &code), 0u);
    EXPECT_EQ(code, 7u);
    EXPECT_NE(started.process.handle, 0u);  // the record is not changed, the handle is closed
    // The wait closed the handle but could not clear the number in the record, so a record can be
    // waited for just once.
    EXPECT_EQ(opeWaitProcess(self, started, &code), makeStatus(kInvalidParameter, 6));
}

TEST_F(OpeLayerTest, ArgumentTextIsSplitAtBlanksWithoutAShell) {
    std::string file = path("args");
    // Runs of blanks and the one at the end must produce no empty arguments, and $HOME;echo must
    // arrive unexpanded as one argument. The file path is split by the same rule, so it must not
    // contain a blank.
    std::string arguments = "args-to-file " + file + "  nogui nomsg   noauto  $HOME;echo ";
    opeStartedProcess started;
    ASSERT_EQ(opeStartProcess(self, 4, peer().c_str(), arguments.c_str(), &started), 0u);
    uint32_t code = 1;
    ASSERT_EQ(opeWaitProcess(self, started, &code), 0u);
    EXPECT_EQ(code, 0u);
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "nogui|nomsg|noauto|$HOME;echo");
}

TEST_F(OpeLayerTest, KillEndsAKeptProgramAndClearsItsRecord) {
    opeStartedProcess started;
    ASSERT_EQ(opeStartProcess(self, 4, peer().c_str(), "sleep", &started), 0u);
    // The process id is saved first, because a successful kill clears the record.
    uint32_t pid = started.processId;
    ASSERT_EQ(opeKillProcess(self, &started), 0u);
    EXPECT_EQ(started.processId, 0u);
    EXPECT_EQ(started.process.handle, 0u);
    EXPECT_EQ(started.keepFlags, 0u);
    // Reaped: no zombie stays behind.
    std::string proc = "/proc/" + std::to_string(pid);
    struct stat st {};
    // A zombie still has its /proc entry, so only the entry's disappearance shows that the child
    // was reaped. That may happen shortly after the kill, hence up to 500 looks 10 ms apart, about
    // 5 seconds.
    for (int i = 0; i < 500 && stat(proc.c_str(), &st) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(stat(proc.c_str(), &st), 0);

    opeStartedProcess notKept;
    ASSERT_EQ(opeStartProcess(self, 0, peer().c_str(), "exit 0", &notKept), 0u);
    // Without flag 4 the record holds no handle, so there is nothing to kill through, even though
    // the process id is known.
    EXPECT_EQ(opeKillProcess(self, &notKept), makeStatus(kInvalidParameter, 0));
}

TEST_F(OpeLayerTest, ProgramStartedWithoutKeepingLeavesNoZombie) {
    // The event is made before the program starts, so it exists when the peer sets it. It is
    // created directly in the store and has no ope prefix, as the peer gets the bare name.
    auto done = hlx::os::NamedEvent::create("done", true, false);
    ASSERT_NE(done, nullptr);
    opeStartedProcess started;
    ASSERT_EQ(opeStartProcess(self, 0, peer().c_str(), "set-event done", &started), 0u);
    EXPECT_NE(started.processId, 0u);
    EXPECT_EQ(started.process.handle, 0u);
    EXPECT_EQ(started.keepFlags, 0u);
    // The event shows that the program really ran; without it, a child that failed at once would
    // pass the check for a missing /proc entry. The peer may still be exiting at this point, so
    // the loop below allows it time.
    ASSERT_EQ(done->wait(20000), hlx::os::kWaitObject0);
    std::string proc = "/proc/" + std::to_string(started.processId);
    struct stat st {};
    for (int i = 0; i < 500 && stat(proc.c_str(), &st) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(stat(proc.c_str(), &st), 0) << "the detached child was not reaped";
}

}  // namespace
