// The named lock and the ope wrapper classes: open or create on first use, the race of two
// processes creating it, a lock taken by two processes in turn and after its holder died, and the
// failures that go to the message list.
#include "platform/pi_named_lock.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "os/named_objects.h"
#include "os/wait.h"
#include "platform/ope_layer.h"
#include "platform/ope_process.h"
#include "service/sv_message.h"
#include "support/message_catalogue.h"
#include "support/test_root.h"

namespace {

namespace ope = hlx::platform::ope;

std::vector<std::string> listedTexts() {
    std::vector<std::string> texts;
    SvMessage::lockMessageList();
    for (const SvMessage& m : SvMessage::messageList) texts.push_back(m.getText().toNarrow());
    SvMessage::unlockMessageList();
    return texts;
}

class NamedLockTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        hlx::test::installShippedCatalogues();
        SvMessage::clearMessageList();
    }
    void TearDown() override {
        hlx::platform::setNamedLockRaceHookForTesting(nullptr);
        SvMessage::clearMessageList();
        TestRoot::TearDown();
    }

    // A zero-wait try of the lock through a handle of its own, from another thread (the mutex is
    // recursive: the holding thread itself would get it again).
    static opeStatus tryFromAnotherThread(const char* name) {
        return std::async(std::launch::async, [name] {
                   opeProcessInfo self;
                   opeInitProcess(&self, "Velmorix");
                   opeHandle handle;
                   opeStatus status = opeOpenLock(self, name, &handle);
                   if (status == 0) {
                       status = opeLock(self, handle, 0);
                       if (status == 0) opeUnlock(self, handle);
                       opeCloseLock(self, &handle);
                   }
                   opeTermProcess(self);
                   return status;
               }).get();
    }
};

TEST_F(NamedLockTest, NullHoldersAndAnUnlockBeforeAnyLockGiveZeroAndLogNothing) {
    EXPECT_EQ(PiNamedLock::lock(nullptr), 0);
    EXPECT_EQ(PiNamedLock::unlock(nullptr), 0);
    PiNamedLock::destroy(nullptr);
    PiNamedLock::create(nullptr, "x");
    PiNamedLock* lock = nullptr;
    PiNamedLock::create(&lock, "never-locked");
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(lock->isOpened());
    EXPECT_EQ(PiNamedLock::unlock(lock), 0);
    PiNamedLock::destroy(lock);
    EXPECT_TRUE(listedTexts().empty());
    EXPECT_EQ(hlx::os::NamedMutex::open("@ope@lock@Velmorix@never-locked"), nullptr);
}

TEST_F(NamedLockTest, TheFirstLockCreatesTheMutexOnceAndDestroyClosesIt) {
    PiNamedLock* lock = nullptr;
    PiNamedLock::create(&lock, "job");
    ASSERT_EQ(PiNamedLock::lock(lock), 1);
    EXPECT_TRUE(lock->isOpened());
    EXPECT_EQ(PiNamedLock::lock(lock), 1);  // the holding thread gets it again
    EXPECT_EQ(tryFromAnotherThread("job"), ope::makeStatus(ope::kLockNotObtained, 258));
    EXPECT_EQ(PiNamedLock::unlock(lock), 1);
    EXPECT_EQ(PiNamedLock::unlock(lock), 1);
    EXPECT_EQ(tryFromAnotherThread("job"), 0u);
    EXPECT_EQ(PiNamedLock::lock(lock), 1);
    EXPECT_EQ(PiNamedLock::unlock(lock), 1);
    EXPECT_EQ(PiNamedLock::unlock(lock), 0);  // not held: refused and logged
    EXPECT_EQ(listedTexts().size(), 1u);
    PiNamedLock::destroy(lock);
    EXPECT_EQ(hlx::os::NamedMutex::open("@ope@lock@Velmorix@job"), nullptr);  // the last handle went

    PiNamedLock::create(&lock, "");  // an unnamed lock of this process
    EXPECT_EQ(PiNamedLock::lock(lock), 1);
    EXPECT_EQ(PiNamedLock::unlock(lock), 1);
    PiNamedLock::destroy(lock);
}

opeHandle gWinner;
opeProcessInfo gWinnerProcess;

TEST_F(NamedLockTest, TheLoserOfTheCreateRaceOpensTheWinnersLock) {
    ASSERT_EQ(opeInitProcess(&gWinnerProcess, "Velmorix"), 0u);
    // Another process creates the lock between this one's open, which found nothing, and its create.
    hlx::platform::setNamedLockRaceHookForTesting([] {
        hlx::platform::setNamedLockRaceHookForTesting(nullptr);
        opeCreateLock(gWinnerProcess, "race", &gWinner);
    });
    PiNamedLock* lock = nullptr;
    PiNamedLock::create(&lock, "race");
    ASSERT_EQ(PiNamedLock::lock(lock), 1);
    ASSERT_NE(gWinner.handle, 0u);
    EXPECT_TRUE(listedTexts().empty());  // no failure on the way
    // One mutex: the winner's handle finds it held.
    opeStatus held = std::async(std::launch::async, [] { return opeLock(gWinnerProcess, gWinner, 0); }).get();
    EXPECT_EQ(held, ope::makeStatus(ope::kLockNotObtained, 258));
    EXPECT_EQ(PiNamedLock::unlock(lock), 1);
    PiNamedLock::destroy(lock);
    EXPECT_EQ(opeCloseLock(gWinnerProcess, &gWinner), 0u);
    opeTermProcess(gWinnerProcess);
}

TEST_F(NamedLockTest, TwoProcessesTakeTheLockInTurn) {
    auto held = hlx::os::NamedEvent::create("held", true, false);
    auto release = hlx::os::NamedEvent::create("release", true, false);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(release, nullptr);

    // The peer first: this process cannot have it while the peer holds it.
    int peer = hlx::test::startHelper("named_lock_peer", {"hold", "shared", "held", "release"});
    ASSERT_GT(peer, 0);
    ASSERT_EQ(held->wait(20000), hlx::os::kWaitObject0);
    EXPECT_EQ(tryFromAnotherThread("shared"), ope::makeStatus(ope::kLockNotObtained, 258));
    release->set();
    PiNamedLock* lock = nullptr;
    PiNamedLock::create(&lock, "shared");
    EXPECT_EQ(PiNamedLock::lock(lock), 1);  // waits until the peer has let go
    EXPECT_EQ(hlx::test::waitHelper(peer), 0);

    // Then this process first: the peer waits in its lock until this one unlocks.
    held->reset();
    release->reset();
    peer = hlx::test::startHelper("named_lock_peer", {"hold", "shared", "held", "release"});
    ASSERT_GT(peer, 0);
    EXPECT_EQ(held->wait(0), hlx::os::kWaitTimeout);
    EXPECT_EQ(PiNamedLock::unlock(lock), 1);
    ASSERT_EQ(held->wait(20000), hlx::os::kWaitObject0);
    EXPECT_EQ(tryFromAnotherThread("shared"), ope::makeStatus(ope::kLockNotObtained, 258));
    release->set();
    EXPECT_EQ(hlx::test::waitHelper(peer), 0);
    EXPECT_EQ(PiNamedLock::lock(lock), 1);
    EXPECT_EQ(PiNamedLock::unlock(lock), 1);
    PiNamedLock::destroy(lock);
    EXPECT_TRUE(listedTexts().empty());
}

TEST_F(NamedLockTest, ALockWhoseHolderDiedIsObtained) {
    PiNamedLock* lock = nullptr;
    PiNamedLock::create(&lock, "orphan");
    ASSERT_EQ(PiNamedLock::lock(lock), 1);  // keeps the mutex alive after the peer ends
    ASSERT_EQ(PiNamedLock::unlock(lock), 1);
    ASSERT_EQ(hlx::test::runHelper("named_lock_peer", {"die", "orphan"}), 0);
    EXPECT_EQ(PiNamedLock::lock(lock), 1);
    EXPECT_EQ(PiNamedLock::unlock(lock), 1);
    EXPECT_EQ(tryFromAnotherThread("orphan"), 0u);  // released for good
    PiNamedLock::destroy(lock);
    EXPECT_TRUE(listedTexts().empty());
}

TEST_F(NamedLockTest, AFailedFirstInitialisationIsLoggedAndTriedAgain) {
    OpeProcessHolder holder;
    OpeProcessHolder::failNextInitForTesting(ope::makeStatus(ope::kOutOfResources, 8));
    EXPECT_EQ(holder.get(), nullptr);
    EXPECT_FALSE(holder.isInitialized());
    std::vector<std::string> listed = listedTexts();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], "HLX1200 - An operation of the abstraction layer failed with status 2 (system error 8).");
    OpeProcessRef* process = holder.get();
    ASSERT_NE(process, nullptr);
    EXPECT_TRUE(holder.isInitialized());
    EXPECT_EQ(std::string(process->record().applicationName), "Velmorix");
    EXPECT_EQ(holder.get(), process);

    // A lock without a process is not usable.
    OpeLock unusable(nullptr, "x");
    EXPECT_EQ(unusable.create(), ope::kInvalidParameter);
    EXPECT_EQ(unusable.lock(), ope::kInvalidParameter);
}

TEST_F(NamedLockTest, AProcessStartedKeepingItsHandleIsWaitedFor) {
    OpeProcessRef process{OpeAppName()};
    ASSERT_EQ(process.init(), 0u);
    opeStartedProcess started;
    ASSERT_EQ(process.startKeepingHandle(hlx::test::helperPath("named_lock_peer"), "unknown", &started), 0u);
    uint32_t exitCode = 0;
    EXPECT_EQ(process.wait(started, &exitCode), 0u);
    EXPECT_EQ(exitCode, 9u);
    EXPECT_EQ(process.sleep(-1), ope::kInvalidParameter);
    EXPECT_EQ(process.term(), 0u);
    EXPECT_EQ(process.record().applicationName, nullptr);
}

}  // namespace
