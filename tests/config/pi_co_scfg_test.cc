// The system configuration object: fill and save round trips with the can-modify marks, the save's
// rules and its named mutex, the IP-address cache, binary values with their precedence, the tuning
// rows, and the status, removal and user-ID queries.
#include <gtest/gtest.h>

#include "config/pi_co_comm_cfg.h"
#include "os/desktop.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "comm/pi_co_system.h"
#include "config/pi_co_scfg.h"
#include "config/pi_config_key.h"
#include "config/registry_values.h"
#include "platform/pi_co_mutex.h"
#include "platform/tuning_block.h"
#include "support/test_root.h"

namespace {

using namespace hlx::test;

// Configured systems lie below this tree, under Environments, the environment's name and the
// system's name. Values for all systems lie in its Communication key.
const std::u16string kUserTree = u"Software\\VYR\\Velmora Quenda\\CurrentVersion";
// Holds what is known about connected systems and finished address lookups, apart from the
// configured values.
const std::u16string kVolatileTree = kUserTree + u"\\Volatile";

class ScfgTest : public TestRoot {
  protected:
    void SetUp() override {
        TestRoot::SetUp();
        // The fill's prompt modes as stored: a visible desktop, so that the security object does not
        // force Never as it does in a headless process.
        previousProbe_ = hlx::os::setDesktopProbe([] { return true; });
        // Read after the base SetUp, so the name comes from the test's own registry. The system
        // paths below are built with it, and an empty name would make them point to the wrong key.
        environment_ = PiConfigKey().getActiveEnvironmentW();
        ASSERT_FALSE(environment_.empty());
    }
    void TearDown() override {
        // The probe and the save time-out belong to the process and not to the fixture. Without
        // this, a test that changes them would affect the ones that run after it.
        hlx::os::setDesktopProbe(previousProbe_);
        hlx::config::setScfgSaveLockTimeout(10000);
        TestRoot::TearDown();
    }
    hlx::os::DesktopProbe previousProbe_ = nullptr;

    std::u16string systemKey(const std::u16string& system) const {
        return kUserTree + u"\\Environments\\" + environment_ + u"\\" + system;
    }
    std::u16string systemValues(const std::u16string& system) const {
        return systemKey(system) + u"\\Communication";
    }
    std::u16string mandates(const std::u16string& system) const {
        return policyPath(system, kLocationMandates);
    }
    std::u16string suggestions(const std::u16string& system) const {
        return policyPath(system, kLocationSuggestions);
    }
    // Asks PiConfigKey for the path instead of spelling it out, so planted policies land where the
    // configuration code looks for them. The location chooses between mandates and suggestions.
    std::u16string policyPath(const std::u16string& system, int32_t location) const {
        PiConfigKey key(u"", u"Communication", 0, 0, 1);
        return key.buildKeyPathW(0, kPathEnvironmentSystemKey, nullptr, nullptr, system.c_str(),
                                 environment_.c_str(), location, 1);
    }
    // The bare key is enough to make a system count as configured; it needs no values.
    void configure(const std::u16string& system) { putKey(kCurrentUser, systemKey(system)); }

    std::optional<uint32_t> dword(const std::u16string& path, const std::u16string& name) const {
        auto value = getValue(kCurrentUser, path, name);
        // A value of another type or length counts as absent, so a comparison with a number fails
        // instead of reading past the bytes.
        if (!value || value->type != hlx::os::reg::kDword || value->bytes.size() != 4) return std::nullopt;
        uint32_t number = 0;
        // The bytes are stored low byte first, so the loop starts at the last. 00 05 07 00 gives
        // 0x00070500. The cast keeps a byte of 0x80 or more from being widened as a negative
        // number.
        for (int i = 3; i >= 0; --i) number = (number << 8) | static_cast<uint8_t>(value->bytes[i]);
        return number;
    }
    std::optional<std::u16string> text(const std::u16string& path, const std::u16string& name) const {
        return getString(kCurrentUser, path, name);
    }

    // Creating the object also fills it from the registry, so stored values must be planted before
    // this call. The caller passes the object to PiCoSystem::destroy; after a failure the result
    // may be null, which is why callers test it.
    PiCoSystem* make(const char* name = "SYS") {
        PiCoSystem* object = nullptr;
        EXPECT_EQ(PiCoSystem::create(&object, name, nullptr), 0u);
        return object;
    }

    std::u16string environment_;
};

// ---- fill ----

TEST_F(ScfgTest, FillTakesEveryStoredValueAndLeavesEveryPropertyModifiable) {
    const std::u16string values = systemValues(u"SYS");
    putDword(kCurrentUser, values, u"CCSID", 37);
    putDword(kCurrentUser, values, u"Version Release Level", 0x00070500);
    putDword(kCurrentUser, values, u"Admin System Indicator", 1);
    putDword(kCurrentUser, values, u"IP address lookup mode", 3);
    putDword(kCurrentUser, values, u"Port lookup mode", 2);
    putDword(kCurrentUser, values, u"Connect Timeout", 45);
    putDword(kCurrentUser, values, u"Secure Sockets Layer", 1);
    putDword(kCurrentUser, values, u"Persistence Mode", 1);
    putDword(kCurrentUser, values, u"Signon Mode", 2);
    putString(kCurrentUser, values, u"User ID", u"QUSER");
    putString(kCurrentUser, values, u"Description", u"Head office");

    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    // The configured CCSID becomes the system's stored host CCSID; no user is known yet.
    uint32_t ccsid = 0;
    // Without a user the user-level CCSID cannot be answered, so the stored one is looked up at
    // system level just below.
    EXPECT_EQ(object->security().getHostCCSID(&ccsid), 8402u);
    PiCoCommCfg commCfg;
    EXPECT_EQ(commCfg.getSystemHostCCSIDW(object->getSystemNameW(), &ccsid), 0u);
    EXPECT_EQ(ccsid, 37u);
    uint32_t vrm = 0;
    EXPECT_EQ(object->getHostVRM(&vrm), 0u);
    EXPECT_EQ(vrm, 0x00070500u);
    EXPECT_EQ(object->getAdminSystemIndicator(), 1u);
    EXPECT_EQ(object->getIPAddrLkupMode(), 3u);
    EXPECT_EQ(object->getPortLkupMode(), 2u);
    EXPECT_EQ(object->getConnectTimeout(), 45u);
    EXPECT_EQ(object->getUseSecSoc(), 1u);
    EXPECT_EQ(object->getPersistenceMode(), 1u);
    // The stored signon mode 2 arrives as the default user mode, and the prompt mode follows from
    // it.
    EXPECT_EQ(object->getDefaultUserMode(), 2u);
    EXPECT_EQ(object->getPromptMode(), 1u);  // ignoring the default user: always prompt
    char16_t userId[11];
    EXPECT_EQ(object->getDefaultUserIDW(userId, 11), 0u);
    EXPECT_EQ(std::u16string(userId), u"QUSER");
    EXPECT_EQ(std::u16string(object->getDescriptionW()), u"Head office");
    // Nothing was planted as a mandate, so each of these properties must be open to change.
    for (uint32_t mark : {object->canModifyIPAddress(), object->canModifyIPAddrLkupMode(),
                          object->canModifyPortLkupMode(), object->canModifyUseSecSoc(),
                          object->canModifyPersistenceMode(), object->canModifyDefaultUserMode(),
                          object->canModifyDefaultUserID(), object->canModifyDescription()}) {
        EXPECT_EQ(mark, 1u);
    }
    PiCoSystem::destroy(object);
}

TEST_F(ScfgTest, FillWithNothingStoredGivesTheDefaults) {
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    // 30 is the built-in time-out, used when neither the system nor a suggestion gives one.
    EXPECT_EQ(object->getConnectTimeout(), 30u);
    EXPECT_EQ(object->getIPAddrLkupMode(), 0u);
    EXPECT_EQ(object->getDefaultUserMode(), 0u);
    EXPECT_EQ(object->getPromptMode(), 0u);
    EXPECT_STREQ(object->getDescription(), "");
    PiCoSystem::destroy(object);
    PiCoSCfg config;
    EXPECT_EQ(config.fill(nullptr), 4014u);
}

TEST_F(ScfgTest, FillReplacesValuesTheObjectRefuses) {
    const std::u16string values = systemValues(u"SYS");
    // Lookup modes outside the accepted range fall back to 0 and do not make the creation fail.
    putDword(kCurrentUser, values, u"IP address lookup mode", 9);
    putDword(kCurrentUser, values, u"Port lookup mode", 7);
    putDword(kCurrentUser, values, u"Connect Timeout", 0);
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getIPAddrLkupMode(), 0u);
    EXPECT_EQ(object->getPortLkupMode(), 0u);
    // A stored 0 is kept as 0. It is not taken for a missing value, which would give 30.
    EXPECT_EQ(object->getConnectTimeout(), 0u);
    PiCoSystem::destroy(object);

    // Too large a time-out is cut to the upper limit of 3600 and not replaced by the default.
    putDword(kCurrentUser, values, u"Connect Timeout", 5000);
    object = make();
    EXPECT_EQ(object->getConnectTimeout(), 3600u);
    PiCoSystem::destroy(object);
}

TEST_F(ScfgTest, AMissingConnectTimeoutTakesTheAllUsersSuggestion) {
    PiConfigKey key(u"", u"Communication", 1, 0, 1);
    // The path names no system and no environment: the suggestion holds for all systems of all
    // users, hence the local-machine tree.
    std::u16string general =
        key.buildKeyPathW(1, kPathKey, nullptr, nullptr, nullptr, nullptr, kLocationSuggestions, 1);
    putDword(kLocalMachine, general, u"Connect Timeout", 77);
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getConnectTimeout(), 77u);
    PiCoSystem::destroy(object);
    // The suggestion of 77 is still stored, so the 12 read below shows which of the two has
    // precedence.
    putDword(kCurrentUser, systemValues(u"SYS"), u"Connect Timeout", 12);  // a configured value wins
    object = make();
    EXPECT_EQ(object->getConnectTimeout(), 12u);
    PiCoSystem::destroy(object);
}

// Pairs a stored value with the property it rules, so that one loop can check both the number and
// its can-modify mark.
struct MandateCase {
    const char16_t* value;
    uint32_t mandated;
    uint32_t (PiCoSystem::*canModify)() const;
    uint32_t (PiCoSystem::*get)() const;
};

TEST_F(ScfgTest, MandatedValuesMarkTheirPropertiesUnmodifiable) {
    const MandateCase cases[] = {
        {u"IP address lookup mode", 1, &PiCoSystem::canModifyIPAddrLkupMode, &PiCoSystem::getIPAddrLkupMode},
        {u"Port lookup mode", 2, &PiCoSystem::canModifyPortLkupMode, &PiCoSystem::getPortLkupMode},
        {u"Secure Sockets Layer", 1, &PiCoSystem::canModifyUseSecSoc, &PiCoSystem::getUseSecSoc},
        {u"Persistence Mode", 1, &PiCoSystem::canModifyPersistenceMode, &PiCoSystem::getPersistenceMode},
        {u"Signon Mode", 3, &PiCoSystem::canModifyDefaultUserMode, &PiCoSystem::getDefaultUserMode},
    };
    for (const MandateCase& c : cases) {
        // Each mandate differs from the 0 configured here, so the number read back tells which one
        // was used.
        putDword(kCurrentUser, systemValues(u"SYS"), c.value, 0);  // the configured value loses
        putDword(kCurrentUser, mandates(u"SYS"), c.value, c.mandated);
    }
    putString(kCurrentUser, mandates(u"SYS"), u"User ID", u"RULED");
    putString(kCurrentUser, mandates(u"SYS"), u"Description", u"Ruled");
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    for (const MandateCase& c : cases) {
        // The first five characters of the name are enough to tell the cases apart in a failure
        // message.
        EXPECT_EQ((object->*c.canModify)(), 0u) << std::string(c.value, c.value + 5);
        EXPECT_EQ((object->*c.get)(), c.mandated);
    }
    EXPECT_EQ(object->canModifyDefaultUserID(), 0u);
    EXPECT_EQ(object->canModifyDescription(), 0u);
    EXPECT_EQ(std::u16string(object->getDescriptionW()), u"Ruled");
    EXPECT_EQ(object->canModifyIPAddress(), 0u);  // the lookup mode is mandated other than 4
    // The mark is more than information: the setter itself refuses with 8500.
    EXPECT_EQ(object->setPersistenceMode(0), 8500u);
    PiCoSystem::destroy(object);
}

TEST_F(ScfgTest, ASecureSocketsMandateOfOffLeavesTheUserFreeToSwitchThemOn) {
    // Only the value 1 is binding for this setting. Compare the mandate of 1 above, which clears
    // the can-modify mark.
    putDword(kCurrentUser, mandates(u"SYS"), u"Secure Sockets Layer", 0);
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->canModifyUseSecSoc(), 1u);
    EXPECT_EQ(object->setUseSecSoc(1), 0u);
    PiCoSystem::destroy(object);
}

// ---- save ----

TEST_F(ScfgTest, SaveThenFillGivesBackEveryValue) {
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    // The values differ from those that an empty fill gives, so a property that the save leaves
    // out would come back as its default and be noticed.
    object->setHostVRM(0x00070300);
    object->setAdminSystemIndicator(1);
    object->setDefaultUserMode(1);
    object->setDefaultUserIDW(u"SAVER");
    object->setUseSecSoc(1);
    object->setPortLkupMode(1);
    object->setPersistenceMode(1);
    object->setConnectTimeout(99);
    object->setDescriptionW(u"Saved here");
    ASSERT_EQ(object->setIPAddr("192.0.2.7"), 0u);  // lookup mode 4 with it

    PiCoSCfg config;
    EXPECT_EQ(config.save(object, 0, nullptr), 0u);  // not configured yet: everything is written
    PiCoSystem::destroy(object);

    const std::u16string values = systemValues(u"SYS");
    EXPECT_EQ(dword(values, u"Version Release Level"), 0x00070300u);
    EXPECT_EQ(dword(values, u"Admin System Indicator"), 1u);
    // The object's default user mode is stored under the name "Signon Mode".
    EXPECT_EQ(dword(values, u"Signon Mode"), 1u);
    EXPECT_EQ(text(values, u"User ID"), u"SAVER");
    EXPECT_EQ(dword(values, u"IP address lookup mode"), 4u);
    EXPECT_EQ(text(values, u"IP Address"), u"192.0.2.7");  // the system exists now: the address is cached
    // The save also made this system the default of its environment, where none had been set by
    // the test.
    EXPECT_EQ(text(kUserTree + u"\\Environments\\" + environment_, u"DefaultSystem"), u"SYS");

    // A second object has to take everything from the registry, since the first one is gone.
    PiCoSystem* again = make();
    ASSERT_NE(again, nullptr);
    uint32_t vrm = 0;
    again->getHostVRM(&vrm);
    EXPECT_EQ(vrm, 0x00070300u);
    EXPECT_EQ(again->getAdminSystemIndicator(), 1u);
    EXPECT_EQ(again->getDefaultUserMode(), 1u);
    char userId[11];
    again->getDefaultUserID(userId, sizeof(userId));
    EXPECT_STREQ(userId, "SAVER");
    EXPECT_EQ(again->getUseSecSoc(), 1u);
    EXPECT_EQ(again->getPortLkupMode(), 1u);
    EXPECT_EQ(again->getIPAddrLkupMode(), 4u);
    EXPECT_EQ(again->getPersistenceMode(), 1u);
    EXPECT_EQ(again->getConnectTimeout(), 99u);
    EXPECT_STREQ(again->getDescription(), "Saved here");
    char address[47];
    EXPECT_EQ(again->getConfig()->getIPAddress(address, "SYS", nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_STREQ(address, "192.0.2.7");
    PiCoSystem::destroy(again);
}

TEST_F(ScfgTest, SaveOfAConfiguredSystemWithoutOverwriteWritesOnlyTheHostValuesAndTheFirstSignonMode) {
    // The bare key makes the system configured before the save, which is what restricts the save
    // without overwrite.
    configure(u"SYS");
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    object->setHostVRM(5);
    object->setAdminSystemIndicator(1);
    object->setDefaultUserMode(3);
    object->setDefaultUserIDW(u"WINUSER");
    object->setUseSecSoc(1);
    object->setDescriptionW(u"not saved");
    PiCoSCfg config;
    // 6116 does not mean that nothing was written: the host values and the first signon mode are
    // stored all the same, while the other properties are left out.
    EXPECT_EQ(config.saveW(object, 0, nullptr), 6116u);
    const std::u16string values = systemValues(u"SYS");
    EXPECT_EQ(dword(values, u"Version Release Level"), 5u);
    EXPECT_EQ(dword(values, u"Admin System Indicator"), 1u);
    EXPECT_EQ(dword(values, u"Signon Mode"), 3u);  // none was stored
    EXPECT_EQ(text(values, u"User ID"), u"WINUSER");
    // The secure-sockets flag and the description were set on the object but need the overwrite
    // argument.
    EXPECT_FALSE(dword(values, u"Secure Sockets Layer"));
    EXPECT_FALSE(text(values, u"Description"));

    // A stored signon mode is kept without overwrite, and replaced with it.
    object->setDefaultUserMode(1);
    EXPECT_EQ(config.save(object, 0, nullptr), 6116u);
    EXPECT_EQ(dword(values, u"Signon Mode"), 3u);
    // The same object again, now with overwrite: the mode goes from 3 to 1, and the properties
    // held back before are written.
    EXPECT_EQ(config.save(object, 1, nullptr), 0u);
    EXPECT_EQ(dword(values, u"Signon Mode"), 1u);
    EXPECT_EQ(dword(values, u"Secure Sockets Layer"), 1u);
    EXPECT_EQ(text(values, u"Description"), u"not saved");
    PiCoSystem::destroy(object);
}

TEST_F(ScfgTest, SaveIntoAMissingEnvironmentWritesNothing) {
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    PiCoSCfg config;
    // Overwrite does not extend to making an environment. The save fails with 8505 before it
    // creates a key, either there or in the active environment.
    EXPECT_EQ(config.save(object, 1, "Nowhere"), 8505u);
    EXPECT_FALSE(keyExists(kCurrentUser, kUserTree + u"\\Environments\\Nowhere"));
    EXPECT_FALSE(keyExists(kCurrentUser, systemKey(u"SYS")));
    EXPECT_EQ(config.save(nullptr, 1, nullptr), 4014u);
    PiCoSystem::destroy(object);
}

TEST_F(ScfgTest, SaveOfAnObjectNotInTheListFailsWithTheLookupCode) {
    // Built directly and not through PiCoSystem::create, so the list of systems does not contain
    // it and the save's lookup fails.
    PiCoSystem loose;
    loose.security().setSystemName("LOOSE");
    PiCoSCfg config;
    EXPECT_EQ(config.save(&loose, 1, nullptr), 4010u);
    EXPECT_FALSE(keyExists(kCurrentUser, systemKey(u"LOOSE")));
}

// The peer holds the named mutex of a system's saves until it is told to let go.
class HeldSaveLock {
  public:
    // The peer is a separate process, which reports through a file in dir that it has the mutex.
    // The wait ends after 1000 rounds of 5 ms, about 5 seconds, so a peer that does not start
    // fails the test instead of hanging it.
    HeldSaveLock(const std::string& dir, const std::string& name) : dir_(dir) {
        std::filesystem::create_directories(dir_);
        pid_ = hlx::test::startHelper("save_lock_peer", {"hold", name, dir_});
        for (int i = 0; i < 1000 && !std::filesystem::exists(dir_ + "/locked"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // True only when the helper was started and has reported the mutex as taken; tests assert this
    // before they rely on the lock.
    bool held() const { return pid_ > 0 && std::filesystem::exists(dir_ + "/locked"); }
    // Tells the peer to let go, waits for it to end and returns its exit status. The process
    // number is then reset, so the destructor does not release a second time.
    int release() {
        std::ofstream(dir_ + "/release") << "go\n";
        int status = hlx::test::waitHelper(pid_);
        pid_ = -1;
        return status;
    }
    // Ends the peer also when an assertion leaves the test early; otherwise the process would keep
    // the mutex.
    ~HeldSaveLock() {
        if (pid_ > 0) release();
    }

  private:
    std::string dir_;
    int pid_ = -1;
};

TEST_F(ScfgTest, ASaveWhoseMutexAnotherProcessHoldsGoesOnAfterTheTimeOutAndLeavesTheMutexHeld) {
    PiCoSystem* object = make("BUSY");
    ASSERT_NE(object, nullptr);
    object->setDescriptionW(u"unserialised");
    // The mutex name is a fixed prefix followed by the system's name, so it must match the name
    // given to make().
    HeldSaveLock peer(path("peer"), "PiCoSCfg-save-BUSY");
    ASSERT_TRUE(peer.held());

    // Shortened from 10000, so that the save gives up soon on a mutex that stays held.
    hlx::config::setScfgSaveLockTimeout(20);
    PiCoSCfg config;
    // The lock orders saves but does not guard them absolutely: when it cannot be had in time, the
    // save writes without it and reports success.
    EXPECT_EQ(config.save(object, 1, nullptr), 0u);
    EXPECT_EQ(text(systemValues(u"BUSY"), u"Description"), u"unserialised");

    PiCoMutex probe;
    ASSERT_TRUE(probe.CreateMutex("PiCoSCfg-save-BUSY"));
    EXPECT_FALSE(probe.TryLockMutex(0));  // still the peer's: the save released nothing it never took
    EXPECT_EQ(peer.release(), 0);
    // Now that the peer has let go, the same try succeeds, so the refusal before came from the
    // peer's hold and not from a wrong name.
    EXPECT_TRUE(probe.TryLockMutex(0));
    probe.ReleaseMutex();
    probe.CloseMutex();
    PiCoSystem::destroy(object);
}

TEST_F(ScfgTest, ASaveTakesTheMutexOfItsSystemAndGivesItBack) {
    // The name carries at most 50 characters of the system name.
    const std::string longName(60, 'L');
    PiCoSystem* object = make(longName.c_str());
    ASSERT_NE(object, nullptr);
    HeldSaveLock peer(path("peer"), "PiCoSCfg-save-" + longName.substr(0, 50));
    ASSERT_TRUE(peer.held());
    // A time-out of 0 makes the save go on at once while the peer holds the mutex.
    hlx::config::setScfgSaveLockTimeout(0);
    PiCoSCfg config;
    EXPECT_EQ(config.save(object, 1, nullptr), 0u);
    EXPECT_EQ(peer.release(), 0);

    std::string output;
    hlx::config::setScfgSaveLockTimeout(10000);
    EXPECT_EQ(config.save(object, 1, nullptr), 0u);  // free: taken at once
    // The try is made from another process, because a Windows mutex can be taken again by the
    // thread that already owns it, which would hide a save that kept it.
    ASSERT_EQ(hlx::test::runHelper("picoos_peer", {"mutex-try", "PiCoSCfg-save-" + longName.substr(0, 50)},
                                   &output),
              0);
    EXPECT_EQ(output, "taken\n");  // and given back
    PiCoSystem::destroy(object);
}

// ---- IP-address cache ----

TEST_F(ScfgTest, TheIpAddressIsCachedOnlyForAConfiguredSystem) {
    PiCoSCfg config;
    uint32_t when = 1;
    // For a system that is not configured the call returns 0 but stores nothing and leaves the
    // caller's time at 1.
    EXPECT_EQ(config.setIPAddress("192.0.2.1", "SYS", nullptr, &when), 0u);
    EXPECT_EQ(when, 1u);
    EXPECT_FALSE(keyExists(kCurrentUser, systemKey(u"SYS")));

    configure(u"SYS");
    // The clock is read before and after the call, and the reported time must lie between the two,
    // which avoids a comparison with an exact second.
    const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_EQ(config.setIPAddress("192.0.2.1", "SYS", nullptr, &when), 0u);
    const uint32_t after = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_GE(when, before);
    EXPECT_LE(when, after);
    EXPECT_EQ(text(systemValues(u"SYS"), u"IP Address"), u"192.0.2.1");
    // Despite its name, the value holds the moment of caching, the same number that the caller
    // received.
    EXPECT_EQ(dword(systemValues(u"SYS"), u"IP Address cache timeout"), when);
    uint32_t done = 0;
    EXPECT_EQ(config.getIPAddressLookupDone(&done, "SYS", nullptr), 0u);
    EXPECT_EQ(done, 1u);
    // Caching the address also marks the lookup as done. The mark goes into the volatile tree,
    // apart from the address itself.
    EXPECT_EQ(dword(kVolatileTree + u"\\Environments\\" + environment_ + u"\\SYS\\Communication",
                    u"IP address lookup done"),
              1u);

    char address[47];
    uint32_t cached = 0;
    // Starts as neither 0 nor 1, so the read has to set it.
    int32_t mayChange = 7;
    EXPECT_EQ(config.getIPAddress(address, "SYS", nullptr, &cached, &mayChange, nullptr), 0u);
    EXPECT_STREQ(address, "192.0.2.1");
    EXPECT_EQ(cached, when);
    EXPECT_EQ(mayChange, 1);
}

TEST_F(ScfgTest, TheIpAddressReadIsBoundedAndTakesMandatesOnlyWithLookupModeFour) {
    configure(u"SYS");
    putString(kCurrentUser, systemValues(u"SYS"), u"IP Address", std::u16string(60, u'9'));
    PiCoSCfg config;
    char address[47];
    // Without a zero in the buffer beforehand, the text ends correctly only if the read writes the
    // terminator itself.
    std::fill(std::begin(address), std::end(address), 'x');
    EXPECT_EQ(config.getIPAddress(address, "SYS", nullptr, nullptr, nullptr, nullptr), 0u);
    // The buffer takes 46 characters and a terminator. The 60 stored ones are cut to fit, and the
    // call still succeeds.
    EXPECT_EQ(std::string(address), std::string(46, '9'));
    char16_t wide[47];
    EXPECT_EQ(config.getIPAddressW(wide, u"SYS", nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(std::u16string(wide), std::u16string(46, u'9'));
    EXPECT_EQ(config.getIPAddress(nullptr, "SYS", nullptr, nullptr, nullptr, nullptr), 87u);

    putString(kCurrentUser, mandates(u"SYS"), u"IP Address", u"198.51.100.1");
    int32_t mayChange = 7;
    // The last argument is a lookup mode given by the caller. Mode 0 passes over the mandated
    // address, and mode 4 uses it.
    const uint32_t never = 4, other = 0;
    EXPECT_EQ(config.getIPAddress(address, "SYS", nullptr, nullptr, &mayChange, &other), 0u);
    EXPECT_EQ(std::string(address), std::string(46, '9'));
    EXPECT_EQ(mayChange, 7);  // a caller's mode leaves the flag alone
    EXPECT_EQ(config.getIPAddress(address, "SYS", nullptr, nullptr, nullptr, &never), 0u);
    EXPECT_STREQ(address, "198.51.100.1");
    // With a null mode the stored lookup mode decides. It is now mandated as 4, so the mandated
    // address is returned and the flag says that it may not be changed.
    putDword(kCurrentUser, mandates(u"SYS"), u"IP address lookup mode", 4);
    EXPECT_EQ(config.getIPAddress(address, "SYS", nullptr, nullptr, &mayChange, nullptr), 0u);
    EXPECT_STREQ(address, "198.51.100.1");
    EXPECT_EQ(mayChange, 0);
}

// ---- binary values and tuning blocks ----

std::array<unsigned char, 60> block(unsigned char fill) {
    std::array<unsigned char, 60> bytes;
    bytes.fill(fill);
    return bytes;
}

std::string bytesOf(size_t length, unsigned char fill) {
    return std::string(length, static_cast<char>(fill));
}

TEST_F(ScfgTest, ATuningBlockOfTheSystemOverridesTheGeneralOneWhichOverridesTheDefault) {
    configure(u"SYS");
    const std::u16string general = kUserTree + u"\\Communication";
    struct Case {
        const char* name;
        // No value here means that nothing is stored at this level. That differs from an empty
        // string, which stores a value of length 0, as in the last case.
        std::optional<std::string> generalBytes;
        std::optional<std::string> systemBytes;
        // Where the block came from: 0 for the caller's default, 1 for the general level, 2 for
        // the system.
        uint32_t level;
        unsigned char expected;
    };
    // A block counts only at exactly 60 bytes. One of another length is passed over and the next
    // level is tried: with 40 bytes for the system and 60 in general, the result is level 1 and
    // 0x11.
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, 0, 0xDD},
        {"general", bytesOf(60, 0x11), std::nullopt, 1, 0x11},
        {"system", std::nullopt, bytesOf(60, 0x22), 2, 0x22},
        {"both", bytesOf(60, 0x11), bytesOf(60, 0x22), 2, 0x22},
        {"short general", bytesOf(59, 0x11), std::nullopt, 0, 0xDD},
        {"long general", bytesOf(61, 0x11), std::nullopt, 0, 0xDD},
        {"short system over general", bytesOf(60, 0x11), bytesOf(40, 0x22), 1, 0x11},
        {"long system", std::nullopt, bytesOf(200, 0x22), 0, 0xDD},
        {"empty system", std::nullopt, std::string(), 0, 0xDD},
    };
    const auto defaults = block(0xDD);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PiCoSCfg config;
        // Null data deletes the value. The cases share one registry, so blocks of the case before
        // must go at both levels first.
        config.setBinaryAttribute("3", nullptr, nullptr, 0);
        config.setBinaryAttribute("3", "SYS", nullptr, 0);
        if (c.generalBytes) putValue(kCurrentUser, general, u"3", hlx::os::reg::kBinary, *c.generalBytes);
        if (c.systemBytes)
            putValue(kCurrentUser, systemValues(u"SYS"), u"3", hlx::os::reg::kBinary, *c.systemBytes);
        // Four bytes more than the block, to catch a copy that runs past 60, as the 200-byte case
        // might cause.
        std::array<unsigned char, 64> buffer;
        buffer.fill(0xEE);
        uint32_t level = 9;
        EXPECT_EQ(config.getBinaryAttribute("3", "SYS", buffer.data(), defaults.data(), 60, &level), 0u);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 60), bytesOf(60, c.expected));
        EXPECT_EQ(std::string(buffer.begin() + 60, buffer.end()),
                  bytesOf(4, 0xEE));  // nothing past the block
    }
}

TEST_F(ScfgTest, ATuningValueOfAnotherTypeCountsAsMissingAndNoSystemMeansTheGeneralLevel) {
    const std::u16string general = kUserTree + u"\\Communication";
    // 29 characters and the terminator are 30 units of two bytes, which makes exactly 60. The
    // length alone would pass, so the type has to be what rules the value out.
    putString(kCurrentUser, general, u"5", std::u16string(29, u'x'));  // 60 bytes, but a string
    PiCoSCfg config;
    const auto defaults = block(0xDD);
    std::array<unsigned char, 60> buffer;
    uint32_t level = 9;
    EXPECT_EQ(config.getBinaryAttribute("5", "", buffer.data(), defaults.data(), 60, &level), 0u);
    EXPECT_EQ(level, 0u);
    EXPECT_EQ(buffer, defaults);
    // The buffer is required, while the pointer for the level may be null.
    EXPECT_EQ(config.getBinaryAttribute("5", nullptr, nullptr, defaults.data(), 60, nullptr), 87u);
}

TEST_F(ScfgTest, BinaryValuesAreWrittenAndDeletedAtTheirLevel) {
    PiCoSCfg config;
    const auto data = block(0x42);
    // A system's value needs a configured system. The call fails with 8504 and does not make the
    // key as a side effect.
    EXPECT_EQ(config.setBinaryAttribute("7", "SYS", data.data(), 60), 8504u);  // not configured
    EXPECT_FALSE(keyExists(kCurrentUser, systemKey(u"SYS")));
    configure(u"SYS");
    EXPECT_EQ(config.setBinaryAttribute("7", "SYS", data.data(), 60), 0u);
    EXPECT_EQ(getValue(kCurrentUser, systemValues(u"SYS"), u"7")->bytes, bytesOf(60, 0x42));
    // Without a system the value goes to the general level, which needs no configuration.
    EXPECT_EQ(config.setBinaryAttribute("7", nullptr, data.data(), 60), 0u);
    EXPECT_EQ(getValue(kCurrentUser, kUserTree + u"\\Communication", u"7")->bytes, bytesOf(60, 0x42));
    // Deleting at one level leaves the other alone: the general block with the same name is still
    // there afterwards.
    EXPECT_EQ(config.setBinaryAttribute("7", "SYS", nullptr, 0), 0u);
    EXPECT_FALSE(getValue(kCurrentUser, systemValues(u"SYS"), u"7"));
    EXPECT_TRUE(getValue(kCurrentUser, kUserTree + u"\\Communication", u"7"));
}

std::string hex(const unsigned char* bytes, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

// The eight built-in rows as the bytes of a stored tuning block.
const char* const kGoldenRows[8] = {
    "00000000000000000000000000000000ffffffffffffffff010000000000000000000000ffffff7f000000000000000000000000"
    "0000000000000000",
    "000000000020000000200000e7030000ffffffffffffffff010000000000000000000000ffffff7f000000000000000000000000"
    "0000000000000000",
    "000000000040000000400000e703000000400000ffffffff010000000000000000000000ffffff7f000000000000000000000000"
    "0000000000000000",
    "00000000000400000004000001000000ffffffff00400000010000000000000000000000ffffff7f000000000000000000000000"
    "0000000000000000",
    "000000000080000000800000e70300000080000000800000050000000000000000000000ffffff7f000000000000000000000000"
    "0000000000000000",
    "00000000000000000000000000000000ffffffffffffffff010000000000000000000000ffffff7f000000000000000000000000"
    "0000000000000000",
    "00000000000000000000000000000000ffffffffffffffff070000000000000000000000ffffff7f000000000000000000000000"
    "0000000000000000",
    "000000000080000000800000e703000040420f0040420f00010000000000000000000000ffffff7f000000000000000000000000"
    "0000000000000000",
};

// Needs no registry and so no fixture. It pins the encoded form, 60 bytes or 120 digits a row,
// because stored blocks with this layout must stay readable.
TEST(TuningRows, GoldenBytesOfEveryBuiltInRow) {
    for (uint32_t type = 0; type < 8; ++type) {
        unsigned char bytes[60];
        hlx::tuning::encode(hlx::tuning::builtInRow(type), bytes);
        EXPECT_EQ(hex(bytes, 60), kGoldenRows[type]) << "row " << type;
    }
}

TEST_F(ScfgTest, DefaultParmsCopyTheRowOfTheServicesPerformanceType) {
    PiCoSCfg config;
    // Pairs of a service number and the built-in row it should get. Several services share a row,
    // and the unknown service 1000 gets row 0.
    const std::pair<uint32_t, uint32_t> services[] = {{0, 0},  {2, 1},  {3, 2},   {5, 1},
                                                      {18, 7}, {19, 0}, {1000, 0}};
    for (auto [service, row] : services) {
        unsigned char buffer[64];
        std::fill(std::begin(buffer), std::end(buffer), 0xEE);
        EXPECT_EQ(config.getDefaultParms(service, buffer, sizeof(buffer)), 0u);
        EXPECT_EQ(hex(buffer, 60), kGoldenRows[row]) << "service " << service;
    }
    // Four bytes larger than the size passed below, to show that the copy stops at 40.
    unsigned char small[44];
    std::fill(std::begin(small), std::end(small), 0xEE);
    // A buffer that is too small gives 111 but still receives as much of the row as fits: 40
    // bytes, which are the first 80 digits.
    EXPECT_EQ(config.getDefaultParms(18, small, 40), 111u);
    EXPECT_EQ(hex(small, 40), std::string(kGoldenRows[7]).substr(0, 80));
    EXPECT_EQ(hex(small + 40, 4), "eeeeeeee");
    EXPECT_EQ(config.getDefaultParms(0, nullptr, 60), 4014u);
}

// ---- status, removal and the user ID ----

TEST_F(ScfgTest, StatusQueriesAnswerForConnectedAndConfiguredSystems) {
    PiCoSCfg config;
    int32_t flag = 5;
    // An empty name answers 0 for all three status numbers, even for 2, which gives an error for a
    // named system at the end of this test.
    for (uint32_t status : {0u, 1u, 2u}) {
        flag = 5;
        EXPECT_EQ(config.getSystemStatus("", status, &flag, nullptr), 0u);
        EXPECT_EQ(flag, 0);
    }
    EXPECT_EQ(config.getSystemStatus("SYS", 0, &flag, "Anything"), 0u);
    EXPECT_EQ(flag, 0);
    // The system's key below Connected Systems is what makes it connected; the value in it is
    // there just to create the key.
    putValue(kCurrentUser, kVolatileTree + u"\\Environments\\Connected Systems\\SYS", u"x",
             hlx::os::reg::kDword, "abcd", true);
    // The environment named here does not exist, and the answer is still yes: connected systems
    // are kept apart from the environments.
    EXPECT_EQ(config.getSystemStatus("SYS", 0, &flag, "Anything"), 0u);
    EXPECT_EQ(flag, 1);
    // Status 1 asks for a configured system, and being connected does not count as that.
    EXPECT_EQ(config.getSystemStatus("SYS", 1, &flag, nullptr), 0u);
    EXPECT_EQ(flag, 0);
    configure(u"SYS");
    EXPECT_EQ(config.getSystemStatus("SYS", 1, &flag, nullptr), 0u);
    EXPECT_EQ(flag, 1);
    flag = 5;
    // An unknown status returns 1 and leaves the flag at 5, so callers must look at the return
    // value first.
    EXPECT_EQ(config.getSystemStatus("SYS", 2, &flag, nullptr), 1u);
    EXPECT_EQ(flag, 5);
}

TEST_F(ScfgTest, RemoveSystemDeletesTheSectionOfItsStatusOnly) {
    configure(u"SYS");
    putValue(kCurrentUser, kVolatileTree + u"\\Environments\\Connected Systems\\SYS\\Communication",
             u"User ID", hlx::os::reg::kSz, wideBytes(u"CONN"), true);
    PiCoSCfg config;
    PiString userId;
    // In this call 1 means the connected system. The status numbers of removeSystem are the other
    // way round: there 0 is the connected section and 1 the configured one.
    EXPECT_EQ(config.getUserID("SYS", userId, 1, nullptr), 0u);
    EXPECT_EQ(userId, "CONN");
    EXPECT_EQ(config.getUserID("SYS", userId, 2, nullptr), 4011u);
    // A status other than 0 and 1 is refused with 87, and both sections must still be there
    // afterwards.
    EXPECT_EQ(config.removeSystem("SYS", 2, nullptr), 87u);
    EXPECT_TRUE(config.systemIsConnected("SYS"));
    EXPECT_TRUE(keyExists(kCurrentUser, systemKey(u"SYS")));
    // Removes the connected section and leaves the configuration, which takes a second call with
    // status 1.
    EXPECT_EQ(config.removeSystem("SYS", 0, nullptr), 0u);
    EXPECT_FALSE(config.systemIsConnected("SYS"));
    EXPECT_TRUE(keyExists(kCurrentUser, systemKey(u"SYS")));
    EXPECT_EQ(config.removeSystem("SYS", 1, nullptr), 0u);
    EXPECT_FALSE(keyExists(kCurrentUser, systemKey(u"SYS")));
}

TEST_F(ScfgTest, SignonAndPasswordModesAndTheUserIdReadTheSystemValues) {
    PiCoSCfg config;
    uint32_t mode = 9;
    // A signon mode that was not stored reads as 0 with success.
    EXPECT_EQ(config.getSignonMode("SYS", &mode), 0u);
    EXPECT_EQ(mode, 0u);
    // A mode out of range is not refused: the call returns 0 and stores 0 in place of the 7. The
    // system has not been configured here, and the value is written all the same.
    EXPECT_EQ(config.setPasswordMode("SYS", 7), 0u);
    EXPECT_EQ(dword(systemValues(u"SYS"), u"Password Mode"), 0u);
    EXPECT_EQ(config.setPasswordMode("SYS", 1), 0u);
    EXPECT_EQ(config.getPasswordMode("SYS", &mode), 0u);
    EXPECT_EQ(mode, 1u);
    putString(kCurrentUser, systemValues(u"SYS"), u"User ID", u"MINE");
    PiWString userId;
    // With 0 the user ID comes from the system's configured values, where 1 read the connected
    // section in the test above.
    EXPECT_EQ(config.getUserIDW(u"SYS", userId, 0, nullptr), 0u);
    EXPECT_EQ(userId, u"MINE");
    PiString active;
    EXPECT_EQ(config.getCurrentEnvironment(active), 0u);
    EXPECT_EQ(active.toWide(), environment_);
    PiCoSCfg other;
    // Two objects built apart are equal as long as they point to the same place; changing the
    // scope of one is enough to make them differ.
    EXPECT_TRUE(config == other);
    other.key().setScope(1);  // the all-users tree
    EXPECT_TRUE(config != other);
}

}  // namespace
