// The secure-sockets settings: defaults, the key-database name rules and its stash name, the repair of
// the prompt mode, the cached password and its age, the one-time Java request, and policy mandates.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/product_paths.h"
#include "config/registry_values.h"
#include "platform/signon_cache_age.h"
#include "support/test_root.h"
#include "transport/pi_co_ssl_cfg.h"

namespace {

using hlx::test::getValue;
using hlx::test::putDword;

// Read and written under the current user here, whereas kCommonKey is used under the local
// machine.
const std::u16string kUserKey = u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Secure Sockets";
const std::u16string kCommonKey = u"Software\\VYR\\Velmora\\CurrentVersion\\Common\\Secure Sockets";
// The tests put mandates under the current user's policy branch; the value names match those of
// the ordinary settings.
const std::u16string kMandates = u"Software\\Policies\\VYR\\Velmora Quenda\\Mandates\\Secure Sockets";

// Adds nothing to TestRoot; it exists to give these tests a suite name of their own.
class SslSettingsTest : public hlx::test::TestRoot {};

TEST_F(SslSettingsTest, DefaultsWithNothingStored) {
    PiCoSslCfg cfg;
    // The common writable directory, or the user's own one where that cannot be had.
    char common[260] = {};
    getCommonWritablePath(common, nullptr);
    // The buffer starts zeroed, so an empty first character means the common directory was not
    // delivered and the user's one is tried.
    if (common[0] == '\0') getUserWritablePath(common, nullptr, 0);
    ASSERT_EQ(common[0], '/');
    EXPECT_TRUE(cfg.getUseDefaultKeyDatabase());
    EXPECT_TRUE(cfg.canModifyUseDefaultKeyDatabase());
    EXPECT_EQ(cfg.getKDBPromptMode(), 2u);
    EXPECT_EQ(cfg.getKeyDatabaseName(), "");
    EXPECT_EQ(cfg.getUpdateSSLJava(), 0u);
    PiString kdb;
    PiString sth;
    cfg.getKeyDatabaseFiles(kdb, sth);
    EXPECT_EQ(kdb, std::string(common) + "/hlxssldf.kdb");
    EXPECT_EQ(sth, std::string(common) + "/hlxssldf.sth");
    PiWString kdbW;
    PiWString sthW;
    cfg.getKeyDatabaseFilesW(kdbW, sthW);
    EXPECT_EQ(kdbW, kdb.toWide());
    EXPECT_EQ(cfg.getDefaultKeyDatabaseNameW(), kdb.toWide());
    // Reading the defaults stores nothing.
    EXPECT_FALSE(getValue(hlx::test::kCurrentUser, kUserKey, u"UseDefaultKeyDatabase"));
}

// A result of 0 stores the name, 1 means it is too long and 2 means it holds no ".kdb". With 255
// characters the name is 255 + 4 = 259 long and passes; with 256 it is 260 and gives 1. The 300
// characters without ".kdb" give 2, so the missing extension counts before the length. The match
// ignores case and may sit inside the name: "a.kdb.old" gives "a.sth.old".
TEST_F(SslSettingsTest, KeyDatabaseNamesNeedKdbAndAFittingLength) {
    struct Case { std::string path; uint32_t rc; std::string stash; };
    const Case cases[] = {
        {"C:\\KEYS\\MY.KDB", 0, "C:\\KEYS\\MY.sth"},
        {"C:\\a.kdb.old", 0, "C:\\a.sth.old"},
        {"/ssl/client.kdb", 0, "/ssl/client.sth"},
        {"C:\\keys\\my.db", 2, ""},
        {std::string(255, 'x') + ".kdb", 0, std::string(255, 'x') + ".sth"},
        {std::string(256, 'x') + ".kdb", 1, ""},
        {std::string(300, 'x'), 2, ""},
    };
    for (const Case& c : cases) {
        PiCoSslCfg cfg;
        // A known good name goes in first, so that a refused one can be seen to leave it in place.
        cfg.setKeyDatabaseName("/before.kdb");
        EXPECT_EQ(cfg.setKeyDatabaseName(c.path), c.rc) << c.path;
        EXPECT_EQ(cfg.getKeyDatabaseName(), c.rc == 0 ? c.path : "/before.kdb") << c.path;
        if (c.rc == 0) {
            EXPECT_EQ(cfg.getStashFileName(), c.stash) << c.path;
        }
        PiWString wide = PiString(c.path).toWide();
        EXPECT_EQ(cfg.setKeyDatabaseNameW(wide), c.rc) << c.path;
        if (c.rc == 0) {
            EXPECT_EQ(cfg.getStashFileNameW(), PiString(c.stash).toWide()) << c.path;
        }
    }
}

TEST_F(SslSettingsTest, OwnDatabaseGivesItsStashFile) {
    PiCoSslCfg cfg;
    // The own name counts only while the default database is off, so the switch is turned before
    // the files are asked for.
    EXPECT_EQ(cfg.setUseDefaultKeyDatabaseOff(), 0u);
    EXPECT_FALSE(cfg.getUseDefaultKeyDatabase());
    ASSERT_EQ(cfg.setKeyDatabaseName("D:\\ssl\\client.kdb"), 0u);
    PiString kdb;
    PiString sth;
    cfg.getKeyDatabaseFiles(kdb, sth);
    EXPECT_EQ(kdb, "D:\\ssl\\client.kdb");
    EXPECT_EQ(sth, "D:\\ssl\\client.sth");
    // The same call now gives the default pair, so the choice follows the switch at the time of
    // the call.
    cfg.setUseDefaultKeyDatabaseOn();
    cfg.getKeyDatabaseFiles(kdb, sth);
    EXPECT_EQ(kdb, cfg.getDefaultKeyDatabaseName());
    EXPECT_EQ(sth, cfg.getDefaultStashFileName());
}

TEST_F(SslSettingsTest, PromptModesOutsideTheThreeReadAsTwo) {
    struct Case { uint32_t stored; uint32_t read; };
    // Both neighbours of the range 1 to 3 are here, 0 and 4, and the largest unsigned value; each
    // of them reads back as 2.
    const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {0, 2}, {4, 2}, {7, 2}, {0xFFFFFFFF, 2}};
    for (const Case& c : cases) {
        PiCoSslCfg cfg;
        cfg.setKDBPromptMode(c.stored);
        EXPECT_EQ(cfg.getKDBPromptMode(), c.read) << c.stored;
    }
}

TEST_F(SslSettingsTest, CachedPasswordIsClearedByEveryChangeThatCanMakeItWrong) {
    // A plain function pointer suffices because the lambdas below capture nothing; one with a
    // capture would not convert.
    struct Change { const char* what; void (*apply)(PiCoSslCfg&); };
    const Change changes[] = {
        {"default database on", [](PiCoSslCfg& c) { c.setUseDefaultKeyDatabaseOn(); }},
        {"new database name", [](PiCoSslCfg& c) { c.setKeyDatabaseName("/keys/new.kdb"); }},
        {"new prompt mode", [](PiCoSslCfg& c) { c.setKDBPromptMode(1); }},
        {"empty password", [](PiCoSslCfg& c) { c.setCachedKeyDbPassword(PiString()); }},
    };
    for (const Change& change : changes) {
        // A new object with a freshly cached password for each change, so that a cleared password
        // can be put down to that change alone.
        PiCoSslCfg cfg;
        EXPECT_EQ(cfg.setCachedKeyDbPassword("kdb-secret"), 0u);
        PiString password;
        ASSERT_TRUE(cfg.getCachedKeyDbPassword(password)) << change.what;
        EXPECT_EQ(password, "kdb-secret");
        PiWString wide;
        ASSERT_TRUE(cfg.getCachedKeyDbPasswordW(wide));
        EXPECT_EQ(wide, u"kdb-secret");
        change.apply(cfg);
        EXPECT_FALSE(cfg.getCachedKeyDbPassword(password)) << change.what;
        // The variable still held "kdb-secret" from the successful read, so this shows that a
        // failed read empties its output.
        EXPECT_EQ(password, "");
    }
    // A rejected name keeps the password.
    PiCoSslCfg cfg;
    cfg.setCachedKeyDbPasswordW(u"other-secret");
    // The name lacks ".kdb" and is refused with 2, so the database the password belongs to has not
    // changed.
    EXPECT_EQ(cfg.setKeyDatabaseName("/keys/none.db"), 2u);
    PiString password;
    EXPECT_TRUE(cfg.getCachedKeyDbPassword(password));
    EXPECT_EQ(password, "other-secret");
}

TEST_F(SslSettingsTest, CachedStampIsFreshForOneDayAndNeverInTheFuture) {
    const int64_t now = 1700000000;
    struct Case { int64_t age; uint32_t expired; };
    // A day is 86400 seconds: a stamp of 1699913600 is still fresh at 1700000000, and one second
    // older is expired. Age -1 gives the stamp 1700000001, which lies ahead of the clock and
    // counts as expired; age `now` gives a stamp of 0.
    const Case cases[] = {{0, 0}, {1, 0}, {86400, 0}, {86401, 1}, {-1, 1}, {now, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(sec::isSignonCacheExpiredAt(static_cast<uint32_t>(now - c.age), now), c.expired) << c.age;
    }
}

TEST_F(SslSettingsTest, JavaRequestIsSeenOnce) {
    putDword(hlx::test::kLocalMachine, kCommonKey, u"UpdateSSLJava", 1);
    PiCoSslCfg cfg;
    // The first read hands out the 1 and removes the stored value, so the second finds nothing and
    // gives 0. Code that needs the answer twice must keep it.
    EXPECT_EQ(cfg.getUpdateSSLJava(), 1u);
    EXPECT_EQ(cfg.getUpdateSSLJava(), 0u);
    EXPECT_FALSE(getValue(hlx::test::kLocalMachine, kCommonKey, u"UpdateSSLJava"));
    // The object's own settings are still the current user's.
    EXPECT_EQ(cfg.setUseDefaultKeyDatabaseOff(), 0u);
    EXPECT_TRUE(getValue(hlx::test::kCurrentUser, kUserKey, u"UseDefaultKeyDatabase"));
}

TEST_F(SslSettingsTest, MandateLocksAndWinsOverTheConfiguredValue) {
    PiCoSslCfg cfg;
    ASSERT_EQ(cfg.setUseDefaultKeyDatabaseOff(), 0u);
    // The mandates arrive after the object was made and used, so the checks below hold only if
    // policy is looked up at the call. Each value differs from what would otherwise be read: 1
    // against the stored off, 3 against the default mode 2.
    putDword(hlx::test::kCurrentUser, kMandates, u"UseDefaultKeyDatabase", 1);
    putDword(hlx::test::kCurrentUser, kMandates, u"KDBPromptMode", 3);
    EXPECT_FALSE(cfg.canModifyUseDefaultKeyDatabase());
    EXPECT_TRUE(cfg.getUseDefaultKeyDatabase());
    EXPECT_EQ(cfg.getKDBPromptMode(), 3u);
}

}  // namespace
