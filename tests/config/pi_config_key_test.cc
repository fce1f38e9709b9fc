/*
 * Checks how PiConfigKey turns its names, scope, path kind, location and persistence into registry
 * paths, and how it stores, copies and compares those settings. Most path tests go through
 * pathOf(), which builds each path in narrow and wide text and requires both to agree. Arguments
 * come before the key's own settings, and a sentinel (scope 4, path kind 16, persistence 2) or a
 * null or empty name selects the key's own. Keys take the active environment at construction, so
 * an EnvironmentScope has to be in place first. The last test covers PiFixedString, which refuses
 * text that does not fit.
 */
#include "config/pi_config_key.h"

#include <gtest/gtest.h>

#include <string>

#include "config/environment_scope.h"
#include "config/key_path.h"
#include "platform/pi_fixed_string.h"
#include "support/code_page_scope.h"

namespace {

using hlx::test::EnvironmentScope;

// The per-user and the all-users tree differ in the product part as well as in the root. Only
// kPolicy ends in a backslash, so a tree name can follow it directly.
constexpr const char* kUser = "Software\\VYR\\Velmora Quenda\\CurrentVersion";
constexpr const char* kMachine = "Software\\VYR\\Velmora\\CurrentVersion";
constexpr const char* kPolicy = "Software\\Policies\\VYR\\Velmora Quenda\\";

std::string cat(const char* a, const char* b, const char* c = "") {
    return std::string(a) + b + c;
}

PiWString wide(const char* ascii) {
    return PiString(ascii).toWide();
}

// Builds with both forms and checks that they give the same text.
std::string pathOf(const PiConfigKey& key, int32_t scope, int32_t kind, const char* sub, const char* name,
                   const char* system, const char* environment, int32_t location, int32_t persistence) {
    // The names may be null, and the narrow builder gets them as they are.
    const PiString narrow =
        key.buildKeyPath(scope, kind, sub, name, system, environment, location, persistence);
    // Null becomes an empty string here, so the call below looks at the original pointer to pass
    // null on as null. Otherwise the wide form would be tested with empty names where the narrow
    // one had null.
    auto w = [](const char* text) { return text != nullptr ? std::u16string(wide(text)) : std::u16string(); };
    // These need names of their own, since the pointers from c_str() must stay valid until the
    // wide path is built.
    const std::u16string ws = w(sub), wk = w(name), wy = w(system), we = w(environment);
    const PiWString widePath = key.buildKeyPathW(scope, kind, sub ? ws.c_str() : nullptr,
                                                 name ? wk.c_str() : nullptr, system ? wy.c_str() : nullptr,
                                                 environment ? we.c_str() : nullptr, location, persistence);
    EXPECT_EQ(widePath, narrow.toWide()) << narrow;
    EXPECT_EQ(narrow.codePage, 0u);
    EXPECT_EQ(narrow.bigEndian, 1u);
    return narrow;
}

// A key with every name set: sub-key "Sub", key "Key", system "SYS", active environment "Active".
class KeyPathTest : public ::testing::Test {
protected:
    // Declared before key_ on purpose: members are constructed in order of declaration, and the
    // key picks up "Active" in its constructor.
    EnvironmentScope environment_{u"Active"};
    PiConfigKey key_{"Sub", "Key", 0, 3, 1};
    // The constructor takes no system name, so it has to be set afterwards.
    void SetUp() override { key_.setSystemName("SYS"); }
};

struct KindRow {
    int32_t kind;
    std::string below;  // what follows the root
};

TEST_F(KeyPathTest, EveryPathKindAtTheConfigurationTree) {
    // The kinds up to 15 follow a pattern: 1 adds the sub-key and 2 the key name, after a prefix
    // chosen by the rest: none at 0, the environment at 4, environment and system at 8, the global
    // system section at 12. Kind 11 is 8 + 2 + 1 and gives \Environments\Active\SYS\Key\Sub. Kinds
    // outside the range leave the bare root, except 16.
    const KindRow rows[] = {
        {0, ""},
        {1, "\\Sub"},
        {2, "\\Key"},
        {3, "\\Key\\Sub"},
        {4, "\\Environments\\Active"},
        {5, "\\Environments\\Active\\Sub"},
        {6, "\\Environments\\Active\\Key"},
        {7, "\\Environments\\Active\\Key\\Sub"},
        {8, "\\Environments\\Active\\SYS"},
        {9, "\\Environments\\Active\\SYS\\Sub"},
        {10, "\\Environments\\Active\\SYS\\Key"},
        {11, "\\Environments\\Active\\SYS\\Key\\Sub"},
        {12, "\\Global System Information\\SYS"},
        {13, "\\Global System Information\\SYS\\Sub"},
        {14, "\\Global System Information\\SYS\\Key"},
        {15, "\\Global System Information\\SYS\\Key\\Sub"},
        {16, "\\Key\\Sub"},  // the key's own path kind, 3
        {17, ""},
        {-1, ""},
        {1000, ""},
    };
    for (const KindRow& row : rows) {
        // Scope 4 and persistence 2 fall back on the key's 0 and 1, so the expected root is the
        // ordinary per-user tree.
        EXPECT_EQ(pathOf(key_, 4, row.kind, nullptr, nullptr, nullptr, nullptr, 0, 2), kUser + row.below)
            << row.kind;
    }
}

struct LocationRow {
    int32_t location;
    int32_t persistence;
    std::string path;
};

TEST_F(KeyPathTest, EveryLocationWithTheTagsOfTheEnvironmentLevelTrees) {
    const std::string names = "\\Environments\\Active\\SYS\\Key\\Sub";
    // Locations 1 to 3 put the policy root and a tree name before the names. Locations 5 and 6
    // have no such root; they begin with the tag and repeat it after the environment and after the
    // key, but not after the system. Other locations apart from 0 give the names alone.
    const LocationRow rows[] = {
        {0, 1, kUser + names},
        {0, 0, kUser + std::string("\\Volatile") + names},
        {0, 7, kUser + names},  // any persistence but 0 is the ordinary section
        {1, 1, kPolicy + std::string("Suggestions") + names},
        {1, 0, kPolicy + std::string("Suggestions") + names},  // policies have no volatile section
        {2, 1, kPolicy + std::string("Mandates") + names},
        {2, 0, kPolicy + std::string("Mandates") + names},
        {3, 0, kPolicy + std::string("Restrictions") + names},
        {5, 0, "Suggestions\\Environments\\Active\\Suggestions\\SYS\\Key\\Suggestions\\Sub"},
        {6, 1, "Mandates\\Environments\\Active\\Mandates\\SYS\\Key\\Mandates\\Sub"},
        {4, 1, names},  // no root: the path begins with the names
        {-1, 1, names},
        {7, 0, names},
    };
    for (const LocationRow& row : rows) {
        // Path kind 11 uses all four names, so every place where a tag can stand shows up in the
        // result.
        EXPECT_EQ(pathOf(key_, 0, 11, nullptr, nullptr, nullptr, nullptr, row.location, row.persistence),
                  row.path)
            << row.location << "/" << row.persistence;
    }
    // Path kind 4 at location 5: the tag follows the environment.
    EXPECT_EQ(pathOf(key_, 0, 4, nullptr, nullptr, nullptr, nullptr, 5, 1),
              "Suggestions\\Environments\\Active\\Suggestions");
    EXPECT_EQ(pathOf(key_, 0, 2, nullptr, nullptr, nullptr, nullptr, 3, 0),
              cat(kPolicy, "Restrictions\\Key"));
}

TEST_F(KeyPathTest, TheRootOfEachScope) {
    struct Row {
        int32_t scope;
        int32_t location;
        std::string path;
    };
    // Only location 0 depends on the scope. Scope 2 is the all-users tree with "\Common" added,
    // and scope 3 puts the hive name and a backslash first, so an empty hive name still leaves the
    // backslash.
    const Row rows[] = {
        {0, 0, cat(kUser, "\\Key")},
        {1, 0, cat(kMachine, "\\Key")},
        {2, 0, cat(kMachine, "\\Common\\Key")},
        {1, 2, cat(kPolicy, "Mandates\\Key")},  // the policy roots are the same for every scope
        {2, 1, cat(kPolicy, "Suggestions\\Key")},
        {3, 0, cat("\\", kUser, "\\Key")},  // another user's tree without a hive name
    };
    for (const Row& row : rows) {
        EXPECT_EQ(pathOf(key_, row.scope, 2, nullptr, nullptr, nullptr, nullptr, row.location, 1), row.path)
            << row.scope << "/" << row.location;
    }
}

TEST_F(KeyPathTest, AnotherUsersTreeCarriesTheHiveBeforeTheTreeAndThePolicyRoots) {
    key_.setUserHive("S-1-5-21-7");
    // A hive turns the per-user scope into 3, whether 0 is given or comes from the key through 4.
    // The all-users scopes 1 and 2 stay as they are.
    EXPECT_EQ(key_.resolveScope(0), 3);
    EXPECT_EQ(key_.resolveScope(4), 3);
    EXPECT_EQ(key_.resolveScope(1), 1);
    EXPECT_EQ(key_.resolveScope(2), 2);
    const std::string hive = "S-1-5-21-7\\";
    EXPECT_EQ(pathOf(key_, 4, 2, nullptr, nullptr, nullptr, nullptr, 0, 1), hive + kUser + "\\Key");
    // The volatile section belongs to the configuration tree, so it comes after the hive and the
    // root, not between them.
    EXPECT_EQ(pathOf(key_, 0, 2, nullptr, nullptr, nullptr, nullptr, 0, 0), hive + kUser + "\\Volatile\\Key");
    for (int32_t location : {1, 2, 3}) {
        const std::string tree = location == 1 ? "Suggestions" : location == 2 ? "Mandates" : "Restrictions";
        EXPECT_EQ(pathOf(key_, 0, 2, nullptr, nullptr, nullptr, nullptr, location, 1),
                  hive + kPolicy + tree + "\\Key");
    }
    // The environment-level trees are read through the policy library, not below a hive.
    EXPECT_EQ(pathOf(key_, 0, 2, nullptr, nullptr, nullptr, nullptr, 6, 1), "Mandates\\Key");
    // The all-users trees have no hive.
    EXPECT_EQ(pathOf(key_, 1, 2, nullptr, nullptr, nullptr, nullptr, 2, 1), cat(kPolicy, "Mandates\\Key"));
    // Here the location comes before the scope, the reverse of buildKeyPath(). Both are plain
    // integers, so swapping them would compile without complaint.
    EXPECT_EQ(key_.getFullKeyPath(2, nullptr, nullptr, nullptr, nullptr, 0, 4, 2),
              "HKEY_USERS\\" + hive + kUser + "\\Key");
    EXPECT_EQ(key_.getFullKeyPath(2, nullptr, nullptr, nullptr, nullptr, 2, 4, 2),
              "HKEY_USERS\\" + hive + kPolicy + "Mandates\\Key");
}

TEST_F(KeyPathTest, ArgumentsOverrideTheKeysNamesAndEmptyNamesBecomeUnnamed) {
    struct Row {
        const char* sub;
        const char* name;
        const char* system;
        const char* environment;
        int32_t kind;
        std::string below;
    };
    // The cast picks the narrow constructor, as a bare null would fit the wide one equally well.
    PiConfigKey bare(static_cast<const char*>(nullptr), nullptr, 0, 0,
                     1);  // every name empty but the active one
    const Row rows[] = {
        {"A", "B", "C", "D", 11, "\\Environments\\D\\C\\B\\A"},
        {"", "", "", "", 11, "\\Environments\\Active\\SYS\\Key\\Sub"},  // empty arguments: the key's names
    };
    for (const Row& row : rows) {
        EXPECT_EQ(pathOf(key_, 0, row.kind, row.sub, row.name, row.system, row.environment, 0, 1),
                  kUser + row.below);
    }
    // Each empty name is replaced by "UNNAMED" and not left out, so the path keeps its depth and
    // the names after it keep their position.
    EXPECT_EQ(pathOf(bare, 0, 15, nullptr, nullptr, nullptr, nullptr, 0, 1),
              cat(kUser, "\\Global System Information\\UNNAMED\\UNNAMED\\UNNAMED"));
    // A system name given as an argument is enough; the key's own empty one is not consulted.
    EXPECT_EQ(pathOf(bare, 0, 8, nullptr, nullptr, "SYS", nullptr, 0, 1),
              cat(kUser, "\\Environments\\Active\\SYS"));

    // The explicit environment name wins over the active one; with neither the path ends in "\Environments\".
    key_.setEnvironmentName("Explicit");
    EXPECT_EQ(pathOf(key_, 0, 4, nullptr, nullptr, nullptr, nullptr, 0, 1),
              cat(kUser, "\\Environments\\Explicit"));
    // An argument wins even over the name set on the key, so the order is argument, key's explicit
    // name, active environment.
    EXPECT_EQ(pathOf(key_, 0, 4, nullptr, nullptr, nullptr, "Given", 0, 1),
              cat(kUser, "\\Environments\\Given"));
    // Has to happen before the next key is constructed, because that is when the active name is
    // read. A missing environment is not replaced by "UNNAMED" as the other names are.
    environment_.setActive(u"");
    PiConfigKey noEnvironment("", "Key", 0, 10, 1);
    EXPECT_EQ(pathOf(noEnvironment, 0, 4, nullptr, nullptr, nullptr, nullptr, 0, 1),
              cat(kUser, "\\Environments\\"));
}

TEST(KeyPathExamples, TheWorkedExamples) {
    // The environment name contains a space, which must pass into the paths unchanged.
    EnvironmentScope environment(u"My Connections");
    PiConfigKey communication("", "Communication", 0, 2, 1);
    EXPECT_EQ(pathOf(communication, 4, 16, nullptr, nullptr, nullptr, nullptr, 0, 2),
              cat(kUser, "\\Communication"));
    EXPECT_EQ(pathOf(communication, 4, 16, nullptr, nullptr, nullptr, nullptr, 0, 0),
              cat(kUser, "\\Volatile\\Communication"));
    EXPECT_EQ(pathOf(communication, 4, 10, nullptr, nullptr, "SYS1", nullptr, 0, 2),
              cat(kUser, "\\Environments\\My Connections\\SYS1\\Communication"));
    EXPECT_EQ(pathOf(communication, 4, 10, nullptr, nullptr, "SYS1", nullptr, 6, 2),
              "Mandates\\Environments\\My Connections\\Mandates\\SYS1\\Communication\\Mandates");
    // Path kind 3 asks for a sub-key this key does not have, so the path ends in "UNNAMED".
    PiConfigKey service("", "Service", 0, 3, 1);
    EXPECT_EQ(pathOf(service, 4, 16, nullptr, nullptr, nullptr, nullptr, 0, 2),
              cat(kUser, "\\Service\\UNNAMED"));
}

TEST_F(KeyPathTest, FullKeyPathsNameTheirRoot) {
    struct Row {
        int32_t scope;
        int32_t location;
        int32_t persistence;
        std::string path;
    };
    // The root's name follows the scope: 0 the current user, 1 and 2 the local machine, others
    // such as 9 HKEY_USERS. Scope 4 becomes the key's 0 before that choice. The location does not
    // change the root, so even the environment tree in the last row gets one.
    const Row rows[] = {
        {0, 0, 1, cat("HKEY_CURRENT_USER\\", kUser, "\\Key")},
        {4, 0, 0, cat("HKEY_CURRENT_USER\\", kUser, "\\Volatile\\Key")},
        {1, 0, 1, cat("HKEY_LOCAL_MACHINE\\", kMachine, "\\Key")},
        {2, 0, 2, cat("HKEY_LOCAL_MACHINE\\", kMachine, "\\Common\\Key")},
        {0, 3, 1, cat("HKEY_CURRENT_USER\\", kPolicy, "Restrictions\\Key")},
        {9, 6, 1, "HKEY_USERS\\Mandates\\Key"},
    };
    for (const Row& row : rows) {
        const PiString full = key_.getFullKeyPath(2, nullptr, nullptr, nullptr, nullptr, row.location,
                                                  row.scope, row.persistence);
        EXPECT_EQ(full, row.path) << row.scope;
        EXPECT_EQ(full.codePage, 0u);
        EXPECT_EQ(key_.getFullKeyPathW(2, nullptr, nullptr, nullptr, nullptr, row.location, row.scope,
                                       row.persistence),
                  full.toWide());
    }
}

// A path is never cut: the bounded form refuses what does not fit in 1,023 units, the exported
// builders give it whole.
TEST_F(KeyPathTest, APathThatDoesNotFitIsRefusedNeverCut) {
    // The root has 42 characters, so this is 43 and the shortest name tested has 1023 - 43 = 980.
    // That path is exactly 1,023 long and fits; with one character more it is refused.
    const size_t root = std::string(kUser).size() + 1;  // the root and the backslash before the key name
    for (size_t extra : {0u, 1u, 500u}) {
        const std::string name(1023 - root + extra, 'n');
        // Fields that are not set leave the choice to the key, so only the path kind and the name
        // need to be given.
        hlx::config::KeyPathArgs<char> args;
        args.pathKind = 2;
        args.keyName = name.c_str();
        const auto narrow = hlx::config::boundedKeyPath<char>(key_, args);
        const std::u16string wideName(name.begin(), name.end());
        hlx::config::KeyPathArgs<char16_t> wideArgs;
        wideArgs.pathKind = 2;
        wideArgs.keyName = wideName.c_str();
        const auto widePath = hlx::config::boundedKeyPath<char16_t>(key_, wideArgs);
        EXPECT_EQ(narrow.has_value(), extra == 0) << extra;
        EXPECT_EQ(widePath.has_value(), extra == 0) << extra;
        if (narrow) {
            EXPECT_EQ(narrow->size(), 1023u);
        }
        if (widePath) {
            EXPECT_EQ(widePath->size(), 1023u);
        }
        // The exported builders must return the same path whole for all three lengths, also where
        // the bounded form gave nothing.
        EXPECT_EQ(pathOf(key_, 0, 2, nullptr, name.c_str(), nullptr, nullptr, 0, 1),
                  cat(kUser, "\\", name.c_str()));
    }
}

// The narrow limit is in bytes, the wide one in 16-bit units: a name of two-byte characters fits the
// wide buffer where its narrow form does not.
TEST_F(KeyPathTest, TheNarrowLimitCountsBytesAndTheWideOneUnits) {
    // 65001 is UTF-8, in which this letter takes two bytes while it stays one 16-bit unit in wide
    // text.
    hlx::test::CodePageScope codePages(65001, 437);
    // Room is 1023 - 42 - 1 = 980 letters. The wide path comes to exactly 1,023 units, while the
    // name alone takes 1,960 bytes in narrow form.
    const size_t room = 1023 - std::string(kUser).size() - 1;
    std::u16string wideName(room, u'\u00e9');
    PiConfigKey key("", "", 0, 2, 1);
    key.setKeyNameW(wideName.c_str());
    EXPECT_EQ(key.getKeyName().size(), 2 * room);
    EXPECT_TRUE(hlx::config::boundedKeyPath<char16_t>(key, {}).has_value());
    EXPECT_FALSE(hlx::config::boundedKeyPath<char>(key, {}).has_value());
}

TEST(PiConfigKeyTest, ConstructionStoresTheSentinelsAsTheDefaults) {
    EnvironmentScope environment;
    struct Row {
        int32_t scope, kind, persistence;
        int32_t storedScope, storedKind, storedPersistence;
    };
    // The first row gives all three sentinels and must store 0, 0 and 1. Storing them as they are
    // would leave a later fallback with nothing real to return.
    const Row rows[] = {
        {4, 16, 2, 0, 0, 1},
        {1, 3, 0, 1, 3, 0},
        {2, 15, 1, 2, 15, 1},
        {7, -1, 5, 7, -1, 5},  // other values are kept as given
    };
    for (const Row& row : rows) {
        PiConfigKey key("s", "k", row.scope, row.kind, row.persistence);
        // Resolving a sentinel returns the stored setting, which makes it the way to look at what
        // the constructor kept.
        EXPECT_EQ(key.resolveScope(4), row.storedScope);
        EXPECT_EQ(key.resolvePathKind(16), row.storedKind);
        EXPECT_EQ(key.resolvePersistence(2), row.storedPersistence);
        EXPECT_EQ(key.getReserved(), 0u);
    }
    PiConfigKey defaults;
    EXPECT_EQ(defaults.resolveScope(4), 0);
    EXPECT_EQ(defaults.resolvePathKind(16), 0);
    EXPECT_EQ(defaults.resolvePersistence(2), 1);
    EXPECT_TRUE(defaults.getSubKeyName().empty());
    // The cast selects the wide constructor. Null names are stored as empty in both forms.
    PiConfigKey nulls(static_cast<const char16_t*>(nullptr), nullptr, 4, 16, 2);
    EXPECT_TRUE(nulls.getKeyName().empty());
    EXPECT_TRUE(nulls.getKeyNameW().empty());
}

TEST(PiConfigKeyTest, SettersIgnoreTheSentinelsAndSetVolatileTakesOnlyOne) {
    EnvironmentScope environment;
    PiConfigKey key("", "Key", 1, 2, 1);
    key.setScope(4);
    key.setPathKind(16);
    key.setPersistence(2);
    EXPECT_EQ(key.resolveScope(4), 1);
    EXPECT_EQ(key.resolvePathKind(16), 2);
    EXPECT_EQ(key.resolvePersistence(2), 1);
    // Resolving a real value hands it back and leaves the stored one alone; the scope is still 1
    // after this.
    EXPECT_EQ(key.resolveScope(2), 2);
    EXPECT_EQ(key.resolvePathKind(5), 5);
    EXPECT_EQ(key.resolvePersistence(0), 0);
    // Volatile is persistence 0, so setVolatile(1) stores 0. Any other argument does not count as
    // true: 2 stores 1, the ordinary section.
    key.setVolatile(1);
    EXPECT_EQ(key.resolvePersistence(2), 0);
    EXPECT_EQ(key.isVolatile(2), 1);
    // The argument is a persistence, not a flag: 1 means ordinary and gives 0, 0 means volatile
    // and gives 1, and 2 asks for the stored one.
    EXPECT_EQ(key.isVolatile(1), 0);
    key.setVolatile(2);
    EXPECT_EQ(key.resolvePersistence(2), 1);
    EXPECT_EQ(key.isVolatile(2), 0);
    EXPECT_EQ(key.isVolatile(0), 1);
    key.setScope(3);
    // Zero is a real value for the path kind and the persistence and must be stored, not taken for
    // "unset".
    key.setPathKind(0);
    key.setPersistence(0);
    EXPECT_EQ(key.resolveScope(4), 3);
    EXPECT_EQ(key.resolvePathKind(16), 0);
    EXPECT_EQ(key.resolvePersistence(2), 0);
}

TEST(PiConfigKeyTest, BothFormsOfANameHoldTheSameText) {
    EnvironmentScope environment;
    // The two code pages read byte E9 differently: it is é in 1252 but Ú in 850. The expected
    // texts therefore also prove that the first one is used.
    hlx::test::CodePageScope codePages(1252, 850);
    PiConfigKey key;
    using Get = PiString (PiConfigKey::*)() const;
    using GetW = PiWString (PiConfigKey::*)() const;
    using Set = void (PiConfigKey::*)(const char*);
    using SetW = void (PiConfigKey::*)(const char16_t*);
    // Pointers to members let all four names run through the same steps, so they cannot drift
    // apart in behaviour.
    struct Row {
        Get get;
        GetW getW;
        Set set;
        SetW setW;
    };
    const Row rows[] = {
        {&PiConfigKey::getSubKeyName, &PiConfigKey::getSubKeyNameW, &PiConfigKey::setSubKeyName,
         &PiConfigKey::setSubKeyNameW},
        {&PiConfigKey::getKeyName, &PiConfigKey::getKeyNameW, &PiConfigKey::setKeyName,
         &PiConfigKey::setKeyNameW},
        {&PiConfigKey::getSystemName, &PiConfigKey::getSystemNameW, &PiConfigKey::setSystemName,
         &PiConfigKey::setSystemNameW},
        {&PiConfigKey::getEnvironmentName, &PiConfigKey::getEnvironmentNameW,
         &PiConfigKey::setEnvironmentName, &PiConfigKey::setEnvironmentNameW},
    };
    // Each setter is followed by reads of the form it did not receive, since a setter has to renew
    // both. Null leaves the name as it was, whereas an empty text clears it.
    for (const Row& row : rows) {
        (key.*row.set)("Caf\xE9");
        EXPECT_EQ((key.*row.getW)(), u"Caf\u00e9");
        EXPECT_EQ((key.*row.get)(), "Caf\xE9");
        EXPECT_EQ((key.*row.get)().codePage, 0u);
        (key.*row.setW)(u"\u00c5sa");
        EXPECT_EQ((key.*row.get)(), "\xC5sa");
        (key.*row.set)(nullptr);  // a null text changes neither form
        (key.*row.setW)(nullptr);
        EXPECT_EQ((key.*row.get)(), "\xC5sa");
        EXPECT_EQ((key.*row.getW)(), u"\u00c5sa");
        (key.*row.set)("");
        EXPECT_TRUE((key.*row.get)().empty());
        EXPECT_TRUE((key.*row.getW)().empty());
    }
    PiConfigKey fromWide(u"\u00e9t\u00e9", u"Key", 0, 3, 1);
    EXPECT_EQ(fromWide.getSubKeyName(), "\xE9t\xE9");
    EXPECT_EQ(fromWide.getKeyName(), "Key");
}

TEST(PiConfigKeyTest, ConstructorsAndTheUserHiveReadTheActiveEnvironmentCopiesDoNot) {
    EnvironmentScope environment(u"First");
    PiConfigKey key("", "Key", 0, 4, 1);
    PiConfigKey wideKey(u"", u"Key", 0, 4, 1);
    PiConfigKey defaults;
    // One question for each of the three constructors, narrow, wide and default.
    ASSERT_EQ(environment.activeAsked().size(), 3u);
    EXPECT_EQ(key.resolveEnvironmentName(nullptr), "First");
    EXPECT_EQ(key.resolveEnvironmentNameW(u""), u"First");
    EXPECT_EQ(key.resolveEnvironmentName("Given"), "Given");

    environment.setActive(u"Second");
    PiConfigKey copy(key);
    PiConfigKey assigned;  // asks once
    assigned = key;
    // Only the default constructor of "assigned" raised the count from 3 to 4. The copy and the
    // assignment take "First" from the source, although "Second" is active by now.
    EXPECT_EQ(environment.activeAsked().size(), 4u);
    EXPECT_EQ(copy.resolveEnvironmentName(nullptr), "First");
    EXPECT_EQ(assigned.resolveEnvironmentNameW(nullptr), u"First");

    // Changing the hive asks again, this time for that user, and replaces the remembered "First".
    // Clearing it below asks once more with an empty name and brings the scope back to 0.
    key.setUserHive("S-1-5-21-9");
    EXPECT_EQ(key.resolveEnvironmentName(nullptr), "Second");
    ASSERT_EQ(environment.activeAsked().size(), 5u);
    EXPECT_EQ(environment.activeAsked().back(), u"S-1-5-21-9");  // read for that user's tree
    EXPECT_EQ(key.getUserHiveW(), u"S-1-5-21-9");
    environment.setActive(u"Third");
    key.clearUserHive();
    EXPECT_EQ(environment.activeAsked().back(), u"");
    EXPECT_EQ(key.resolveEnvironmentName(nullptr), "Third");
    EXPECT_EQ(key.resolveScope(4), 0);
    key.setUserHiveW(u"S-2");
    EXPECT_EQ(environment.activeAsked().back(), u"S-2");
    // From here the key has a name of its own, which comes before the active environment.
    key.setEnvironmentName("Mine");
    EXPECT_EQ(key.resolveEnvironmentName(""), "Mine");
}

TEST(PiConfigKeyTest, CopyAndAssignmentTakeTheResolvedScope) {
    EnvironmentScope environment;
    PiConfigKey source("Sub", "Key", 0, 3, 0);
    // The stored scope is still 0; the hive only makes it resolve to 3.
    source.setUserHive("S-1");
    source.setSystemName("SYS");
    PiConfigKey copy(source);
    // Without its hive the source would return to scope 0, but the copy stored the resolved 3 and
    // keeps it.
    copy.clearUserHive();
    EXPECT_EQ(copy.resolveScope(4), 3);  // a per-user key with a hive copies as scope 3
    EXPECT_EQ(copy.resolvePathKind(16), 3);
    EXPECT_EQ(copy.resolvePersistence(2), 0);
    EXPECT_EQ(copy.getSystemName(), "SYS");

    // Starts out with a different scope, path kind and persistence and with empty names, so a
    // setting the assignment left out would show.
    PiConfigKey assigned("", "", 1, 0, 1);
    assigned = source;
    EXPECT_EQ(assigned.getSubKeyName(), "Sub");
    EXPECT_EQ(assigned.getKeyNameW(), u"Key");
    EXPECT_EQ(assigned.getUserHiveW(), u"S-1");
    EXPECT_EQ(assigned.resolvePersistence(2), 0);
    EXPECT_TRUE(assigned == source);
    assigned.clearUserHive();
    EXPECT_EQ(assigned.resolveScope(4), 3);
    PiConfigKey& self = assigned;
    // Assigning a key to itself must not lose its names on the way.
    assigned = self;
    EXPECT_EQ(assigned.getSubKeyName(), "Sub");
}

TEST(PiConfigKeyTest, EqualityComparesTheWidePathsExactly) {
    EnvironmentScope environment;
    PiConfigKey a("", "Communication", 0, 2, 1);
    PiConfigKey b("ignored", "Communication", 0, 2, 1);  // the sub-key is not in a path of kind 2
    PiConfigKey c("", "COMMUNICATION", 0, 2, 1);
    // This one differs by the "\Volatile" section and the next by the all-users root, so both have
    // other paths despite the same key name.
    PiConfigKey d("", "Communication", 0, 2, 0);
    PiConfigKey e("", "Communication", 1, 2, 1);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_TRUE(a != c);  // letter case counts, although the registry would find the same key
    EXPECT_TRUE(a != d);
    EXPECT_TRUE(a != e);
}

TEST(PiConfigKeyTest, TheDefaultSystemGoesThroughTheResolverInWideText) {
    EnvironmentScope environment;
    hlx::test::CodePageScope codePages(1252, 850);
    PiConfigKey key;
    environment.setDefaultSystem(u"SYST\u00c8ME", 8999);
    // The text goes both ways: it reaches the resolver in wide form and is then overwritten with
    // the resolver's answer in the narrow code page.
    PiString system("old\xE9");
    // The resolver's code is passed on unchanged, and the text it gave is delivered even when that
    // code is not 0.
    EXPECT_EQ(key.getDefaultSystem(system, "Env\xE9"), 8999u);
    EXPECT_EQ(environment.lastSystemIn(), u"old\u00e9");
    EXPECT_EQ(environment.lastEnvironmentIn(), u"Env\u00e9");
    EXPECT_EQ(system, "SYST\xC8ME");
    EXPECT_EQ(key.getDefaultSystem(system, nullptr), 8999u);
    // A null environment reaches the resolver as null and not as an empty name.
    EXPECT_EQ(environment.lastEnvironmentIn(), u"<null>");
    environment.setDefaultSystem(u"W", 0);
    PiWString wideSystem;
    EXPECT_EQ(key.getDefaultSystemW(wideSystem, u"E"), 0u);
    EXPECT_EQ(wideSystem, u"W");
}

TEST(PiFixedStringTest, AppendsWhatFitsAndRefusesTheRestWhole) {
    // The capacity includes the terminator, so 8 leaves room for 7 characters.
    PiFixedString text(8);
    EXPECT_EQ(text.capacity(), 8u);
    EXPECT_EQ(text.length(), 0u);
    EXPECT_STREQ(text.text(), "");
    EXPECT_TRUE(text.append("abc"));
    // Null and empty text count as success and add nothing, so optional parts can be appended
    // without a test beforehand.
    EXPECT_TRUE(text.append(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(text.append(""));
    EXPECT_TRUE(text.append("defg"));  // 7 bytes and the terminator: full
    EXPECT_EQ(text.length(), 7u);
    EXPECT_STREQ(text.text(), "abcdefg");
    // A refused append leaves the earlier text complete. Callers have to look at the result, as
    // the text itself does not show that something is missing.
    EXPECT_FALSE(text.append("h"));
    EXPECT_EQ(text.view(), "abcdefg");
    // Four characters would need five places, so nothing at all is taken, not even the three that
    // would fit.
    PiFixedString small(4);
    EXPECT_FALSE(small.append("abcd"));
    EXPECT_EQ(small.length(), 0u);
    EXPECT_STREQ(small.text(), "");
    // Even with no capacity text() gives a valid empty string, and appending nothing still
    // succeeds.
    PiFixedString none(0);
    EXPECT_FALSE(none.append("a"));
    EXPECT_TRUE(none.append(""));
    EXPECT_STREQ(none.text(), "");
}

}  // namespace
