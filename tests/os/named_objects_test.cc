/*
 * Exercises events, mutexes and mappings that are kept as files in a per-user store and shared by
 * name between handles, threads and processes. A typical test creates an object, acts on it
 * through a second handle, another thread or the peer program, then compares the wait result and
 * the last error code. Whether an object exists is also judged from outside, by looking for its
 * encoded file name in the store directory. Handles are owning pointers, so the order of the
 * reset() calls decides which close is the last one and when the file goes. The last error must be
 * read before another call can overwrite it, and several tests zero it first so that an old code
 * cannot pass for a new one.
 */
#include "os/named_objects.h"
#include "os/object_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "os/last_error.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;

class NamedObjectsTest : public hlx::test::TestRoot {
protected:
    // Takes the encoded file name, not the object name. The two are equal for plain letters, but
    // the object "a/b\\c d" has to be looked up as "a%2Fb%5Cc%20d".
    std::string storeFile(const std::string& fileName) const { return path("run/objects/" + fileName); }
    // lstat() looks at the entry itself, so a symbolic link counts as present even when its target
    // is missing. Any lstat() failure reads as absent.
    bool inStore(const std::string& fileName) const {
        struct stat st {};
        return lstat(storeFile(fileName).c_str(), &st) == 0;
    }
    // Runs the peer program on another thread, so that this process can act while it runs.
    static std::future<int> startPeer(std::vector<std::string> args, std::string* output = nullptr) {
        // std::launch::async is needed here: a deferred launch would not start the peer until
        // get(), and a test that waits for the peer's answer before get() would time out. The
        // arguments are copied into the lambda, but output stays a bare pointer, so the string
        // must outlive the future. That future's destructor waits for the peer, even when a failed
        // ASSERT leaves the test early.
        return std::async(std::launch::async, [args, output] { return hlx::test::runHelper("named_object_peer", args, output); });
    }
    // Blocks until the peer has exited and returns its exit status, so whatever the peer opened is
    // closed or left behind by the time the next line runs.
    static int runPeer(std::vector<std::string> args, std::string* output = nullptr) {
        return hlx::test::runHelper("named_object_peer", args, output);
    }
};

// ---- across processes ----

TEST_F(NamedObjectsTest, EventIsSetAndWaitedFromTwoProcesses) {
    // The flags are manual reset, then initial state: ping lets one wait through per set, while
    // pong stays set once it is set. Both exist before the peer starts, so the peer can find them
    // by name.
    auto ping = NamedEvent::create("ping", false, false);
    auto pong = NamedEvent::create("pong", true, false);
    ASSERT_NE(ping, nullptr);
    ASSERT_NE(pong, nullptr);
    std::future<int> peer = startPeer({"event-pingpong", "ping", "pong"});
    // It does not matter whether the peer is already waiting. The event stays set until a wait
    // consumes it, so an early set is not lost.
    ASSERT_TRUE(ping->set());
    // The bound turns a peer that never answers into a failed expectation instead of an endless
    // wait at this point.
    EXPECT_EQ(pong->wait(20000), kWaitObject0);
    EXPECT_EQ(peer.get(), 0);
    EXPECT_EQ(ping->wait(0), kWaitTimeout);  // the peer's wait reset the auto-reset event
    EXPECT_EQ(pong->wait(0), kWaitObject0);  // manual reset: stays set
}

TEST_F(NamedObjectsTest, MutexWhoseOwnerProcessExitedIsAbandonedAndUsable) {
    // This handle stays open while the peer takes the mutex and exits, which keeps the object
    // alive and lets its abandoned state be found afterwards.
    auto mutex = NamedMutex::create("HLXCO::PiSySec@SYSTEM", false);
    ASSERT_NE(mutex, nullptr);
    ASSERT_EQ(runPeer({"mutex-take-exit", "HLXCO::PiSySec@SYSTEM"}), 0);
    // An abandoned result still hands over ownership, which is why the next peer is turned away
    // with 258, the decimal value of a wait timeout, and why the release below succeeds.
    EXPECT_EQ(mutex->wait(0), kWaitAbandoned);
    std::string seen;
    ASSERT_EQ(runPeer({"mutex-try", "HLXCO::PiSySec@SYSTEM"}, &seen), 0);
    EXPECT_EQ(seen, "258\n");  // this process owns it now
    EXPECT_TRUE(mutex->release());
    seen.clear();
    ASSERT_EQ(runPeer({"mutex-try", "HLXCO::PiSySec@SYSTEM"}, &seen), 0);
    EXPECT_EQ(seen, "0\n");  // consistent again: a plain take
    // This peer gave the mutex back before it exited. Had it exited as the owner, the result here
    // would be kWaitAbandoned again.
    EXPECT_EQ(mutex->wait(0), kWaitObject0);
}

TEST_F(NamedObjectsTest, MappingIsSeenByBothProcesses) {
    // Starts as true so that the check for false proves that create() wrote the flag.
    bool existed = true;
    auto mapping = NamedMapping::create("@ope@pool@Velmorix@SvDTracePool", 10000, &existed);
    ASSERT_NE(mapping, nullptr);
    EXPECT_FALSE(existed);
    ASSERT_EQ(mapping->size(), 10000u);
    auto* bytes = static_cast<unsigned char*>(mapping->data());
    for (uint64_t i = 0; i < mapping->size(); ++i) EXPECT_EQ(bytes[i], 0) << "a new mapping is zero-filled";
    // The period of 251 does not divide a page size, so pages swapped or mapped at a wrong offset
    // would show: byte 4096 holds 4096 % 251 = 80, not 0 as byte 0 does.
    for (uint64_t i = 0; i < mapping->size(); ++i) bytes[i] = static_cast<unsigned char>(i % 251);
    std::string seen;
    ASSERT_EQ(runPeer({"mapping-check", "@ope@pool@Velmorix@SvDTracePool"}, &seen), 0);
    EXPECT_EQ(seen, "10000\n");
    // The peer has overwritten the whole pattern with 0xA5, so writes travel back as well. ASSERT
    // stops at the first wrong byte instead of reporting up to 10000 of them.
    for (uint64_t i = 0; i < mapping->size(); ++i) ASSERT_EQ(bytes[i], 0xA5);
}

TEST_F(NamedObjectsTest, ObjectIsGoneAfterItsLastHandleCloses) {
    auto first = NamedEvent::create("e", true, false);
    auto second = NamedEvent::open("e");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::string seen;
    ASSERT_EQ(runPeer({"open", "event", "e"}, &seen), 0);
    EXPECT_EQ(seen, "ok\n");
    EXPECT_TRUE(inStore("e"));  // the peer's close was not the last
    first.reset();
    EXPECT_TRUE(inStore("e"));
    // The temporary handle opens and closes within this statement, one more close that is not the
    // last while second is still held.
    ASSERT_NE(NamedEvent::open("e"), nullptr);
    // Now second is the only handle left, so this close removes the file. Later opens, here and in
    // the peer, then report 2, file not found.
    second.reset();
    EXPECT_FALSE(inStore("e"));
    EXPECT_EQ(NamedEvent::open("e"), nullptr);
    EXPECT_EQ(getLastError(), 2u);
    seen.clear();
    ASSERT_EQ(runPeer({"open", "event", "e"}, &seen), 0);
    EXPECT_EQ(seen, "error 2\n");
}

TEST_F(NamedObjectsTest, FileLeftByAKilledProcessDoesNotBlockANewCreate) {
    for (const char* kind : {"mutex", "event", "mapping"}) {
        SCOPED_TRACE(kind);
        // The three kinds share one namespace, so each gets a name of its own and cannot run into
        // the object of another round.
        std::string name = std::string("left-") + kind;
        // The helper reports death by a signal as 128 plus the signal number, 137 for SIGKILL. The
        // peer had no chance to close its handle, so its file stays in the store.
        ASSERT_EQ(runPeer({"create-crash", kind, name}), 128 + SIGKILL);
        EXPECT_TRUE(inStore(name));  // nobody removed it
        std::string seen;
        ASSERT_EQ(runPeer({"open", kind, name}, &seen), 0);
        EXPECT_EQ(seen, "error 2\n");  // taken as absent
        bool existed = true;
        if (std::string(kind) == "mutex") {
            auto mutex = NamedMutex::create(name, false, &existed);
            ASSERT_NE(mutex, nullptr);
            EXPECT_EQ(mutex->wait(0), kWaitObject0);  // a new mutex, not the dead process's
        } else if (std::string(kind) == "event") {
            auto event = NamedEvent::create(name, true, false, &existed);
            ASSERT_NE(event, nullptr);
            EXPECT_EQ(event->wait(0), kWaitTimeout);  // a new event, not the dead process's set one
        } else {
            auto mapping = NamedMapping::create(name, 64, &existed);
            ASSERT_NE(mapping, nullptr);
            EXPECT_EQ(mapping->size(), 64u);
        }
        EXPECT_FALSE(existed);
        // A create that makes a new object leaves 0, where one that opens an existing object
        // leaves 183.
        EXPECT_EQ(getLastError(), 0u);
    }
}

TEST_F(NamedObjectsTest, HandlesOpenAtOneTimeAlwaysShareOneObject) {
    // Threads create, take, release and close one name as fast as they can, so that creates race with
    // last closes. Two handles open at the same time must reach the same mutex: nobody is ever inside
    // with another.
    std::atomic<bool> inside{false};
    std::atomic<int> overlaps{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                // The handle lives for one round of the loop. Its close at the end of the round is
                // often the last one, so the file can vanish just as another thread is opening it.
                auto mutex = NamedMutex::create("contended", false);
                // An abandoned result counts as a failure too, since each owner releases before
                // its handle closes.
                if (mutex == nullptr || mutex->wait(kInfinite) != kWaitObject0) {
                    ++failures;
                    continue;
                }
                // exchange() returns the previous value, so true means that another thread was
                // inside already, holding what should have been the same mutex.
                if (inside.exchange(true)) ++overlaps;
                // Giving up the processor while inside widens the window in which a second owner
                // would be noticed.
                std::this_thread::yield();
                // The flag must be cleared before the release. In the other order the next owner
                // could enter while it still reads true and be counted as an overlap that never
                // happened.
                inside.store(false);
                mutex->release();
            }
        });
    }
    // The threads use the counters by reference, so they have to be joined before the counters are
    // read or go out of scope.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_FALSE(inStore("contended"));
}

// ---- one flat namespace ----

TEST_F(NamedObjectsTest, NameHoldingAnotherKindGivesInvalidHandle) {
    auto event = NamedEvent::create("taken", true, false);
    ASSERT_NE(event, nullptr);
    // Each refusal below expects the same code, 6, invalid handle. Without zeroing in between, the
    // code of the previous call would satisfy the next check.
    setLastError(0);
    EXPECT_EQ(NamedMutex::create("taken", false), nullptr);
    EXPECT_EQ(getLastError(), 6u);
    setLastError(0);
    EXPECT_EQ(NamedMapping::create("taken", 16), nullptr);
    EXPECT_EQ(getLastError(), 6u);
    setLastError(0);
    EXPECT_EQ(NamedMutex::open("taken"), nullptr);
    EXPECT_EQ(getLastError(), 6u);
    setLastError(0);
    EXPECT_EQ(NamedMapping::open("taken"), nullptr);
    EXPECT_EQ(getLastError(), 6u);
    std::string seen;
    ASSERT_EQ(runPeer({"open", "mutex", "taken"}, &seen), 0);
    EXPECT_EQ(seen, "error 6\n");
    EXPECT_NE(NamedEvent::open("taken"), nullptr);  // the right kind still opens
}

TEST_F(NamedObjectsTest, NamesArePercentEncodedWithTheirCaseKept) {
    struct Case {
        std::string name;
        std::string fileName;
    };
    // Escapes are '%' and two upper-case hex digits. A dot is escaped just at the start, so ".."
    // becomes "%2E." and cannot name the parent directory. '%' is escaped as well, which keeps
    // "100%" apart from an object literally called "100%25". The explicit length 5 keeps the NUL
    // byte inside the last name.
    const Case cases[] = {
        {"HLXCO::PiSySec@SYSTEM", "HLXCO%3A%3APiSySec@SYSTEM"},
        {"PiCoSCfg-save-SYSTEM", "PiCoSCfg-save-SYSTEM"},
        {"hlxtrace-4711", "hlxtrace-4711"},
        {"a/b\\c d", "a%2Fb%5Cc%20d"},
        {".hidden", "%2Ehidden"},
        {"..", "%2E."},
        {"100%", "100%25"},
        {"Case", "Case"},
        {"case", "case"},
        {std::string("nul\0x", 5), "nul%00x"},
    };
    // All the events stay open together. If two names were encoded to one file, the later create
    // would find the earlier object and existed would be true.
    std::vector<std::unique_ptr<NamedEvent>> events;
    for (const Case& c : cases) {
        bool existed = true;
        events.push_back(NamedEvent::create(c.name, true, false, &existed));
        ASSERT_NE(events.back(), nullptr) << c.fileName;
        EXPECT_FALSE(existed) << c.fileName << ": every name is its own object";
        EXPECT_TRUE(inStore(c.fileName)) << c.fileName;
    }
    events[7]->set();  // "Case"
    EXPECT_EQ(NamedEvent::open("Case")->wait(0), kWaitObject0);
    EXPECT_EQ(NamedEvent::open("case")->wait(0), kWaitTimeout);
}

// Names beyond the file system's limit (a system name of 255 characters after "HLXCO::PiSySec@")
// keep their start and take the digest of the whole name: each is its own object, found again by
// the same name.
TEST_F(NamedObjectsTest, ANameTooLongForTheFileSystemStillNamesItsOwnObject) {
    const std::string security = "HLXCO::PiSySec@";
    struct Case {
        std::string name;
        bool digest;  // the file name is the shortened form
    };
    // The limit of 255 applies to the encoded name: 85 colons take 3 bytes each and just fit, 86
    // need 258. The two names with the security prefix share their first 269 bytes and differ in
    // the last one, so a shortened name that kept just the start would make them one object.
    const Case cases[] = {
        {std::string(255, 'a'), false},
        {std::string(256, 'a'), true},
        {std::string(257, 'a'), true},  // same start as the one before: another object all the same
        {std::string(85, ':'), false},  // 255 bytes encoded
        {std::string(86, ':'), true},   // 258 bytes encoded
        {security + std::string(255, 'S'), true},
        {security + std::string(254, 'S') + "T", true},
        {"PiCoSCfg-save-" + std::string(255, '\xE9'), true},
    };
    std::vector<std::unique_ptr<NamedMutex>> mutexes;
    std::vector<std::unique_ptr<NamedEvent>> events;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        bool existed = true;
        events.push_back(NamedEvent::create(c.name, true, false, &existed));
        ASSERT_NE(events.back(), nullptr);
        EXPECT_FALSE(existed) << "every name is its own object";
        std::string fileName;
        // The store's own encoder supplies the file name, so the test does not need to know how
        // the digest is formed. In these cases '#' marks the shortened form.
        ASSERT_TRUE(hlx::os::store::encodeName(c.name, &fileName));
        EXPECT_LE(fileName.size(), 255u);
        EXPECT_EQ(fileName.find('#') != std::string::npos, c.digest);
        EXPECT_TRUE(inStore(fileName));
    }
    // Entries 1 and 2 are 256 and 257 times 'a'. Setting the first must leave the second unset,
    // which shows that the digests lead to separate objects.
    events[1]->set();
    EXPECT_EQ(NamedEvent::open(cases[1].name)->wait(0), kWaitObject0);
    EXPECT_EQ(NamedEvent::open(cases[2].name)->wait(0), kWaitTimeout);
    // Beyond 1024 bytes a name is refused, as a name beyond its limit is on Windows.
    setLastError(0);
    // This limit counts the bytes of the name as given, before encoding. 1025 is refused with 206,
    // and 1024, the largest length allowed, is accepted below.
    EXPECT_EQ(NamedMutex::create(std::string(1025, 'x'), false), nullptr);
    EXPECT_EQ(getLastError(), 206u);
    EXPECT_NE(NamedMutex::create(std::string(1024, 'x'), false), nullptr);
    // Another process reaches the same object by the long name.
    const std::string lockName = security + std::string(255, 'L');
    auto mutex = NamedMutex::create(lockName, false);
    ASSERT_NE(mutex, nullptr);
    ASSERT_EQ(mutex->wait(0), kWaitObject0);
    std::string seen;
    ASSERT_EQ(runPeer({"mutex-try", lockName}, &seen), 0);
    EXPECT_EQ(seen, "258\n");  // held here
    EXPECT_TRUE(mutex->release());
}

TEST_F(NamedObjectsTest, StoreAndObjectsArePrivateToTheUser) {
    // Creating the first object also brings the store directory into being, so this has to come
    // before the modes are inspected.
    auto mapping = NamedMapping::create("private", 100);
    ASSERT_NE(mapping, nullptr);
    struct stat st {};
    ASSERT_EQ(lstat(path("run/objects").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permission bits for the comparison.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(lstat(storeFile("private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());

    // A symbolic link planted under a name is never followed.
    std::string target = path("elsewhere");
    // The target does not exist. A create that followed the link would bring it into being, which
    // the last lstat() would reveal.
    ASSERT_EQ(symlink(target.c_str(), storeFile("planted").c_str()), 0);
    EXPECT_EQ(NamedEvent::create("planted", true, false), nullptr);
    EXPECT_EQ(getLastError(), 5u);
    EXPECT_EQ(lstat(target.c_str(), &st), -1);
}

TEST_F(NamedObjectsTest, StoreOrObjectOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    auto event = NamedEvent::create("foreign", true, false);
    ASSERT_NE(event, nullptr);
    // The event is still open here, so its name is live. The refusal below is therefore about the
    // file's owner and gives 5, access denied, instead of 2 for an absent object.
    ASSERT_EQ(chown(storeFile("foreign").c_str(), 65534, 65534), 0);
    EXPECT_EQ(NamedEvent::open("foreign"), nullptr);
    EXPECT_EQ(getLastError(), 5u);
    // Once the directory itself has another owner, even names that were never used are refused,
    // because the store is checked as well as the object.
    ASSERT_EQ(chown(path("run/objects").c_str(), 65534, 65534), 0);
    EXPECT_EQ(NamedEvent::create("other", true, false), nullptr);
    EXPECT_EQ(getLastError(), 5u);
    EXPECT_EQ(NamedMapping::create("other", 16), nullptr);
    EXPECT_EQ(getLastError(), 5u);
}

// ---- mutex rules ----

TEST_F(NamedObjectsTest, MutexIsRecursiveAndRefusesAReleaseByANonOwner) {
    // The second argument makes this thread the owner at once, with one take to its account.
    auto mutex = NamedMutex::create("m", true);
    ASSERT_NE(mutex, nullptr);
    auto other = NamedMutex::open("m");
    ASSERT_NE(other, nullptr);
    // Ownership belongs to a thread, so a competing take has to come from another one. get() waits
    // for the body to finish, which keeps the steps in strict order.
    auto fromThread = [&](auto&& body) { std::async(std::launch::async, body).get(); };
    fromThread([&] { EXPECT_EQ(other->wait(0), kWaitTimeout); });  // initial owner holds it
    fromThread([&] { EXPECT_EQ(other->wait(30), kWaitTimeout); });
    fromThread([&] {
        EXPECT_FALSE(other->release());
        EXPECT_EQ(getLastError(), 288u);
    });
    // Both handles lead to one count, which is now 2. The release through mutex brings it to 1 and
    // the one through other to 0, so the third release is refused with 288, not the owner.
    EXPECT_EQ(other->wait(0), kWaitObject0);  // the owner again, through another handle
    EXPECT_TRUE(mutex->release());
    fromThread([&] { EXPECT_EQ(other->wait(0), kWaitTimeout); });  // one take still open
    EXPECT_TRUE(other->release());
    EXPECT_FALSE(mutex->release());
    EXPECT_EQ(getLastError(), 288u);
    fromThread([&] {
        EXPECT_EQ(other->wait(kInfinite), kWaitObject0);
        EXPECT_TRUE(other->release());
    });
}

TEST_F(NamedObjectsTest, CreatingAnExistingMutexOpensItAndIgnoresTheInitialOwner) {
    auto mutex = NamedMutex::create("m", false);
    ASSERT_NE(mutex, nullptr);
    bool existed = false;
    uint32_t lastError = 0;
    std::unique_ptr<NamedMutex> again;
    // The second create runs on another thread on purpose. On this thread a wrongly granted
    // ownership could hide behind recursion. From a thread that has ended it would show as
    // kWaitAbandoned in the wait below.
    std::async(std::launch::async, [&] {
        again = NamedMutex::create("m", true, &existed);
        // The code is fetched on the thread that made the call and carried out by reference.
        lastError = getLastError();
    }).get();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(existed);
    EXPECT_EQ(lastError, 183u);
    EXPECT_EQ(mutex->wait(0), kWaitObject0);  // the second create took no ownership
    EXPECT_TRUE(mutex->release());
}

TEST_F(NamedObjectsTest, MutexWhoseOwnerThreadEndedIsAbandoned) {
    // The empty name makes an unnamed mutex, which has to follow the same rule as a named one.
    for (std::string name : {"named", ""}) {
        SCOPED_TRACE(name);
        auto mutex = NamedMutex::create(name, false);
        ASSERT_NE(mutex, nullptr);
        // The thread ends while it owns the mutex, and join() makes sure that it has ended before
        // the next wait.
        std::thread([&] { EXPECT_EQ(mutex->wait(kInfinite), kWaitObject0); }).join();
        EXPECT_EQ(mutex->wait(1000), kWaitAbandoned);
        EXPECT_TRUE(mutex->release());
        EXPECT_EQ(mutex->wait(0), kWaitObject0);
        EXPECT_TRUE(mutex->release());
    }
}

TEST_F(NamedObjectsTest, HandleClosedByTheOwnerKeepsTheMutexSound) {
    // The owner closes its only handle while holding the mutex, then takes and releases others.
    auto owner = NamedMutex::create("held", false);
    auto keeper = NamedMutex::open("held");
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(owner->wait(0), kWaitObject0);
    auto second = NamedMutex::create("second", false);
    ASSERT_EQ(second->wait(0), kWaitObject0);
    // keeper still holds the object after this close, so the next reset drops the last handle
    // while this thread has not released the mutex. Releasing second and taking third then show
    // that the thread's later mutex work is undisturbed.
    owner.reset();
    keeper.reset();
    EXPECT_TRUE(second->release());
    second.reset();
    auto third = NamedMutex::create("third", false);
    ASSERT_EQ(third->wait(0), kWaitObject0);
    EXPECT_TRUE(third->release());
}

// ---- events ----

TEST_F(NamedObjectsTest, ManualEventStaysSetAutoEventReleasesOneWait) {
    auto manual = NamedEvent::create("manual", true, true);
    auto automatic = NamedEvent::create("auto", false, true);
    auto unnamed = NamedEvent::create("", false, false);
    ASSERT_NE(manual, nullptr);
    ASSERT_NE(automatic, nullptr);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(manual->wait(0), kWaitObject0);
    EXPECT_EQ(manual->wait(0), kWaitObject0);
    EXPECT_TRUE(manual->reset());
    EXPECT_EQ(manual->wait(0), kWaitTimeout);
    EXPECT_EQ(automatic->wait(0), kWaitObject0);
    EXPECT_EQ(automatic->wait(20), kWaitTimeout);
    EXPECT_EQ(unnamed->wait(0), kWaitTimeout);
    unnamed->set();
    EXPECT_EQ(unnamed->wait(0), kWaitObject0);
    EXPECT_EQ(unnamed->wait(0), kWaitTimeout);
    // The kind's reset mode is the creator's: an open or a second create finds it.
    auto reopened = NamedEvent::create("auto", true, true);
    EXPECT_EQ(getLastError(), 183u);
    EXPECT_EQ(reopened->wait(0), kWaitTimeout);  // the initial state of the second create is ignored
    reopened->set();
    EXPECT_EQ(reopened->wait(0), kWaitObject0);
    EXPECT_EQ(reopened->wait(0), kWaitTimeout);
}

TEST_F(NamedObjectsTest, SetWakesEveryWaiterOfAManualEventAndOneOfAnAutoEvent) {
    auto manual = NamedEvent::create("manual", true, false);
    std::vector<std::future<uint32_t>> waiters;
    for (int i = 0; i < 4; ++i) {
        // A waiter may arrive after the set, because a manual event stays set and lets late waits
        // through. The handle in manual keeps the name alive for their opens.
        waiters.push_back(std::async(std::launch::async, [&] { return NamedEvent::open("manual")->wait(kInfinite); }));
    }
    manual->set();
    for (auto& w : waiters) EXPECT_EQ(w.get(), kWaitObject0);

    auto automatic = NamedEvent::create("auto", false, false);
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            if (automatic->wait(kInfinite) == kWaitObject0) ++woken;
        });
    }
    // Each set waits until its wake has been counted. Two sets in a row could merge into one on an
    // auto-reset event, which would leave a thread waiting forever and block join().
    for (int i = 0; i < 3; ++i) {
        automatic->set();
        while (woken.load() <= i) std::this_thread::yield();
        // One set may release one thread: in the first round the count must be 1, and 2 would mean
        // that a second waiter got through.
        EXPECT_EQ(woken.load(), i + 1);
    }
    for (auto& t : threads) t.join();
}

// ---- mappings ----

TEST_F(NamedObjectsTest, MappingKeepsItsSizeAndRefusesSizeZero) {
    auto mapping = NamedMapping::create("m", 100);
    ASSERT_NE(mapping, nullptr);
    bool existed = false;
    // The requested 5000 bytes are ignored, since an existing mapping keeps the size it was
    // created with.
    auto again = NamedMapping::create("m", 5000, &existed);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(existed);
    EXPECT_EQ(again->size(), 100u);
    // Index 99 is the last valid byte of the 100, so both views are shown to reach the end.
    static_cast<char*>(mapping->data())[99] = 'x';
    EXPECT_EQ(static_cast<char*>(again->data())[99], 'x');
    // Size zero is refused with 87, invalid parameter, and must not leave a file behind.
    EXPECT_EQ(NamedMapping::create("zero", 0), nullptr);
    EXPECT_EQ(getLastError(), 87u);
    EXPECT_FALSE(inStore("zero"));
}

TEST_F(NamedObjectsTest, UnnamedMappingIsSharedOnlyThroughItsDescriptor) {
    // An empty name gives a mapping that cannot be opened by name. Its data starts at offset 0 of
    // the descriptor.
    auto mapping = NamedMapping::create("", 152);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->size(), 152u);
    EXPECT_EQ(mapping->payloadOffset(), 0u);
    std::strcpy(static_cast<char*>(mapping->data()), "queue element");
    auto adopted = NamedMapping::adopt(mapping->duplicateDescriptor(), 0, 152);
    ASSERT_NE(adopted, nullptr);
    EXPECT_STREQ(static_cast<char*>(adopted->data()), "queue element");
    mapping.reset();
    EXPECT_STREQ(static_cast<char*>(adopted->data()), "queue element");  // lives while either holds it

    // What a descriptor's sender claims is checked against the file.
    struct Case {
        uint64_t offset, size;
    };
    // The file holds 152 bytes: 153 is one too many, 0 is empty, offset 4096 lies past the end and
    // ~0 is the largest 64-bit size. Offset 1 with 100 bytes would fit, so there it is the offset
    // itself that is refused.
    for (Case c : {Case{0, 153}, Case{0, 0}, Case{4096, 1}, Case{1, 100}, Case{0, ~0ull}}) {
        EXPECT_EQ(NamedMapping::adopt(adopted->duplicateDescriptor(), c.offset, c.size), nullptr);
        EXPECT_EQ(getLastError(), 6u);
    }
}

TEST_F(NamedObjectsTest, DuplicatedDescriptorOfANamedMappingKeepsTheObject) {
    auto mapping = NamedMapping::create("shared", 4096);
    ASSERT_NE(mapping, nullptr);
    static_cast<char*>(mapping->data())[0] = 'k';
    // For a named mapping the offset is taken from payloadOffset(), since a receiver must not
    // assume that the data starts at the beginning of the file.
    auto adopted = NamedMapping::adopt(mapping->duplicateDescriptor(), mapping->payloadOffset(), mapping->size());
    ASSERT_NE(adopted, nullptr);
    EXPECT_EQ(static_cast<char*>(adopted->data())[0], 'k');
    // From here on just the adopted mapping holds the object. It must keep the name taken as well
    // as the memory alive, or the create below would make a new, zero-filled mapping.
    mapping.reset();
    bool existed = false;
    auto again = NamedMapping::create("shared", 4096, &existed);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(existed);  // the duplicate still holds it
    EXPECT_EQ(static_cast<char*>(again->data())[0], 'k');
}

}  // namespace
