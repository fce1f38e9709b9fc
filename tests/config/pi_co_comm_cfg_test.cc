// The per-system communication values: their kinds, the deletion of malformed values on read, the
// argument rules, bounded copies, the sub-key paths, the key removals and the mailbox.
#include "config/pi_co_comm_cfg.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "config/environment_scope.h"
#include "config/registry_values.h"
#include "support/test_root.h"

namespace {

using namespace hlx::test;

const std::u16string kCommunication = u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Volatile\\Communication";
// Each system has a sub-key here, named after it, which holds the system's own values.
const std::u16string kStamps = kCommunication + u"\\Time Stamps";

std::u16string systemPath(const std::u16string& system) { return kStamps + u"\\" + system; }
// A user's key lies below the key of the system, so removing a system's key takes its users with
// it.
std::u16string userPath(const std::u16string& system, const std::u16string& user) {
    return systemPath(system) + u"\\" + user;
}

using Stamp = std::array<unsigned char, 8>;
// Eight different bytes, so that a changed order or a cut copy shows up in the comparison.
const Stamp kStamp = {0x07, 0xE8, 0x03, 0x1F, 0x0A, 0x0B, 0x0C, 0x0D};

class CommCfg : public TestRoot {
protected:
    // The scope is made here and not as a plain member, because members are built before SetUp
    // runs and the test root would not be set up yet.
    void SetUp() override {
        TestRoot::SetUp();
        environment_ = std::make_unique<EnvironmentScope>();
    }
    void TearDown() override {
        // Released before the test root is torn down, the reverse of the order in SetUp.
        environment_.reset();
        TestRoot::TearDown();
    }
    EnvironmentScope& environment() { return *environment_; }

private:
    std::unique_ptr<EnvironmentScope> environment_;
};

// ---- Time stamps of every value, at both levels ----

struct StampValue {
    const char16_t* name;
    // Tells which pair of pointers below is filled. The other pair is null and must not be called,
    // so getStamp and setStamp choose by this flag.
    bool userLevel;
    uint32_t (PiCoCommCfg::*getUser)(const char16_t*, const char16_t*, unsigned char*);
    uint32_t (PiCoCommCfg::*setUser)(const char16_t*, const char16_t*, const unsigned char*);
    uint32_t (PiCoCommCfg::*getSystem)(const char16_t*, unsigned char*);
    uint32_t (PiCoCommCfg::*setSystem)(const char16_t*, const unsigned char*);
};

const StampValue kStampValues[] = {
    {u"Current Signon Timestamp", true, &PiCoCommCfg::getCurrentSignonTimestampW,
     &PiCoCommCfg::setCurrentSignonTimestampW, nullptr, nullptr},
    {u"Previous Signon Timestamp", true, &PiCoCommCfg::getPreviousSignonTimestampW,
     &PiCoCommCfg::setPreviousSignonTimestampW, nullptr, nullptr},
    {u"Expiration Timestamp", true, &PiCoCommCfg::getExpirationTimestampW, &PiCoCommCfg::setExpirationTimestampW,
     nullptr, nullptr},
    {u"User Profile Usage Timestamp", true, &PiCoCommCfg::getUserProfileUsageTimestampW,
     &PiCoCommCfg::setUserProfileUsageTimestampW, nullptr, nullptr},
    {u"Function Hierarchy Timestamp", false, nullptr, nullptr, &PiCoCommCfg::getFunctionHierarchyTimestampW,
     &PiCoCommCfg::setFunctionHierarchyTimestampW},
    {u"Function Usage Timestamp", false, nullptr, nullptr, &PiCoCommCfg::getFunctionUsageTimestampW,
     &PiCoCommCfg::setFunctionUsageTimestampW},
    {u"Localized Profile Timestamp", false, nullptr, nullptr, &PiCoCommCfg::getLocalizedProfileTimestampW,
     &PiCoCommCfg::setLocalizedProfileTimestampW},
    {u"Centralized Profile Timestamp", false, nullptr, nullptr, &PiCoCommCfg::getCentralizedProfileTimestampW,
     &PiCoCommCfg::setCentralizedProfileTimestampW},
};

// The user is ignored for a value at system level, which lets the test loop pass the same
// arguments for all rows.
uint32_t getStamp(PiCoCommCfg& cfg, const StampValue& v, const char16_t* system, const char16_t* user, unsigned char* out) {
    return v.userLevel ? (cfg.*v.getUser)(system, user, out) : (cfg.*v.getSystem)(system, out);
}
uint32_t setStamp(PiCoCommCfg& cfg, const StampValue& v, const char16_t* system, const char16_t* user,
                  const unsigned char* in) {
    return v.userLevel ? (cfg.*v.setUser)(system, user, in) : (cfg.*v.setSystem)(system, in);
}

TEST_F(CommCfg, TimeStampsAreStoredUnchangedAndAValueOfAnotherLengthIsDeletedOnRead) {
    for (const StampValue& v : kStampValues) {
        std::u16string name = v.name;
        // The raw checks below look at the place where the value of this level should be, one key
        // deeper for a user's value.
        std::u16string place = v.userLevel ? userPath(u"SYS1", u"USER1") : systemPath(u"SYS1");
        PiCoCommCfg cfg;
        Stamp out;
        // The pattern shows whether a failed read touched the output.
        out.fill(0xEE);
        EXPECT_EQ(getStamp(cfg, v, u"SYS1", u"USER1", out.data()), 4028u) << "never written";
        EXPECT_EQ(out[0], 0xEE) << "the output is left as it was";

        ASSERT_EQ(setStamp(cfg, v, u"SYS1", u"USER1", kStamp.data()), 0u);
        auto stored = getValue(kCurrentUser, place, name);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->type, hlx::os::reg::kBinary);
        // The eight bytes are stored in the order given, without conversion.
        EXPECT_EQ(stored->bytes, std::string(reinterpret_cast<const char*>(kStamp.data()), 8));
        ASSERT_EQ(getStamp(cfg, v, u"SYS1", u"USER1", out.data()), 0u);
        EXPECT_EQ(out, kStamp);

        // A stored value of 4 bytes: the read deletes it and reports it missing, and so does a second.
        putValue(kCurrentUser, place, name, hlx::os::reg::kBinary, std::string(4, '\x01'), true);
        out.fill(0xEE);
        EXPECT_EQ(getStamp(cfg, v, u"SYS1", u"USER1", out.data()), 4028u);
        EXPECT_EQ(out[0], 0xEE);
        EXPECT_FALSE(getValue(kCurrentUser, place, name).has_value()) << std::string(name.begin(), name.end());
        // The first read has already deleted the malformed value, so this one takes the path of a
        // value that is simply missing and gives the same code.
        EXPECT_EQ(getStamp(cfg, v, u"SYS1", u"USER1", out.data()), 4028u);

        // A null time stamp deletes the value.
        ASSERT_EQ(setStamp(cfg, v, u"SYS1", u"USER1", kStamp.data()), 0u);
        ASSERT_EQ(setStamp(cfg, v, u"SYS1", u"USER1", nullptr), 0u);
        EXPECT_FALSE(getValue(kCurrentUser, place, name).has_value());
    }
}

TEST_F(CommCfg, NarrowAndWideFormsAndTheNamedTimestampCallsShareTheValues) {
    PiCoCommCfg cfg;
    // Written in the narrow form and read in the wide one, through the call that takes the value's
    // name: both must arrive at the same key and value.
    ASSERT_EQ(cfg.setCurrentSignonTimestamp("SYS1", "USER1", kStamp.data()), 0u);
    Stamp out{};
    ASSERT_EQ(cfg.getUserTimestampW(u"SYS1", u"USER1", out.data(), u"Current Signon Timestamp"), 0u);
    EXPECT_EQ(out, kStamp);
    // The name is free here; it need not be one of the names in kStampValues.
    ASSERT_EQ(cfg.setSystemTimestamp("SYS1", kStamp.data(), "Any Stamp"), 0u);
    out.fill(0);
    ASSERT_EQ(cfg.getSystemTimestampW(u"SYS1", out.data(), u"Any Stamp"), 0u);
    EXPECT_EQ(out, kStamp);
}

// ---- Argument rules ----

TEST_F(CommCfg, NullAndEmptyArgumentsOfGettersAndSetters) {
    PiCoCommCfg cfg;
    Stamp out{};
    uint32_t word = 0;
    char16_t text[11];
    struct Row {
        const char* what;
        uint32_t got;
        uint32_t expected;
    };
    // The calls run while the array is being filled, in the order of the rows, so all of them are
    // done before the first comparison. A null pointer gives 4014 in getters and setters alike. An
    // empty name gives 4028 in a getter, as for a value that does not exist, but 87 in a setter,
    // which has no place to write to.
    const Row rows[] = {
        {"getter, null system", cfg.getCurrentSignonTimestampW(nullptr, u"U", out.data()), 4014},
        {"getter, null user", cfg.getCurrentSignonTimestampW(u"S", nullptr, out.data()), 4014},
        {"getter, null output", cfg.getCurrentSignonTimestampW(u"S", u"U", nullptr), 4014},
        {"getter, empty system", cfg.getCurrentSignonTimestampW(u"", u"U", out.data()), 4028},
        {"getter, empty user", cfg.getCurrentSignonTimestampW(u"S", u"", out.data()), 4028},
        {"narrow getter, empty user", cfg.getCurrentSignonTimestamp("S", "", out.data()), 4028},
        {"setter, null system", cfg.setCurrentSignonTimestampW(nullptr, u"U", kStamp.data()), 4014},
        {"setter, null user", cfg.setHostCCSIDW(u"S", nullptr, 37), 4014},
        {"setter, empty system", cfg.setCurrentSignonTimestampW(u"", u"U", kStamp.data()), 87},
        {"setter, empty user", cfg.setHostCCSID("S", "", 37), 87},
        {"system getter, empty system", cfg.getHostVRMW(u"", &word), 4028},
        {"system setter, empty system", cfg.setHostVRMW(u"", 1), 87},
        {"text getter, null output", cfg.getDefaultUserIDW(u"S", nullptr), 4014},
        {"text getter, empty system", cfg.getDefaultUserIDW(u"", text), 4028},
        {"mode getter, null system", cfg.getDefaultUserModeW(nullptr, &word), 4014},
        {"mode getter, empty system", cfg.getDefaultUserModeW(u"", &word), 4028},
        {"mode setter, null mode", cfg.setDefaultUserModeW(u"S", nullptr), 4014},
        {"password level, null output", cfg.getHostPasswordLevelW(u"S", nullptr), 4014},
    };
    for (const Row& row : rows) EXPECT_EQ(row.got, row.expected) << row.what;
    // Several setters above had one valid argument and one bad one; none of them may have made a
    // key before it noticed.
    EXPECT_FALSE(keyExists(kCurrentUser, kStamps)) << "nothing was written";
}

TEST_F(CommCfg, NamesThatDoNotFitThePathAreRefusedWithoutWriting) {
    // "Time Stamps\" (12) + system + terminator: 517 characters fit the 530 of the path buffer.
    std::u16string fits(517, u's');
    // One character too many: 12 + 518 + 1 = 531.
    std::u16string tooLong(518, u's');
    PiCoCommCfg cfg;
    uint32_t vrm = 0;
    EXPECT_EQ(cfg.setHostVRMW(tooLong.c_str(), 5), 87u);
    // A getter reports a name that does not fit as a missing value, just as it does an empty name.
    EXPECT_EQ(cfg.getHostVRMW(tooLong.c_str(), &vrm), 4028u);
    EXPECT_FALSE(keyExists(kCurrentUser, kStamps));
    // The limit is the path buffer's: the configuration key's own path limit is larger.
    EXPECT_EQ(cfg.setHostVRMW(fits.substr(0, 250).c_str(), 5), 0u);
    // The round trip uses 250 characters, under the 255 that Windows allows for one key name. The
    // exact limit of 517 is tried on the path builder below, which touches no registry.
    EXPECT_EQ(cfg.getHostVRMW(fits.substr(0, 250).c_str(), &vrm), 0u);
    EXPECT_EQ(vrm, 5u);
    // A user adds its separator and name.
    EXPECT_EQ(cfg.setHostCCSIDW(u"SYS", std::u16string(514, u'u').c_str(), 37), 87u);

    char16_t path[PiCoCommCfg::kPathCapacity];
    path[0] = u'?';
    EXPECT_FALSE(cfg.buildTimeStampsPathW(tooLong.c_str(), nullptr, path));
    // A refused build leaves the caller's buffer as it was.
    EXPECT_EQ(path[0], u'?');
    EXPECT_TRUE(cfg.buildTimeStampsPathW(fits.c_str(), nullptr, path));
    EXPECT_EQ(std::u16string(path), u"Time Stamps\\" + fits);
    char narrow[PiCoCommCfg::kPathCapacity];
    EXPECT_TRUE(cfg.buildTimeStampsPath("SYS", "USER", narrow));
    EXPECT_STREQ(narrow, "Time Stamps\\SYS\\USER");
    // A user cannot stand without a system: the path would name a key at the wrong level.
    EXPECT_FALSE(cfg.buildTimeStampsPath("", "USER", narrow));
    EXPECT_FALSE(cfg.buildTimeStampsPath(nullptr, nullptr, narrow));
}

// ---- Numbers, flags, bytes and texts ----

TEST_F(CommCfg, FlagAndCountRules) {
    PiCoCommCfg cfg;
    ASSERT_EQ(cfg.setHostVRMW(u"SYS1", 0x00070500), 0u);  // makes the system's key
    struct Row {
        uint32_t stored;
        bool flag;
        bool kept;
    };
    // 0 and 1 are the two valid forms and stay stored. Other numbers read as false and are
    // deleted, yet the call still returns 0, unlike a malformed time stamp, which gives 4028.
    for (const Row& row : {Row{0, false, true}, Row{1, true, true}, Row{2, false, false}, Row{0xFFFFFFFF, false, false}}) {
        putDword(kCurrentUser, systemPath(u"SYS1"), u"Admin System Indicator", row.stored);
        // Starts as the opposite of the expected flag, so the getter has to write it to pass.
        bool flag = !row.flag;
        ASSERT_EQ(cfg.getAdminSystemIndicatorW(u"SYS1", &flag), 0u) << row.stored;
        EXPECT_EQ(flag, row.flag) << row.stored;
        EXPECT_EQ(getValue(kCurrentUser, systemPath(u"SYS1"), u"Admin System Indicator").has_value(), row.kept)
            << row.stored;
    }

    // The failed-signon count is kept in 32 bits and read back as its low 16.
    unsigned short count = 1;
    // The largest count that the 16-bit output can carry comes back whole.
    ASSERT_EQ(cfg.setNumberOfFailedSignonsW(u"SYS1", u"U", 65535), 0u);
    ASSERT_EQ(cfg.getNumberOfFailedSignons("SYS1", "U", &count), 0u);
    EXPECT_EQ(count, 65535);
    // A larger number can only be planted directly. Reading 0x12345 drops the upper bits and gives
    // 0x2345, without an error.
    putDword(kCurrentUser, userPath(u"SYS1", u"U"), u"Number of Failed Signons", 0x12345);
    ASSERT_EQ(cfg.getNumberOfFailedSignonsW(u"SYS1", u"U", &count), 0u);
    EXPECT_EQ(count, 0x2345);

    // The profile type is exactly one byte.
    unsigned char type = 0;
    ASSERT_EQ(cfg.setAdminProfileTypeW(u"SYS1", 0x7F), 0u);
    ASSERT_EQ(cfg.getAdminProfileType("SYS1", &type), 0u);
    EXPECT_EQ(type, 0x7F);
    // Two bytes where one is expected: treated like a time stamp of the wrong length, so the value
    // is deleted and reported missing.
    putValue(kCurrentUser, systemPath(u"SYS1"), u"Admin Profile Type", hlx::os::reg::kBinary, "ab", true);
    EXPECT_EQ(cfg.getAdminProfileTypeW(u"SYS1", &type), 4028u);
    EXPECT_FALSE(getValue(kCurrentUser, systemPath(u"SYS1"), u"Admin Profile Type").has_value());
}

TEST_F(CommCfg, PasswordLevelDefaultUserModeAndHostCcsid) {
    PiCoCommCfg cfg;
    uint32_t level = 7;
    uint32_t mode = 9;
    // The mode has a default and succeeds without a key, while the password level below reports
    // 4028 in the same state.
    EXPECT_EQ(cfg.getDefaultUserModeW(u"NEVER", &mode), 0u) << "no key: mode 0";
    EXPECT_EQ(mode, 0u);
    EXPECT_EQ(cfg.getHostPasswordLevelW(u"NEVER", &level), 4028u);

    ASSERT_EQ(cfg.setHostVRMW(u"SYS1", 1), 0u);
    EXPECT_EQ(cfg.getHostPasswordLevelW(u"SYS1", &level), 4028u) << "never written";
    // The failed reads left the caller's 7 alone.
    EXPECT_EQ(level, 7u);
    // Level 0 is a real level and must not be confused with a value that was never written.
    ASSERT_EQ(cfg.setHostPasswordLevelW(u"SYS1", 0), 0u);
    EXPECT_EQ(cfg.getHostPasswordLevel("SYS1", &level), 0u);
    EXPECT_EQ(level, 0u);
    // The setter accepts 99, but the getter then answers as if nothing had been stored.
    ASSERT_EQ(cfg.setHostPasswordLevelW(u"SYS1", 99), 0u);
    EXPECT_EQ(cfg.getHostPasswordLevelW(u"SYS1", &level), 4028u) << "99 stands for no level";

    // The mode is passed by pointer, and a null one is refused with 4014 instead of deleting the
    // value.
    const uint32_t three = 3;
    ASSERT_EQ(cfg.setDefaultUserMode("SYS1", &three), 0u);
    ASSERT_EQ(cfg.getDefaultUserModeW(u"SYS1", &mode), 0u);
    EXPECT_EQ(mode, 3u);

    // The user-level CCSID also sets the system's.
    uint32_t ccsid = 0;
    // One call writes two values, 273 at the user's level and 273 at the system's, and both are
    // read back below.
    ASSERT_EQ(cfg.setHostCCSIDW(u"SYS1", u"USER1", 273), 0u);
    ASSERT_EQ(cfg.getHostCCSIDW(u"SYS1", u"USER1", &ccsid), 0u);
    EXPECT_EQ(ccsid, 273u);
    ASSERT_EQ(cfg.getSystemHostCCSIDW(u"SYS1", &ccsid), 0u);
    EXPECT_EQ(ccsid, 273u);
    // The copying goes one way: the system's value becomes 37 and the user's stays 273.
    ASSERT_EQ(cfg.setSystemHostCCSID("SYS1", 37), 0u);
    ASSERT_EQ(cfg.getHostCCSID("SYS1", "USER1", &ccsid), 0u);
    EXPECT_EQ(ccsid, 273u) << "the system's value does not change the user's";

    // No system: the environment's default system; none: 4028.
    environment().setDefaultSystem(u"SYS1", 0);
    // Cleared before each read, so that a number left from the read before cannot pass for an
    // answer.
    ccsid = 0;
    EXPECT_EQ(cfg.getSystemHostCCSIDW(u"", &ccsid), 0u);
    EXPECT_EQ(ccsid, 37u);
    ccsid = 0;
    EXPECT_EQ(cfg.getSystemHostCCSID(nullptr, &ccsid), 0u);
    EXPECT_EQ(ccsid, 37u);
    environment().setDefaultSystem(u"", 0);
    EXPECT_EQ(cfg.getSystemHostCCSIDW(nullptr, &ccsid), 4028u);
    // With a second argument other than 0 the default system is not used, even though a name is
    // given with it.
    environment().setDefaultSystem(u"SYS1", 8501);
    EXPECT_EQ(cfg.getSystemHostCCSIDW(nullptr, &ccsid), 4028u);
    EXPECT_EQ(cfg.getSystemHostCCSIDW(u"SYS1", nullptr), 4014u);
}

TEST_F(CommCfg, TextsAreCopiedOnlyWhenTheyFitTheCallersBuffer) {
    PiCoCommCfg cfg;
    using Get = uint32_t (PiCoCommCfg::*)(const char16_t*, char16_t*);
    using Set = uint32_t (PiCoCommCfg::*)(const char16_t*, const char16_t*);
    struct Value {
        const char16_t* name;
        Get get;
        Set set;
    };
    const Value values[] = {
        {u"Localized Profile ID", &PiCoCommCfg::getLocalizedProfileIDW, &PiCoCommCfg::setLocalizedProfileIDW},
        {u"Centralized Profile ID", &PiCoCommCfg::getCentralizedProfileIDW, &PiCoCommCfg::setCentralizedProfileIDW},
        {u"Default User ID", &PiCoCommCfg::getDefaultUserIDW, &PiCoCommCfg::setDefaultUserIDW},
    };
    for (const Value& v : values) {
        // One character larger than the 11 the getter works with. The getter is not told the size,
        // so it has to refuse an 11-character text even though this array could hold it with its
        // terminator.
        char16_t out[12];
        out[0] = u'?';
        // The value's own name serves as the name of a system that has no key.
        EXPECT_EQ((cfg.*v.get)(v.name, out), 4028u) << "no key";
        ASSERT_EQ((cfg.*v.set)(u"SYS1", u"QSECOFR1234"), 0u);  // 11 characters: stored, not readable here
        out[0] = u'?';
        EXPECT_EQ((cfg.*v.get)(u"SYS1", out), 111u);
        EXPECT_EQ(out[0], u'?') << "nothing written";
        // Ten characters and the terminator fill the 11 exactly, which is the longest text that
        // can be read.
        ASSERT_EQ((cfg.*v.set)(u"SYS1", u"QSECOFR123"), 0u);
        ASSERT_EQ((cfg.*v.get)(u"SYS1", out), 0u);
        EXPECT_EQ(std::u16string(out), u"QSECOFR123");
        // A null text deletes the value but leaves the system's key. That is why the next read
        // succeeds with an empty text, where a system without a key gave 4028.
        ASSERT_EQ((cfg.*v.set)(u"SYS1", nullptr), 0u);
        EXPECT_FALSE(getValue(kCurrentUser, systemPath(u"SYS1"), v.name).has_value());
        out[0] = u'?';
        ASSERT_EQ((cfg.*v.get)(u"SYS1", out), 0u) << "a missing text is empty";
        EXPECT_EQ(out[0], 0);
    }
    char narrow[11];
    ASSERT_EQ(cfg.setDefaultUserID("SYS1", "JOE"), 0u);
    ASSERT_EQ(cfg.getDefaultUserID("SYS1", narrow), 0u);
    EXPECT_STREQ(narrow, "JOE");
}

// ---- Keys ----

TEST_F(CommCfg, RemoveSignonInfoOfAUserOrAWholeSystem) {
    PiCoCommCfg cfg;
    for (const char16_t* user : {u"A", u"B"}) ASSERT_EQ(cfg.setHostCCSIDW(u"SYS1", user, 37), 0u);
    ASSERT_EQ(cfg.setHostVRMW(u"SYS2", 1), 0u);
    EXPECT_EQ(cfg.removeSignonInfoW(nullptr, nullptr), 4014u);
    EXPECT_EQ(cfg.removeSignonInfoW(u"", nullptr), 4028u);
    // An empty user is not the same as a null one. If it were, this call would remove the whole
    // system, which the check after it rules out.
    EXPECT_EQ(cfg.removeSignonInfoW(u"SYS1", u""), 4028u);
    EXPECT_TRUE(keyExists(kCurrentUser, userPath(u"SYS1", u"A")));

    EXPECT_EQ(cfg.removeSignonInfo("SYS1", "A"), 0u);
    EXPECT_FALSE(keyExists(kCurrentUser, userPath(u"SYS1", u"A")));
    EXPECT_TRUE(keyExists(kCurrentUser, userPath(u"SYS1", u"B")));
    // A null user asks for the whole system, so the remaining user "B" goes too.
    EXPECT_EQ(cfg.removeSignonInfoW(u"SYS1", nullptr), 0u);
    EXPECT_FALSE(keyExists(kCurrentUser, systemPath(u"SYS1")));
    EXPECT_TRUE(keyExists(kCurrentUser, systemPath(u"SYS2")));
    // Nothing to remove counts as success.
    EXPECT_EQ(cfg.removeSignonInfoW(u"MISSING", nullptr), 0u);
}

TEST_F(CommCfg, FirstUserInTheRegistrysOrder) {
    PiCoCommCfg cfg;
    char16_t user[PiCoCommCfg::kUserNameCapacity];
    // The same code, 8001, stands for a system without a key and for one that has no users.
    EXPECT_EQ(cfg.getFirstUserW(u"SYS1", user), 8001u);
    ASSERT_EQ(cfg.setHostVRMW(u"SYS1", 1), 0u);
    EXPECT_EQ(cfg.getFirstUserW(u"SYS1", user), 8001u) << "a system without users";
    // Added in an order that is neither alphabetical nor the expected one. The answer "alice"
    // needs an order that ignores case; by character code "Bob" would come first.
    for (const char16_t* name : {u"mike", u"Bob", u"alice"}) ASSERT_EQ(cfg.setHostCCSIDW(u"SYS1", name, 37), 0u);
    ASSERT_EQ(cfg.getFirstUserW(u"SYS1", user), 0u);
    EXPECT_EQ(std::u16string(user), u"alice");
    char narrow[PiCoCommCfg::kUserNameCapacity];
    ASSERT_EQ(cfg.getFirstUser("SYS1", narrow), 0u);
    EXPECT_STREQ(narrow, "alice");
    EXPECT_EQ(cfg.getFirstUserW(nullptr, user), 4014u);
    EXPECT_EQ(cfg.getFirstUserW(u"SYS1", nullptr), 4014u);
}

// ---- The mailbox ----

TEST_F(CommCfg, MailboxLoadsABlockOnceAndOnlyOfItsExactSize) {
    PiCoCommCfg cfg;
    std::vector<unsigned char> record(2240);
    // A varying pattern, so that shifted or repeated bytes would be noticed.
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<unsigned char>(i * 31);
    ASSERT_EQ(cfg.storeBuffer("123456789", record.data(), 2240), 0u);
    // The mailbox name becomes a sub-key of its own, with the block in one binary value.
    auto stored = getValue(kCurrentUser, kCommunication + u"\\123456789", u"Buffer");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->type, hlx::os::reg::kBinary);
    EXPECT_EQ(stored->bytes.size(), 2240u);

    std::vector<unsigned char> out(2240, 0);
    ASSERT_EQ(cfg.loadBufferW(u"123456789", out.data(), 2240), 0u);
    EXPECT_EQ(out, record);
    EXPECT_FALSE(keyExists(kCurrentUser, kCommunication + u"\\123456789")) << "loaded once";
    // The first load deleted the key, so a second load finds nothing and gives 87, the same code
    // as for a wrong size below.
    EXPECT_EQ(cfg.loadBuffer("123456789", out.data(), 2240), 87u);

    // A block of another size is never copied, and its key is deleted all the same.
    struct Row {
        size_t stored;
        uint32_t expected;
    };
    // Much too small, much too large, and one byte off on either side of the 2240 that the load
    // asks for.
    for (const Row& row : {Row{100, 2240}, Row{3000, 2240}, Row{2239, 2240}, Row{2241, 2240}}) {
        std::vector<unsigned char> block(row.stored, 0x5A);
        ASSERT_EQ(cfg.storeBufferW(u"box", block.data(), static_cast<uint32_t>(block.size())), 0u);
        // The target has the size the load expects, and its pattern must survive the refused load.
        std::vector<unsigned char> target(row.expected, 0x11);
        EXPECT_EQ(cfg.loadBufferW(u"box", target.data(), row.expected), 87u) << row.stored;
        EXPECT_EQ(target, std::vector<unsigned char>(row.expected, 0x11)) << row.stored;
        EXPECT_FALSE(keyExists(kCurrentUser, kCommunication + u"\\box")) << row.stored;
    }
    EXPECT_EQ(cfg.storeBuffer(nullptr, record.data(), 1), 4014u);
    EXPECT_EQ(cfg.storeBufferW(u"x", nullptr, 1), 4014u);
    EXPECT_EQ(cfg.loadBufferW(u"x", nullptr, 1), 4014u);
    EXPECT_EQ(cfg.loadBuffer(nullptr, out.data(), 1), 4014u);
}

}  // namespace
