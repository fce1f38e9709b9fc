// Cached passwords and the Windows logon: the record's limits, malformed and foreign records, the
// password-caching restriction, the all-users fallback, bounded outputs, and records shared between
// processes, machines and users.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/environment_scope.h"
#include "config/password_record.h"
#include "config/pi_co_comm_cfg.h"
#include "config/registry_values.h"
#include "os/message_seam.h"
#include "os/registry_mounts.h"
#include "os/trace_seam.h"
#include "support/code_page_scope.h"
#include "support/test_root.h"

namespace {

using namespace hlx::test;

// Root of the current user's records; the all-users records lie under a different product key in
// the local machine tree.
const std::u16string kStamps = u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Volatile\\Communication\\Time Stamps";
const std::u16string kAllUsersStamps = u"Software\\VYR\\Velmora\\CurrentVersion\\Volatile\\Communication\\Time Stamps";
const std::u16string kRecord = u"Function Admin Timestamp";

// Key that holds one user's record for one system: SYS1 and USER1 give the stamps key followed by
// \SYS1\USER1. The record itself is the value kRecord in that key.
std::u16string place(const std::u16string& system, const std::u16string& user) {
    return kStamps + u"\\" + system + u"\\" + user;
}

// Widens the name byte by byte, which gives the right text for ASCII names.
std::u16string currentUser() {
    std::string name = hlx::os::registry::Mounts::currentUserName();
    return std::u16string(name.begin(), name.end());
}

// The sinks installed by SetUp capture nothing and so write to these globals. They outlive a test,
// which is why SetUp empties them.
std::vector<hlx::os::FailureMessage> gMessages;
std::vector<std::string> gTraces;

// Gives each test its own root and environment scope and records the failure messages and trace
// records raised meanwhile, so a test can tell whether the caching restriction was asked and
// whether a denial was reported.
class CachedPasswords : public TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        environment_ = std::make_unique<EnvironmentScope>();
        gMessages.clear();
        gTraces.clear();
        previousMessages_ = hlx::os::setMessageSink([](const hlx::os::FailureMessage& m) { gMessages.push_back(m); });
        previousTraces_ = hlx::os::setTraceSink(
            [](std::string_view, std::string_view record) { gTraces.emplace_back(record); });
    }
    void TearDown() override {
        // The sinks go back first, so that nothing reported while the environment and the root are
        // taken down lands in the recorded lists.
        hlx::os::setMessageSink(previousMessages_);
        hlx::os::setTraceSink(previousTraces_);
        environment_.reset();
        TestRoot::TearDown();
    }

    // Runs the helper and returns its one line of output.
    static std::string helper(const std::vector<std::string>& args) {
        // The helper is a separate process, so it sees the settings through HLX_ROOT and the
        // registry below it, not through this process's objects. Its trailing newline is cut so
        // that results compare directly; inner spaces stay, as an empty password shows up as two
        // spaces in a row.
        std::string output;
        EXPECT_EQ(runHelper("password_cache", args, &output), 0);
        while (!output.empty() && output.back() == '\n') output.pop_back();
        return output;
    }

    // Sets the restriction to 0, which denies caching. With the value absent caching is allowed,
    // so tests that don't call this can store host passwords.
    static void forbidPasswordCaching() {
        putDword(kEnvironmentPolicies, u"Mandates\\Security", u"PasswordCaching", 0);
    }

private:
    std::unique_ptr<EnvironmentScope> environment_;
    hlx::os::MessageSink previousMessages_ = nullptr;
    hlx::os::TraceSink previousTraces_ = nullptr;
};

// Follows one record through its life: longest password, refused overlong one, replacement with a
// stamp, and deletion by an empty password. The key database password then takes the same path
// without a user name.
TEST_F(CachedPasswords, LimitsStampsAndTheEmptyPassword) {
    PiCoCommCfg cfg;
    // 128 characters is the longest password accepted; 129 is refused with 8004 further down.
    const std::u16string longest(128, u'\u00E9');
    char16_t out[PiCoCommCfg::kPasswordCapacity];
    // Starts at 99 so that the 0 expected below proves the call wrote the time.
    uint32_t time = 99;
    ASSERT_EQ(cfg.setCachedPasswordW(u"SYS1", u"USER1", longest.c_str(), 0), 0u);
    ASSERT_EQ(cfg.getCachedPasswordW(u"SYS1", u"USER1", out, &time), 0u);
    EXPECT_EQ(std::u16string(out), longest);
    EXPECT_EQ(time, 0u) << "stored without a stamp";
    auto stored = getValue(kCurrentUser, place(u"SYS1", u"USER1"), kRecord);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->type, hlx::os::reg::kBinary);
    // The record has a fixed size whatever the password's length; 128 UTF-16 units take 256 of its
    // 266 bytes. The next check compares the 256 bytes from offset 8 with the plain text.
    EXPECT_EQ(stored->bytes.size(), 266u);
    EXPECT_NE(stored->bytes.substr(8, 256), wideBytes(longest).substr(0, 256)) << "not stored in the clear";

    EXPECT_EQ(cfg.setCachedPasswordW(u"SYS1", u"USER1", std::u16string(129, u'x').c_str(), 1), 8004u);
    ASSERT_EQ(cfg.getCachedPasswordW(u"SYS1", u"USER1", out, &time), 0u);
    EXPECT_EQ(std::u16string(out), longest) << "the older record stays";

    // The clock is read on both sides of the store, so the stamp may fall on either side of a
    // change of second without failing the test.
    uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    ASSERT_EQ(cfg.setCachedPassword("SYS1", "USER1", "narrow", 1), 0u);
    uint32_t after = static_cast<uint32_t>(std::time(nullptr));
    char narrow[PiCoCommCfg::kPasswordCapacity];
    ASSERT_EQ(cfg.getCachedPassword("SYS1", "USER1", narrow, &time), 0u);
    EXPECT_STREQ(narrow, "narrow");
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);

    // An empty password removes the value instead of storing an empty one, so the next read finds
    // no record and returns 4028.
    ASSERT_EQ(cfg.setCachedPasswordW(u"SYS1", u"USER1", u"", 1), 0u);
    EXPECT_FALSE(getValue(kCurrentUser, place(u"SYS1", u"USER1"), kRecord).has_value());
    EXPECT_EQ(cfg.getCachedPasswordW(u"SYS1", u"USER1", out, &time), 4028u);

    ASSERT_EQ(cfg.setKeyDbPassword("kdb-secret", 0), 0u);
    ASSERT_EQ(cfg.getKeyDbPasswordW(out, &time), 0u);
    EXPECT_EQ(std::u16string(out), u"kdb-secret");
    EXPECT_TRUE(getValue(kCurrentUser, kStamps + u"\\.keydb", kRecord).has_value()) << "no user level";
    ASSERT_EQ(cfg.setKeyDbPasswordW(u"", 0), 0u);
    EXPECT_EQ(cfg.getKeyDbPassword(narrow, &time), 4028u);
}

// Separates two kinds of bad record. One of the wrong length is deleted on reading; one of 266
// bytes that does not open with this machine's keys is refused but kept. Both give the caller
// 4028.
TEST_F(CachedPasswords, MalformedRecordsAreDeletedAndRecordsOfOtherKeysRefused) {
    PiCoCommCfg cfg;
    ASSERT_EQ(cfg.setCachedPasswordW(u"SYS1", u"USER1", u"pw", 1), 0u);
    const std::u16string where = place(u"SYS1", u"USER1");
    char16_t out[PiCoCommCfg::kPasswordCapacity];
    uint32_t time = 0;

    struct Row {
        const char* what;
        std::string bytes;
        bool deleted;
    };
    uint8_t otherKey1[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t otherKey2[8] = {9, 10, 11, 12, 13, 14, 15, 16};
    std::array<uint8_t, 266> foreign{};
    // Builds a well-formed record sealed under other keys, so that its refusal comes from the keys
    // and not from its shape.
    ASSERT_TRUE(hlx::config::sealPasswordRecordWith(otherKey1, otherKey2, u"elsewhere", 5, 6, foreign.data()));
    const Row rows[] = {
        {"265 bytes", std::string(265, '\x11'), true},
        {"267 bytes", std::string(267, '\x11'), true},
        {"empty", std::string(), true},
        {"another machine's keys", std::string(foreign.begin(), foreign.end()), false},
        {"noise of the right length", std::string(266, '\x77'), false},
    };
    for (const Row& row : rows) {
        // Written anew for each row, because reading the previous row may have deleted the value.
        putValue(kCurrentUser, where, kRecord, hlx::os::reg::kBinary, row.bytes, true);
        // Marker values: a refused read must leave both outputs as they were.
        out[0] = u'?';
        time = 12345;
        EXPECT_EQ(cfg.getCachedPasswordW(u"SYS1", u"USER1", out, &time), 4028u) << row.what;
        EXPECT_EQ(out[0], u'?') << row.what;
        EXPECT_EQ(time, 12345u) << row.what;
        EXPECT_EQ(getValue(kCurrentUser, where, kRecord).has_value(), !row.deleted) << row.what;
        // A second read gives 4028 again, whether the first one deleted the record or left it in
        // place.
        EXPECT_EQ(cfg.getCachedPasswordW(u"SYS1", u"USER1", out, &time), 4028u) << row.what;
    }
}

// First shows that storing a host password asks for the restriction, then that a denial blocks
// hosts but not the Windows logon or the key database.
TEST_F(CachedPasswords, CachingRestrictionIsAskedForHostsOnly) {
    PiCoCommCfg cfg;
    ASSERT_EQ(cfg.setCachedPasswordW(u"SYS1", u"USER1", u"pw", 1), 0u);
    // Exactly one trace record means the restriction was asked once for the store; rc=0 is the
    // permission.
    ASSERT_EQ(gTraces.size(), 1u) << "asked for a host";
    EXPECT_EQ(gTraces[0], "isAllowed f=PasswordCaching rc=0");

    forbidPasswordCaching();
    gTraces.clear();
    EXPECT_EQ(cfg.setCachedPasswordW(u"SYS2", u"USER1", u"pw", 1), 8500u);
    EXPECT_EQ(cfg.setCachedPassword("SYS2", "USER1", "pw", 1), 8500u);
    // The denial comes before anything is written, so not even the system's key exists.
    EXPECT_FALSE(keyExists(kCurrentUser, kStamps + u"\\SYS2"));
    // One message for the wide call and one for the narrow call.
    ASSERT_EQ(gMessages.size(), 2u);
    EXPECT_EQ(gMessages[0].number, 1703u);
    EXPECT_EQ(gMessages[0].component, "Administration");

    // Not for the Windows logon (exactly ".windows") and never for the key database.
    gMessages.clear();
    EXPECT_EQ(cfg.setCachedPasswordW(u".windows", u"USER1", u"pw", 1), 0u);
    EXPECT_EQ(cfg.setWindowsLogonW(u"USER2", u"pw"), 0u);
    EXPECT_EQ(cfg.setKeyDbPasswordW(u"pw", 1), 0u);
    EXPECT_TRUE(gMessages.empty());
    // No check was asked (loading the denials' texts before may have traced the language path).
    for (const std::string& trace : gTraces) EXPECT_EQ(trace.rfind("isAllowed", 0), std::string::npos) << trace;
    EXPECT_TRUE(getValue(kCurrentUser, place(u".windows", u"USER1"), kRecord).has_value());
    // The exemption compares the name exactly, so the upper-case spelling counts as a host and is
    // denied.
    EXPECT_EQ(cfg.setCachedPasswordW(u".WINDOWS", u"USER1", u"pw", 1), 8500u) << "another system";
}

// Null pointers give 4014, while empty names are answered according to the call: reading or
// removing finds no entry (4028), and storing under an empty system returns 87.
TEST_F(CachedPasswords, NullAndEmptyArguments) {
    PiCoCommCfg cfg;
    char16_t out[PiCoCommCfg::kPasswordCapacity];
    char16_t user[PiCoCommCfg::kUserNameCapacity];
    uint32_t time = 0;
    struct Row {
        const char* what;
        uint32_t got;
        uint32_t expected;
    };
    // All the calls run here, in row order, while the array is built; the loop only compares. The
    // row expecting 8001 relies on no earlier row having stored a logon.
    const Row rows[] = {
        {"get, null system", cfg.getCachedPasswordW(nullptr, u"U", out, &time), 4014},
        {"get, null time", cfg.getCachedPasswordW(u"S", u"U", out, nullptr), 4014},
        {"get, empty user", cfg.getCachedPasswordW(u"S", u"", out, &time), 4028},
        {"get, no record", cfg.getCachedPasswordW(u"S", u"U", out, &time), 4028},
        {"set, null password", cfg.setCachedPasswordW(u"S", u"U", nullptr, 1), 4014},
        {"set, empty system", cfg.setCachedPassword("", "U", "pw", 1), 87},
        {"key database, null", cfg.getKeyDbPasswordW(nullptr, &time), 4014},
        {"key database set, null", cfg.setKeyDbPassword(nullptr, 1), 4014},
        {"logon, null", cfg.getWindowsLogonW(user, nullptr), 4014},
        {"logon set, null", cfg.setWindowsLogonW(nullptr, u"pw"), 4014},
        {"logon user, null", cfg.getWindowsLogonUserIDW(nullptr), 4014},
        {"logon user, none", cfg.getWindowsLogonUserIDW(user), 8001},
        {"in view, null", cfg.getWindowsLogonInViewW(nullptr, user, out), 4014},
        {"remove all users, null", cfg.removeAllUsersWindowsLogonW(nullptr), 4014},
        {"remove all users, empty", cfg.removeAllUsersWindowsLogon(""), 4028},
        {"record, null path", cfg.readPasswordRecordW(nullptr, out, &time), 4014},
        {"record write, null", cfg.writePasswordRecord("Time Stamps\\x", nullptr, 1), 4014},
    };
    for (const Row& row : rows) EXPECT_EQ(row.got, row.expected) << row.what;
}

// Steps through the lookup order for the logon: the user's own record, then the all-users entry
// under the same name, then 8018.
TEST_F(CachedPasswords, WindowsLogonOfTheUserWinsOverTheAllUsersEntry) {
    const std::u16string me = currentUser();
    PiCoCommCfg cfg;
    char16_t user[PiCoCommCfg::kUserNameCapacity] = {};
    char16_t password[PiCoCommCfg::kPasswordCapacity] = {};
    EXPECT_EQ(cfg.getWindowsLogonW(user, password), 8018u);
    EXPECT_EQ(std::u16string(user), me) << "the user name is given even without a password";

    ASSERT_EQ(cfg.setAllUsersWindowsLogonW(me.c_str(), u"all-users-pw"), 0u);
    // The all-users entry lives in the local machine tree, yet the object must still be set to the
    // current user's tree afterwards, or later calls on it would work on the wrong one.
    EXPECT_EQ(cfg.getRegistryViewW(), u">>CURUSER");
    EXPECT_TRUE(getValue(kLocalMachine, kAllUsersStamps + u"\\.windows\\" + me, kRecord).has_value());
    ASSERT_EQ(cfg.getWindowsLogonW(user, password), 0u);
    EXPECT_EQ(std::u16string(password), u"all-users-pw");
    ASSERT_EQ(cfg.getAllUsersWindowsLogonW(user, password), 0u);
    EXPECT_EQ(std::u16string(password), u"all-users-pw");
    EXPECT_EQ(cfg.getRegistryViewW(), u">>CURUSER");

    // The all-users entry is still present here, so reading own-pw shows that the user's own
    // record comes first.
    ASSERT_EQ(cfg.setWindowsLogonW(me.c_str(), u"own-pw"), 0u);
    ASSERT_EQ(cfg.getWindowsLogonW(user, password), 0u);
    EXPECT_EQ(std::u16string(password), u"own-pw");
    char narrowUser[PiCoCommCfg::kUserNameCapacity];
    char narrowPassword[PiCoCommCfg::kPasswordCapacity];
    ASSERT_EQ(cfg.getWindowsLogon(narrowUser, narrowPassword), 0u);
    EXPECT_EQ(std::string(narrowUser), std::string(me.begin(), me.end()));
    EXPECT_STREQ(narrowPassword, "own-pw");
    ASSERT_EQ(cfg.getWindowsLogonUserIDW(user), 0u);
    EXPECT_EQ(std::u16string(user), me);

    // Another user's all-users entry is no fallback for this one.
    ASSERT_EQ(cfg.setWindowsLogonW(me.c_str(), u""), 0u);
    ASSERT_EQ(cfg.removeAllUsersWindowsLogonW(me.c_str()), 0u);
    EXPECT_FALSE(keyExists(kLocalMachine, kAllUsersStamps + u"\\.windows\\" + me));
    ASSERT_EQ(cfg.setAllUsersWindowsLogonW(u"someone-else", u"pw"), 0u);
    EXPECT_EQ(cfg.getWindowsLogonW(user, password), 8018u);

    // The export stores the all-users entry from two records whose second word is the text.
    HlxWideTextRecord name{0, 0, me.c_str()};
    HlxWideTextRecord secret{0, 0, u"entry-pw"};
    // This user's all-users entry was removed above, so entry-pw can only come from this call.
    EXPECT_EQ(setAllUsersWindowsLogonEntry(&name, &secret), 0u);
    ASSERT_EQ(cfg.getWindowsLogonW(user, password), 0u);
    EXPECT_EQ(std::u16string(password), u"entry-pw");
    HlxWideTextRecord none{0, 0, nullptr};
    // A null text or a null record also returns 0, so the return code doesn't tell a caller
    // whether anything was stored.
    EXPECT_EQ(setAllUsersWindowsLogonEntry(&name, &none), 0u);
    EXPECT_EQ(setAllUsersWindowsLogonEntry(nullptr, &secret), 0u);
}

// Fills every kind of entry under the stamps key, then clears. Only the current user's own logon
// may survive; the logon stored for another name goes like the host entries.
TEST_F(CachedPasswords, ClearingSignonInfoKeepsOnlyTheWindowsLogon) {
    const std::u16string me = currentUser();
    PiCoCommCfg cfg;
    ASSERT_EQ(cfg.setWindowsLogonW(me.c_str(), u"logon-pw"), 0u);
    ASSERT_EQ(cfg.setWindowsLogonW(u"other", u"other-pw"), 0u);
    ASSERT_EQ(cfg.setCachedPasswordW(u"SYS1", u"USER1", u"host-pw", 1), 0u);
    // SYS2 gets no password, so its key is expected to go even though it holds no cached signon.
    ASSERT_EQ(cfg.setHostVRMW(u"SYS2", 7), 0u);
    ASSERT_EQ(cfg.setKeyDbPasswordW(u"kdb", 1), 0u);

    EXPECT_EQ(cfg.clearSignonInfo(), 0u);
    EXPECT_FALSE(keyExists(kCurrentUser, kStamps + u"\\SYS1"));
    EXPECT_FALSE(keyExists(kCurrentUser, kStamps + u"\\SYS2"));
    EXPECT_FALSE(keyExists(kCurrentUser, kStamps + u"\\.keydb"));
    EXPECT_FALSE(keyExists(kCurrentUser, place(u".windows", u"other")));
    char16_t user[PiCoCommCfg::kUserNameCapacity];
    char16_t password[PiCoCommCfg::kPasswordCapacity];
    ASSERT_EQ(cfg.getWindowsLogonW(user, password), 0u);
    EXPECT_EQ(std::u16string(password), u"logon-pw");
    // Clearing again, with nothing but the logon left, must succeed and still keep it.
    EXPECT_EQ(cfg.clearSignonInfo(), 0u);
    ASSERT_EQ(cfg.getWindowsLogonW(user, password), 0u);
}

// The stored record is wide, so whether a narrow read fits depends on the code page and not on the
// number of characters alone.
TEST_F(CachedPasswords, NarrowOutputsThatDoNotFitAreRefused) {
    CodePageScope codePages(932, 932);
    PiCoCommCfg cfg;
    // 100 characters of two bytes each in code page 932.
    const std::u16string wide(100, u'\u3042');
    // 100 characters are within the limit of 128, so the store succeeds; as 200 bytes in code page
    // 932 they are too long for the narrow read, which returns 111.
    ASSERT_EQ(cfg.setCachedPasswordW(u"SYS1", u"USER1", wide.c_str(), 1), 0u);
    char narrow[PiCoCommCfg::kPasswordCapacity];
    narrow[0] = '?';
    uint32_t time = 0;
    EXPECT_EQ(cfg.getCachedPassword("SYS1", "USER1", narrow, &time), 111u);
    // The refused read writes no part of the password, and the wide read below shows that the
    // record is still intact.
    EXPECT_EQ(narrow[0], '?');
    char16_t out[PiCoCommCfg::kPasswordCapacity];
    ASSERT_EQ(cfg.getCachedPasswordW(u"SYS1", u"USER1", out, &time), 0u);
    EXPECT_EQ(std::u16string(out), wide);

    // 64 such characters (128 bytes) fit.
    const std::u16string fits(64, u'\u3042');
    ASSERT_EQ(cfg.setCachedPasswordW(u"SYS1", u"USER1", fits.c_str(), 1), 0u);
    ASSERT_EQ(cfg.getCachedPassword("SYS1", "USER1", narrow, &time), 0u);
    EXPECT_EQ(PiString(narrow).toWide(), fits);
}

// Processes that share a root can read each other's records, because the keys belong to the
// machine and not to the process. A record moved to another root must not open there.
TEST_F(CachedPasswords, RecordWrittenByOneProcessIsReadByAnotherButNotOnAnotherMachine) {
    EXPECT_EQ(helper({"set", "SYS1", "USER1", "from-helper", "1"}), "0");
    PiCoCommCfg cfg;
    char16_t out[PiCoCommCfg::kPasswordCapacity];
    uint32_t time = 0;
    ASSERT_EQ(cfg.getCachedPasswordW(u"SYS1", u"USER1", out, &time), 0u);
    EXPECT_EQ(std::u16string(out), u"from-helper");
    EXPECT_NE(time, 0u);

    ASSERT_EQ(cfg.setCachedPassword("SYS1", "USER2", "from-test", 0), 0u);
    // The helper prints return code, password and time, so this is success, the password, and 0
    // for a record stored without a stamp.
    EXPECT_EQ(helper({"get", "SYS1", "USER2"}), "0 from-test 0");

    // The same record copied to another machine (another root, another secret) is refused there.
    std::string exported = helper({"export", "SYS1", "USER2"});
    ASSERT_EQ(exported.substr(0, 2), "0 ");
    // The code and a space take 2 characters and the 266 bytes take two characters each, 534 in
    // all.
    ASSERT_EQ(exported.size(), 2u + 2 * 266);
    std::string other = makeTempDirectory("hlxtest-other-");
    // Helpers started from here on inherit the other root and so act as another machine. The
    // results are kept in strings and compared after the root is put back, so nothing returns
    // early with the wrong root set.
    setenv("HLX_ROOT", other.c_str(), 1);
    EXPECT_EQ(helper({"import", "SYS1", "USER2", exported.substr(2)}), "0");
    std::string there = helper({"get", "SYS1", "USER2"});
    // A control: the other machine can store and read its own record, so the refusal above is due
    // to the imported record and not to an unusable root.
    EXPECT_EQ(helper({"set", "SYS1", "USER3", "local", "0"}), "0");
    std::string local = helper({"get", "SYS1", "USER3"});
    setenv("HLX_ROOT", root().c_str(), 1);
    removeTree(other);
    // 4028, then an empty password between the two spaces, then time 0.
    EXPECT_EQ(there, "4028  0");
    EXPECT_EQ(local, "0 local 0");
}

// The first half needs no privileges: it reads one's own tree and asks for names that have no
// tree. The second half builds a tree for nobody and reads it as root and as an unrelated user.
TEST_F(CachedPasswords, WindowsLogonInAnotherUsersTreeIsReadByThatUserOrRootOnly) {
    PiCoCommCfg cfg;
    const std::u16string me = currentUser();
    ASSERT_EQ(cfg.setWindowsLogonW(me.c_str(), u"mine"), 0u);
    char16_t user[PiCoCommCfg::kUserNameCapacity];
    char16_t password[PiCoCommCfg::kPasswordCapacity];
    ASSERT_EQ(cfg.getWindowsLogonInViewW(me.c_str(), user, password), 0u) << "one's own tree";
    EXPECT_EQ(std::u16string(user), me);
    EXPECT_EQ(std::u16string(password), u"mine");
    // The call points the object at another user's hive for the read; if it stayed set, later
    // calls on this object would go to that hive.
    EXPECT_TRUE(cfg.key().getUserHiveW().empty()) << "the hive is cleared again";
    EXPECT_EQ(cfg.getWindowsLogonInViewW(u"nosuchuser-hlx", user, password), 8001u);
    // A name with path parts gets the same answer as an unknown user.
    EXPECT_EQ(cfg.getWindowsLogonInViewW(u"..\\x", user, password), 8001u);

    // Root is needed for chown and for reading a directory of mode 0700 that belongs to someone
    // else, setpriv for running the helper under another user id. The checks above have already
    // run by now.
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    struct passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "needs the user nobody";
    // The tree of "nobody" below this root, written by nobody itself, with this machine's secret.
    chmod(root().c_str(), 0755);
    const std::string theirs = path("users/nobody");
    ASSERT_EQ(mkdir(path("users").c_str(), 0755), 0);
    // Mode 0700 shuts out everyone but the owner and root; the last check depends on it.
    ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((theirs + "/machine").c_str(), 0755), 0);
    {
        // Records open only with the secret they were sealed with. Without this copy nobody's
        // record would count as another machine's and root's read below would fail.
        std::ifstream in(path("machine/scrambler-secret"));
        std::ofstream out(theirs + "/machine/scrambler-secret");
        out << in.rdbuf();
    }
    ASSERT_EQ(chmod((theirs + "/machine/scrambler-secret").c_str(), 0600), 0);
    // Root created these, so they are handed over last; nobody could not use its own directory or
    // the 0600 secret otherwise.
    for (const std::string& p : {theirs, theirs + "/machine", theirs + "/machine/scrambler-secret"}) {
        ASSERT_EQ(chown(p.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    // Runs the helper as the given user id, always with nobody's group and without root's
    // supplementary groups. HLX_ROOT is passed through env so that each call can choose its root.
    auto runAs = [&](uint32_t uid, const std::string& hlxRoot, const std::vector<std::string>& args) {
        std::vector<std::string> all{"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(nobody->pw_gid),
                                     "--clear-groups", "/usr/bin/env", "HLX_ROOT=" + hlxRoot,
                                     helperPath("password_cache")};
        all.insert(all.end(), args.begin(), args.end());
        std::string output;
        EXPECT_EQ(runProgram("/usr/bin/setpriv", all, &output), 0);
        while (!output.empty() && output.back() == '\n') output.pop_back();
        return output;
    };
    // With its own directory as root, nobody writes the record into the tree that the main root
    // sees as users/nobody.
    EXPECT_EQ(runAs(nobody->pw_uid, theirs, {"logon-set", "nobody", "nobodys-pw"}), "0");

    ASSERT_EQ(cfg.getWindowsLogonInViewW(u"nobody", user, password), 0u) << "root reads it";
    EXPECT_EQ(std::u16string(user), u"nobody");
    EXPECT_EQ(std::u16string(password), u"nobodys-pw");
    // Any other user finds nothing there.
    EXPECT_EQ(runAs(54321, root(), {"logon-in-view", "nobody"}), "8001  ");
}

}  // namespace
