// The list of live system objects: creation under the restriction on new systems, lookups by handle,
// name and recency, use counts, the end of an object outside the list lock, and threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "comm/pi_co_system.h"
#include "comm/server_slots.h"
#include "config/pi_co_scfg.h"
#include "config/pi_config_key.h"
#include "config/registry_values.h"
#include "nls/convert/nl_convert_providers.h"
#include "os/clock.h"
#include "os/event.h"
#include "os/wait.h"
#include "support/test_root.h"

namespace {

using namespace hlx::test;

// Exercises the process's list of live system objects and the use counts that keep them there.
// Creation enters an object with one count for its creator, a successful lookup adds one that the
// caller gives back with releaseObject, and destroy gives back the creator's. With the last count
// the object leaves the list and ends. Test hooks set the next handle, the next sequence number,
// the clock and the server functions, so wraps and a blocked disconnect can be staged. Each test
// ends its own objects, because others expect exact live counts.
const std::u16string kRestrictions = u"Software\\Policies\\VYR\\Velmora Quenda\\Restrictions\\Communications";

class SystemObjectListTest : public TestRoot {
  protected:
    // Both hooks are set for the process and would reach the next test. The blocking server
    // functions use events that are locals of one test, so a later disconnect through them would
    // wait on events that are gone.
    void TearDown() override {
        hlx::os::setTickCountForTesting(nullptr);
        hlx::comm::setServerSlotOps(nullptr);  // back to the default
        TestRoot::TearDown();
    }
    // The caller receives the creator's count and gives it back with destroy. When creation fails
    // the result is null, since the pointer starts that way.
    static PiCoSystem* make(const char* name) {
        PiCoSystem* object = nullptr;
        EXPECT_EQ(PiCoSystem::create(&object, name, nullptr), 0u) << name;
        return object;
    }
    static uint32_t handleOf(PiCoSystem* object) {
        uint32_t handle = 0;
        EXPECT_EQ(PiCoSystem::getHandle(object, &handle), 0u);
        return handle;
    }
};

// One object through its life: each step, then the lookups' answers after it.
TEST_F(SystemObjectListTest, AnObjectLivesWhileItHasUseCountsAndIsFoundOnlyWhileActive) {
    PiCoSystem* object = make("LIFE");
    ASSERT_NE(object, nullptr);
    // Taken while the object is active and kept as a plain number, so it can still be looked up
    // after the object has ended.
    const uint32_t handle = handleOf(object);
    struct Step {
        const char* what;
        // A plain function pointer: the steps capture nothing and receive the object as an
        // argument.
        void (*act)(PiCoSystem*);
        uint32_t byHandle;  // getObject's code afterwards
        uint32_t byName;    // getObjectByName's code afterwards
        uint32_t live;      // objects in the list afterwards
    };
    // The counts run 1, 2, 2, 1, 0. setActive(0) takes no count but makes the handle unknown at
    // once, while the name still finds the object until the last count is back and it leaves the
    // list.
    const Step steps[] = {
        {"created", [](PiCoSystem*) {}, 0, 0, 1},
        {"second holder", [](PiCoSystem* o) { PiCoSystem::addObjectRef(o); }, 0, 0, 1},
        {"deleted by the caller", [](PiCoSystem* o) { o->setActive(0); }, 4010, 0, 1},
        {"creator's count back", [](PiCoSystem* o) { PiCoSystem::destroy(o); }, 4010, 0, 1},
        {"last count back", [](PiCoSystem* o) { PiCoSystem::releaseObject(o); }, 4010, 8504, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(object);
        PiCoSystem* found = nullptr;
        EXPECT_EQ(PiCoSystem::getObject(handle, &found), step.byHandle);
        // Given back at once, so that the checks do not change the count the steps work with. One
        // kept here would hold the object past the last step.
        if (found != nullptr) PiCoSystem::releaseObject(found);
        found = nullptr;
        EXPECT_EQ(PiCoSystem::getObjectByName("life", &found, 0, 1), step.byName);
        if (found != nullptr) {
            EXPECT_EQ(found, object);
            PiCoSystem::releaseObject(found);
        }
        EXPECT_EQ(PiCoSystem::liveObjectCount(), step.live);
    }
    // New objects take new ids: the ended object's handle keeps finding nothing.
    PiCoSystem* later1 = make("LATER");
    // Two new objects, so that neither the first nor the second id given after the end is the old
    // handle.
    PiCoSystem* later2 = make("LATER");
    PiCoSystem* found = nullptr;
    EXPECT_EQ(PiCoSystem::getObject(handle, &found), 4010u);
    EXPECT_EQ(found, nullptr);
    EXPECT_NE(handleOf(later1), handle);
    EXPECT_NE(handleOf(later2), handle);
    PiCoSystem::destroy(later1);
    PiCoSystem::destroy(later2);
}

TEST_F(SystemObjectListTest, HandlesSkipZeroAndLiveIdsWhenTheCounterWraps) {
    hlx::comm::testing::setNextHandle(0xFFFFFFFFu);
    PiCoSystem* last = make("A");
    // Puts the counter back onto an id that is in use. The next creation must pass over 0xFFFFFFFF
    // because it is live, then over 0 after the wrap, and so gives 1.
    hlx::comm::testing::setNextHandle(0xFFFFFFFFu);
    PiCoSystem* wrapped = make("B");
    EXPECT_EQ(handleOf(last), 0xFFFFFFFFu);
    EXPECT_EQ(handleOf(wrapped), 1u);  // 0xFFFFFFFF is live, 0 is never given
    PiCoSystem* found = nullptr;
    EXPECT_EQ(PiCoSystem::getObject(1, &found), 0u);
    EXPECT_EQ(found, wrapped);
    PiCoSystem::releaseObject(found);
    PiCoSystem::destroy(last);
    PiCoSystem::destroy(wrapped);
}

TEST_F(SystemObjectListTest, SequenceNumbersRunOneTo9999AndLabelTheObject) {
    // Three creations from here give 9998, 9999 and 1: the number returns to 1 and never shows
    // 10000 or 0.
    hlx::comm::testing::setNextSequence(9998);
    PiCoSystem* a = make("S1");
    PiCoSystem* b = make("S2");
    PiCoSystem* c = make("S3");
    EXPECT_EQ(a->getSequence(), 9998u);
    EXPECT_EQ(b->getSequence(), 9999u);
    EXPECT_STREQ(b->getTraceLabel(), "SysObj 9999");
    EXPECT_STREQ(b->attrs().labelNumber, "9999");
    EXPECT_STREQ(b->security().getLabelText(), "9999");
    // The security object points at its owner's attributes and holds no copy, so both see the same
    // values.
    EXPECT_EQ(b->security().getSystemAttrs(), &b->attrs());
    EXPECT_EQ(c->getSequence(), 1u);
    EXPECT_STREQ(c->getTraceLabel(), "SysObj 1");
    for (PiCoSystem* o : {a, b, c}) PiCoSystem::destroy(o);
}

TEST_F(SystemObjectListTest, LookupByNameWalksInCreationOrderIgnoringCase) {
    PiCoSystem* first = make("Alpha");
    PiCoSystem* other = make("Beta");
    PiCoSystem* second = make("ALPHA");
    struct Case {
        const char* name;
        uint32_t index;
        PiCoSystem* expected;  // null: 8504
    };
    // The index starts at 1 and counts matches, not places in the list: "alpha" with 2 is the
    // third object created. A null name matches every object, so 2 gives Beta and 3 gives ALPHA.
    // Index 0 finds nothing.
    const Case cases[] = {
        {"alpha", 1, first}, {"alpha", 2, second}, {"alpha", 3, nullptr}, {"alpha", 0, nullptr},
        {nullptr, 2, other}, {nullptr, 3, second}, {"gamma", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name != nullptr ? c.name : "(null)") + " " + std::to_string(c.index));
        // A pointer that is not null shows that a failed lookup itself writes null. It is never
        // followed, because the call replaces it in both outcomes.
        PiCoSystem* found = reinterpret_cast<PiCoSystem*>(1);
        EXPECT_EQ(PiCoSystem::getObjectByName(c.name, &found, 0, c.index), c.expected != nullptr ? 0u : 8504u);
        EXPECT_EQ(found, c.expected);
        if (found != nullptr) PiCoSystem::releaseObject(found);
    }
    PiCoSystem* found = nullptr;
    EXPECT_EQ(PiCoSystem::getObjectByNameW(u"BETA", &found, 0, 1), 0u);
    EXPECT_EQ(found, other);
    PiCoSystem::releaseObject(found);
    EXPECT_EQ(PiCoSystem::getObjectByName("Alpha", nullptr, 0, 1), 4014u);
    for (PiCoSystem* o : {first, other, second}) PiCoSystem::destroy(o);
}

// Global, because the clock hook takes a plain function pointer that cannot carry a captured
// variable.
std::atomic<uint32_t> fakeTick{0};
uint32_t readFakeTick() { return fakeTick.load(); }

TEST_F(SystemObjectListTest, TheMostRecentSignonWinsAcrossATickWrap) {
    PiCoSystem* found = nullptr;
    // Asked before any object exists: an empty list answers 8504, as an unknown name does.
    EXPECT_EQ(PiCoSystem::getMostRecentObject(&found), 8504u);
    EXPECT_EQ(PiCoSystem::getMostRecentObject(nullptr), 4014u);
    hlx::os::setTickCountForTesting(&readFakeTick);
    PiCoSystem* never1 = make("N1");
    PiCoSystem* never2 = make("N2");
    fakeTick = 1000;
    ASSERT_EQ(PiCoSystem::getMostRecentObject(&found), 0u);
    EXPECT_EQ(found, never1);  // a tie of two that never signed on: the first created
    PiCoSystem::releaseObject(found);

    PiCoSystem* early = make("EARLY");
    PiCoSystem* late = make("LATE");
    // Close below the end of the 32-bit count, so the later signon gets the smaller number.
    fakeTick = 0xFFFFFF00u;
    early->noteSignon();
    fakeTick = 0x00000010u;  // the count wrapped
    late->noteSignon();
    fakeTick = 0x00000020u;
    // Seen from 0x20 in unsigned arithmetic, LATE signed on 0x10 ticks ago and EARLY 0x120.
    // Comparing the stored numbers would choose EARLY, since 0xFFFFFF00 is greater than 0x10.
    ASSERT_EQ(PiCoSystem::getMostRecentObject(&found), 0u);
    EXPECT_EQ(found, late);
    PiCoSystem::releaseObject(found);
    for (PiCoSystem* o : {never1, never2, early, late}) PiCoSystem::destroy(o);
}

// The converter core reaches the most recently signed-on object through the provider comm registers.
TEST_F(SystemObjectListTest, TheConverterCoreGetsTheMostRecentObjectWithAUseCount) {
    EXPECT_EQ(hlx::nls::providedMostRecentObject(), nullptr);
    // It never signs on, yet as the only object it is the most recent one.
    PiCoSystem* object = make("NLS");
    const uint32_t handle = handleOf(object);
    PiCoSystem* found = hlx::nls::providedMostRecentObject();
    EXPECT_EQ(found, object);
    PiCoSystem::destroy(object);  // the creator's count back: the provider's count keeps it
    PiCoSystem* again = nullptr;
    // Succeeds only because of the provider's count. The counts run 1 at creation, 2 with the
    // provider, 1 after destroy, 2 here, 1 after the release, and 0 once the provider's is back.
    EXPECT_EQ(PiCoSystem::getObject(handle, &again), 0u);
    PiCoSystem::releaseObject(again);
    hlx::nls::providedReleaseObject(found);
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 0u);
}

TEST_F(SystemObjectListTest, ARefusedNameOrNullArgumentLeavesTheListUnchanged) {
    PiCoSystem* kept = make("KEPT");
    // Not null on purpose: the refused creation has to clear it.
    PiCoSystem* object = reinterpret_cast<PiCoSystem*>(1);
    EXPECT_EQ(PiCoSystem::create(&object, "", nullptr), 8014u);  // the security object refuses the name
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(PiCoSystem::createW(&object, nullptr, nullptr), 4014u);
    EXPECT_EQ(PiCoSystem::create(nullptr, "X", nullptr), 4014u);
    // Only KEPT is counted, so none of the three refused calls left an entry behind.
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 1u);
    PiCoSystem::releaseObject(nullptr);  // only traced
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 1u);
    PiCoSystem::destroy(kept);
}

TEST_F(SystemObjectListTest, UnderRestriction3603OnlySystemsConfiguredInTheGivenEnvironmentAreMade) {
    // SAVED is configured in "Other" only (saved there while new systems were allowed).
    PiCoSCfg config;
    ASSERT_EQ(config.createEnvironment("Other"), 0u);
    PiCoSystem* saved = make("SAVED");
    ASSERT_NE(saved, nullptr);
    // Stores the configuration in the named environment only, so the active one does not know
    // SAVED.
    EXPECT_EQ(config.save(saved, 1, "Other"), 0u);
    PiCoSystem::destroy(saved);

    // Must come after the save: with the restriction in force, make("SAVED") above would be
    // refused as well.
    putDword(kLocalMachine, kRestrictions, u"Prevent non-persistent list connections", 1);
    struct Case {
        const char* name;
        const char* environment;
        uint32_t rc;
    };
    // The environment given decides. SAVED with null is looked for in the active environment,
    // where it is not configured, and is refused just like an unknown name.
    const Case cases[] = {
        {"NEW", nullptr, 8500}, {"NEW", "Other", 8500}, {"SAVED", nullptr, 8500}, {"SAVED", "Other", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + (c.environment ? c.environment : "the active one"));
        PiCoSystem* object = reinterpret_cast<PiCoSystem*>(1);
        EXPECT_EQ(PiCoSystem::create(&object, c.name, c.environment), c.rc);
        EXPECT_EQ(object != nullptr, c.rc == 0);
        // Checked while a created object is still held: 1 after a success, and 0 after a refusal,
        // which must not leave a list entry.
        EXPECT_EQ(PiCoSystem::liveObjectCount(), c.rc == 0 ? 1u : 0u);
        if (object != nullptr) PiCoSystem::destroy(object);
    }
    PiCoSystem* object = nullptr;
    EXPECT_EQ(PiCoSystem::createW(&object, u"SAVED", u"Other"), 0u);
    PiCoSystem::destroy(object);
}

TEST_F(SystemObjectListTest, CreateLikeCopiesWhatDiffersAndReportsAMandatedCopy) {
    // The configuration of NEWSYS mandates secure sockets on.
    PiConfigKey key(u"", u"Communication", 0, 0, 1);
    // The path comes from the configuration class, so the mandate lies where the reads look for
    // it: under NEWSYS in the active environment, as the null name resolves to that.
    const std::u16string mandates = key.buildKeyPathW(0, kPathEnvironmentSystemKey, nullptr, nullptr, u"NEWSYS",
                                                      key.resolveEnvironmentNameW(nullptr).c_str(),
                                                      kLocationMandates, 1);
    putDword(kCurrentUser, mandates, u"Secure Sockets Layer", 1);

    PiCoSystem* source = make("SOURCE");
    ASSERT_NE(source, nullptr);
    // The values set here are looked for in the copy, so each one found there shows that its
    // setting was carried over.
    ASSERT_EQ(source->setPortLkupMode(2), 0u);
    ASSERT_EQ(source->setConnectTimeout(77), 0u);
    ASSERT_EQ(source->setIPAddr("10.0.0.9"), 0u);
    ASSERT_EQ(source->setDefaultUserIDW(u"SRCUSER"), 0u);

    PiCoSystem* made = nullptr;
    // Not a failure to create: 8408 reports that a mandated setting was not copied. The caller
    // still gets an object and has to destroy it, and the other settings have been copied.
    EXPECT_EQ(PiCoSystem::createLike(&made, source, "NEWSYS"), 8408u);
    ASSERT_NE(made, nullptr);  // kept, usable
    EXPECT_EQ(made->getUseSecSoc(), 1u);
    EXPECT_EQ(made->getPortLkupMode(), 2u);
    EXPECT_EQ(made->getConnectTimeout(), 77u);
    EXPECT_EQ(made->getIPAddrLkupMode(), 4u);
    EXPECT_STREQ(made->getIPAddrOverride(), "");  // only copied for the same system
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 2u);
    PiCoSystem::destroy(made);

    PiCoSystem* same = nullptr;
    // A null name takes the source's own. It is then the same system, so the address is copied as
    // well, and the mandate on NEWSYS does not apply, hence 0.
    EXPECT_EQ(PiCoSystem::createLikeW(&same, source, nullptr), 0u);
    ASSERT_NE(same, nullptr);
    EXPECT_STREQ(same->getSystemName(), "SOURCE");
    EXPECT_STREQ(same->getIPAddrOverride(), "10.0.0.9");
    // The size passed is in characters, not bytes: 10 for the ID and one for the terminator.
    char16_t user[11] = {};
    same->getDefaultUserIDW(user, 11);
    EXPECT_EQ(std::u16string(user), u"SRCUSER");
    PiCoSystem::destroy(same);
    EXPECT_EQ(PiCoSystem::createLike(&same, nullptr, "X"), 4014u);
    PiCoSystem::destroy(source);
}

TEST_F(SystemObjectListTest, SmallMembersKeepWhatCallersStore) {
    PiCoSystem* a = make("A");
    PiCoSystem* b = make("B");
    EXPECT_EQ(a->setClientWord(0xCAFEu), 0u);
    EXPECT_EQ(a->getClientWord(), 0xCAFEu);
    // The word belongs to one object and starts at 0; storing it in the first leaves the second
    // alone.
    EXPECT_EQ(b->getClientWord(), 0u);
    // An invented address that is only stored and compared. Nothing here may call through it.
    auto* callback = reinterpret_cast<PiCoCallback*>(0x10);
    EXPECT_EQ(a->setCallback(callback), 0u);
    EXPECT_EQ(a->getCallback(), callback);
    EXPECT_TRUE(*a == *a);
    EXPECT_TRUE(*a != *b);
    // Here 0 means accepted and 1 refused. The values lie on the edges: 18 passes and 19 does not,
    // 100 and 101 pass, 99 and 102 do not.
    for (uint32_t service : {0u, 18u, 100u, 101u}) EXPECT_EQ(PiCoSystem::checkService(service), 0u) << service;
    for (uint32_t service : {19u, 99u, 102u, 0xFFFFFFFFu}) EXPECT_EQ(PiCoSystem::checkService(service), 1u) << service;
    {
        // getSysObjList hands out the list itself, so the lock must be held as long as it is read.
        // The braces end the hold before the objects are destroyed.
        hlx::os::CriticalSectionGuard guard(PiCoSystem::objectListLock());
        const std::vector<PiCoSystem*>& list = *PiCoSystem::getSysObjList();
        EXPECT_EQ(list, (std::vector<PiCoSystem*>{a, b}));
    }
    a->dump(nullptr);
    PiCoSystem::destroy(a);
    PiCoSystem::destroy(b);
}

// A server whose disconnect blocks until the test lets it go; it reports itself connected.
struct BlockingServers {
    // Static, because the server functions are plain pointers without a context argument; the test
    // points both at its own events.
    static hlx::os::Event* entered;
    static hlx::os::Event* proceed;
    static void destroy(PiCoServer*) {
        // Signals before it waits, so the test knows that the ending thread has reached the
        // disconnect. The wait has no limit: the test must set proceed before it joins that
        // thread.
        entered->set();
        proceed->wait(hlx::os::kInfinite);
    }
    static bool connected(PiCoServer*) { return true; }
};
hlx::os::Event* BlockingServers::entered = nullptr;
hlx::os::Event* BlockingServers::proceed = nullptr;

TEST_F(SystemObjectListTest, AnObjectEndsOutsideTheListLockWhileOthersCreateAndLookUp) {
    hlx::os::Event entered(true, false), proceed(true, false);
    BlockingServers::entered = &entered;
    BlockingServers::proceed = &proceed;
    // Static because its address is handed over and stays in use until TearDown puts the default
    // back, after the locals of the test are gone.
    static const hlx::comm::ServerSlotOps ops{&BlockingServers::destroy, &BlockingServers::connected};
    hlx::comm::setServerSlotOps(&ops);

    PiCoSystem* ending = make("ENDING");
    PiCoSystem* bystander = make("BYSTANDER");
    // An invented pointer fills slot 3. That works because neither replacement function follows
    // its argument.
    hlx::comm::testing::putServer(*ending, 3, reinterpret_cast<PiCoServer*>(0x1));
    PiCoSystem* found = nullptr;
    // The third argument filters: 2 asks for objects with a connected service, 1 for those
    // without, and the 0 of the other tests for either. ENDING is created first, so the filter
    // with 1 has to pass over it to reach BYSTANDER.
    EXPECT_EQ(PiCoSystem::getObjectByName(nullptr, &found, 2, 1), 0u);  // one connected service
    EXPECT_EQ(found, ending);
    PiCoSystem::releaseObject(found);
    EXPECT_EQ(PiCoSystem::getObjectByName(nullptr, &found, 1, 1), 0u);  // none connected
    EXPECT_EQ(found, bystander);
    PiCoSystem::releaseObject(found);

    const uint32_t bystanderHandle = handleOf(bystander);
    // Gives back the only count, so the object's end, with its blocking disconnect, runs on this
    // thread.
    std::thread releaser([&] { PiCoSystem::destroy(ending); });
    ASSERT_EQ(entered.wait(10000), hlx::os::kWaitObject0);
    // The ending object's disconnect blocks; the list stays usable meanwhile.
    auto work = std::async(std::launch::async, [&] {
        PiCoSystem* made = nullptr;
        uint32_t rc = PiCoSystem::create(&made, "MEANWHILE", nullptr);
        PiCoSystem* looked = nullptr;
        // A lookup by handle needs the list as much as creation does; if the ending thread held
        // the lock, either call would hang.
        if (rc == 0) rc = PiCoSystem::getObject(bystanderHandle, &looked);
        if (looked != nullptr) PiCoSystem::releaseObject(looked);
        if (made != nullptr) PiCoSystem::destroy(made);
        return rc;
    });
    // The time limit turns a held lock into a failure. It is an EXPECT so that the test goes on to
    // set proceed, which comes before join and get because both could otherwise wait forever.
    EXPECT_EQ(work.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // BYSTANDER alone: MEANWHILE was destroyed inside the task, and ENDING left the list before
    // its disconnect began.
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 1u);  // ENDING is already out of the list
    proceed.set();
    releaser.join();
    EXPECT_EQ(work.get(), 0u);
    PiCoSystem::destroy(bystander);
}

TEST_F(SystemObjectListTest, ThreadsCreateLookUpAndReleaseAtOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 20;
    // The threads only count failures; the total is checked once, after the joins.
    std::atomic<int> failures{0};
    PiCoSystem* shared = make("SHARED");
    const uint32_t sharedHandle = handleOf(shared);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                PiCoSystem* mine = nullptr;
                // Each thread has its own name and ends its object in every round, so index 1 of
                // that name can only be its current object.
                const std::string name = "T" + std::to_string(t);
                if (PiCoSystem::create(&mine, name.c_str(), nullptr) != 0) {
                    ++failures;
                    continue;
                }
                uint32_t handle = 0;
                PiCoSystem* found = nullptr;
                if (PiCoSystem::getHandle(mine, &handle) != 0 || PiCoSystem::getObject(handle, &found) != 0 ||
                    found != mine) {
                    ++failures;
                }
                if (found != nullptr) PiCoSystem::releaseObject(found);
                PiCoSystem* byName = nullptr;
                if (PiCoSystem::getObjectByName(name.c_str(), &byName, 0, 1) != 0) ++failures;
                if (byName != nullptr) PiCoSystem::releaseObject(byName);
                PiCoSystem* recent = nullptr;
                // Which object comes back depends on the other threads, so only the count is given
                // back. SHARED keeps the list from ever being empty.
                if (PiCoSystem::getMostRecentObject(&recent) == 0) PiCoSystem::releaseObject(recent);
                PiCoSystem* sharedFound = nullptr;
                if (PiCoSystem::getObject(sharedHandle, &sharedFound) != 0) ++failures;
                if (sharedFound != nullptr) PiCoSystem::releaseObject(sharedFound);
                // The order of a caller's delete: first the handle stops working, then the
                // creator's count goes back.
                mine->setActive(0);
                PiCoSystem::destroy(mine);
                // Must stay 4010 even while other threads create objects, since an ended handle is
                // not given out again.
                if (PiCoSystem::getObject(handle, &found) != 4010) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Only SHARED is left. A count lost in any of the 160 rounds would show as an additional live
    // object.
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 1u);
    PiCoSystem::destroy(shared);
}

}  // namespace
