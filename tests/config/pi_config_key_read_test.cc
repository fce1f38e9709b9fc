/*
 * Checks how PiConfigKey reads values that are stored in six trees, four below the current user's
 * root and two below the environment policy root. A test stores values where placeOf() points,
 * builds a key whose path leads to the same place, then compares the value read, its origin and
 * the return code. Origins are 0 configured, 1 suggested, 2 mandated, 3 restricted and 4 the
 * caller's default. Results are preset to odd values such as 99, so an untouched result differs
 * from a written one. The environment scope must exist before a key does, because constructing a
 * key reads the active environment.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/environment_scope.h"
#include "config/pi_config_key.h"
#include "config/registry_values.h"
#include "support/test_root.h"

namespace {

using hlx::test::kCurrentUser;
using hlx::test::kEnvironmentPolicies;

// This path has no backslash at its end while kPolicies has one: placeOf() adds the separator
// after the first and relies on the second bringing its own.
const std::u16string kUserTree = u"Software\\VYR\\Velmora Quenda\\CurrentVersion";
const std::u16string kPolicies = u"Software\\Policies\\VYR\\Velmora Quenda\\";

// The trees a value can be read from, with where each keeps the key "Communication" (path kind 2).
enum Tree : unsigned {
    // The members are single bits, so a row can join several trees in one mask: kMandates |
    // kEnvMandates is 18.
    kConfigured = 1,
    kMandates = 2,
    kSuggestions = 4,
    kRestrictions = 8,
    kEnvMandates = 16,
    kEnvSuggestions = 32
};
// The order here fixes the stored numbers, because numberOf() counts positions and not bit values:
// kEnvMandates is 16 but stands fifth, so it holds 50. Moving an entry changes what its tree
// stores.
constexpr Tree kTrees[] = {kConfigured,   kMandates,    kSuggestions,
                           kRestrictions, kEnvMandates, kEnvSuggestions};

struct Place {
    hlx::os::HKEY root;
    std::u16string path;
};

// Must agree with the paths PiConfigKey builds for path kind 2, or the reads look elsewhere and
// find nothing. A value that names no tree ends in the default branch, as kEnvSuggestions does, so
// callers have to sort out 0 beforehand.
Place placeOf(Tree tree, const std::u16string& below = u"Communication") {
    switch (tree) {
        case kConfigured:
            return {kCurrentUser, kUserTree + u"\\" + below};
        case kMandates:
            return {kCurrentUser, kPolicies + u"Mandates\\" + below};
        case kSuggestions:
            return {kCurrentUser, kPolicies + u"Suggestions\\" + below};
        case kRestrictions:
            return {kCurrentUser, kPolicies + u"Restrictions\\" + below};
        case kEnvMandates:
            return {kEnvironmentPolicies, u"Mandates\\" + below};
        default:
            return {kEnvironmentPolicies, u"Suggestions\\" + below};
    }
}

// Each tree holds its own number and text: 10, 20, ... and "t10", "t20", ...
uint32_t numberOf(Tree tree) {
    for (size_t i = 0; i < std::size(kTrees); ++i) {
        if (kTrees[i] == tree) return 10 * static_cast<uint32_t>(i + 1);
    }
    // Real trees start at 10, so 0 cannot be mistaken for a stored number.
    return 0;
}

std::string textOf(uint32_t number) {
    return "t" + std::to_string(number);
}

class ConfigReadTest : public hlx::test::TestRoot {
protected:
    // Puts the values "Port" and "Name" of the key `below` into the trees.
    void putEverywhere(unsigned trees, const std::u16string& below) {
        // Goes through the list of trees and not the bits of the mask, so a bit that belongs to no
        // tree is ignored. With trees 18 it stores 20 and "t20" in kMandates, and 50 and "t50" in
        // kEnvMandates.
        for (Tree tree : kTrees) {
            if ((trees & tree) == 0) continue;
            const Place place = placeOf(tree, below);
            hlx::test::putDword(place.root, place.path, u"Port", numberOf(tree));
            const std::string text = textOf(numberOf(tree));
            // The text is plain ASCII, so widening it character by character gives the right
            // 16-bit text.
            hlx::test::putString(place.root, place.path, u"Name", std::u16string(text.begin(), text.end()));
        }
    }

    // As a fixture member it is set up before the test body constructs any key. The name "Env"
    // returns in the system-level paths that a later test writes by hand.
    hlx::test::EnvironmentScope environment_{u"Env"};
};

// Numbers and texts have columns of their own because restrictions serve only the 32-bit reads.
// With all trees filled and lookup 0xF0000000 the number is 40 with origin 3, but the text is
// "t50" with origin 2.
struct LookupRow {
    unsigned trees;  // the trees that hold the value
    // The top bits admit trees: 0x80000000 configured, 0x40000000 suggested, 0x20000000 mandated,
    // 0x10000000 restricted. Two lower bits narrow the policies: 0x00800000 leaves out the
    // environment trees and 0x00400000 the registry ones.
    uint32_t lookup;
    uint32_t dwordFrom;   // the tree the 32-bit read takes it from (0: the default)
    uint32_t stringFrom;  // the tree the string read takes it from (the restriction bit does not count)
    uint32_t dwordOrigin;
    uint32_t stringOrigin;
};

// The lookup precedence with each origin: restricted (32-bit reads only), mandated (environment level
// before the registry policy), configured, suggested (environment level before the registry policy),
// default.
TEST_F(ConfigReadTest, TheLookupWordChoosesTheTreesAndTheFirstThatHoldsTheValueWins) {
    const unsigned all =
        kConfigured | kMandates | kSuggestions | kRestrictions | kEnvMandates | kEnvSuggestions;
    // Where two trees hold the value, the row shows which one wins. For mandates in both places,
    // 0x20000000 gives the environment level (50), 0x20800000 gives the registry (20), and
    // 0x20C00000 shuts out both and gives the default. A word without top bits finds nothing even
    // when all trees are filled.
    const LookupRow rows[] = {
        {all, 0x00000000, 0, 0, 4, 4},
        {0, 0x80000000, 0, 0, 4, 4},
        {kConfigured | kMandates, 0xE0000000, kMandates, kMandates, 2, 2},
        {kConfigured | kMandates, 0x80000000, kConfigured, kConfigured, 0, 0},
        {kMandates | kEnvMandates, 0x20000000, kEnvMandates, kEnvMandates, 2, 2},
        {kMandates | kEnvMandates, 0x20800000, kMandates, kMandates, 2, 2},
        {kMandates | kEnvMandates, 0x20C00000, 0, 0, 4, 4},
        {kMandates | kEnvMandates, 0x20400000, kEnvMandates, kEnvMandates, 2, 2},
        {kMandates, 0x20400000, 0, 0, 4, 4},
        {kSuggestions | kEnvSuggestions, 0x40000000, kEnvSuggestions, kEnvSuggestions, 1, 1},
        {kSuggestions | kEnvSuggestions, 0x40800000, kSuggestions, kSuggestions, 1, 1},
        {kSuggestions | kConfigured, 0xE0000000, kConfigured, kConfigured, 0, 0},
        {kSuggestions, 0xE0000000, kSuggestions, kSuggestions, 1, 1},
        {kRestrictions | kMandates, 0x30000000, kRestrictions, kMandates, 3, 2},
        {kRestrictions, 0xE0000000, 0, 0, 4, 4},
        {all, 0xF0000000, kRestrictions, kEnvMandates, 3, 2},
        {all, 0x10000000, kRestrictions, 0, 3, 4},
    };
    int rowNumber = 0;
    for (const LookupRow& row : rows) {
        // Each row has a key of its own.
        const std::string name = "Row" + std::to_string(rowNumber++);
        // Values stored for earlier rows stay in the trees, so sharing one key would let an old
        // value answer a row that expects the default.
        putEverywhere(row.trees, std::u16string(name.begin(), name.end()));
        // Scope 0, path kind 2 and persistence 1 make the path the tree's root followed by the key
        // name, which is what placeOf() builds.
        const PiConfigKey key("", name.c_str(), 0, 2, 1);
        // The defaults 7 and "dflt" differ from everything the trees hold, so falling back cannot
        // pass for a find.
        const uint32_t number = row.dwordFrom != 0 ? numberOf(static_cast<Tree>(row.dwordFrom)) : 7;
        const std::string text =
            row.stringFrom != 0 ? textOf(numberOf(static_cast<Tree>(row.stringFrom))) : "dflt";
        SCOPED_TRACE(testing::Message() << "trees " << row.trees << " lookup " << std::hex << row.lookup);

        PiConfigOrigin origin = 99;
        // The 16, 4 and 2 stand for path kind, scope and persistence and mean "as the key has it";
        // the null names likewise leave the key's own in force.
        EXPECT_EQ(key.getAttributeDwordEx(&origin, "Port", 7, row.lookup, 16, nullptr, nullptr, nullptr,
                                          nullptr, 4, 2),
                  number);
        EXPECT_EQ(origin, row.dwordOrigin);
        // The short forms take the same lookup word and must agree with the long one, though they
        // report no origin.
        EXPECT_EQ(key.getAttributeDword("Port", 7, row.lookup), number);
        EXPECT_EQ(key.getAttributeDwordW(u"Port", 7, row.lookup), number);
        // Set back before the next read, or the origin left by the previous one could satisfy the
        // check.
        origin = 99;
        EXPECT_EQ(key.getAttributeEx(&origin, "Name", "dflt", row.lookup, 16, nullptr, nullptr, nullptr,
                                     nullptr, 4, 2),
                  text);
        EXPECT_EQ(origin, row.stringOrigin);
        origin = 99;
        EXPECT_EQ(key.getAttributeExW(&origin, u"Name", u"dflt", row.lookup, 16, nullptr, nullptr, nullptr,
                                      nullptr, 4, 2),
                  PiString(text).toWide());
        EXPECT_EQ(origin, row.stringOrigin);
        EXPECT_EQ(key.getAttribute("Name", "dflt", row.lookup), text);
    }
}

TEST_F(ConfigReadTest, AValueOfAnotherTypeIsNotFoundThereAndTheLookupGoesOn) {
    const Place configured = placeOf(kConfigured);
    const Place suggested = placeOf(kSuggestions);
    // The text looks like a number, yet a 32-bit read must not convert it: the result is the
    // default 5 with origin 4, not 8471.
    hlx::test::putString(configured.root, configured.path, u"Port", u"8471");
    const PiConfigKey key("", "Communication", 0, 2, 1);
    PiConfigOrigin origin = 99;
    EXPECT_EQ(
        key.getAttributeDwordEx(&origin, "Port", 5, 0x80000000, 16, nullptr, nullptr, nullptr, nullptr, 4, 2),
        5u);
    EXPECT_EQ(origin, 4u);
    // With 0xC0000000 the configured tree is asked first and still holds the text, so the read
    // passes over it and takes 9 from the suggestions, with origin 1.
    hlx::test::putDword(suggested.root, suggested.path, u"Port", 9);
    EXPECT_EQ(
        key.getAttributeDwordEx(&origin, "Port", 5, 0xC0000000, 16, nullptr, nullptr, nullptr, nullptr, 4, 2),
        9u);
    EXPECT_EQ(origin, 1u);
    // A null default text reads as empty.
    EXPECT_EQ(key.getAttribute("Missing", nullptr, 0xE0000000), "");
    EXPECT_EQ(key.getAttributeW(u"Missing", nullptr, 0xE0000000), u"");
}

TEST_F(ConfigReadTest, BinaryReadsFitTheCallersBufferOrReport111) {
    // Nothing is stored under "Block" yet, so the first reads have only the 8-byte default to
    // deliver.
    const PiConfigKey key("", "Communication", 0, 2, 1);
    const unsigned char fallback[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char small[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // The size goes both ways: the buffer's room on entry, the length of the data on return. Here
    // 4 goes in and 8 comes out with code 111, telling the caller how much room to provide.
    uint32_t size = sizeof small;
    PiConfigOrigin origin = 99;
    EXPECT_EQ(key.getAttributeBinaryEx(&origin, "Block", small, &size, fallback, 8, 0xE0000000, 16, nullptr,
                                       nullptr, nullptr, nullptr, 4, 2),
              111u);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(origin, 99u);  // untouched with 111
    EXPECT_EQ(small[0], 0xEE);
    unsigned char large[16] = {};
    // The refused call left 8 in the size, so the real room of 16 has to be put back before the
    // buffer is used again.
    size = sizeof large;
    EXPECT_EQ(key.getAttributeBinaryEx(&origin, "Block", large, &size, fallback, 8, 0xE0000000, 16, nullptr,
                                       nullptr, nullptr, nullptr, 4, 2),
              0u);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(origin, 4u);
    EXPECT_EQ(std::memcmp(large, fallback, 8), 0);
    // A null buffer or a null size is turned down with 87, even though a default is at hand.
    EXPECT_EQ(key.getAttributeBinary("Block", nullptr, &size, fallback, 8, 0xE0000000), 87u);
    EXPECT_EQ(key.getAttributeBinary("Block", large, nullptr, fallback, 8, 0xE0000000), 87u);

    // A stored value: its length; one larger than the buffer is not read into it (the next tree is).
    const Place configured = placeOf(kConfigured);
    const Place mandated = placeOf(kMandates);
    hlx::test::putValue(configured.root, configured.path, u"Block", 3, std::string("\x01\x02\x03", 3));
    size = sizeof large;
    EXPECT_EQ(key.getAttributeBinaryW(u"Block", large, &size, fallback, 8, 0x80000000), 0u);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(large[2], 3);
    // These 20 bytes exceed the 16-byte buffer. The mandated tree would normally win, but its
    // value is passed over and the 3 configured bytes are returned with origin 0, so an oversized
    // stored value does not lead to 111 here.
    hlx::test::putValue(mandated.root, mandated.path, u"Block", 3, std::string(20, 'x'));
    size = sizeof large;
    EXPECT_EQ(key.getAttributeBinaryEx(&origin, "Block", large, &size, fallback, 8, 0xE0000000, 16, nullptr,
                                       nullptr, nullptr, nullptr, 4, 2),
              0u);
    EXPECT_EQ(origin, 0u);
    EXPECT_EQ(size, 3u);
}

TEST_F(ConfigReadTest, ValueTypeAndTheMandatedTest) {
    const Place configured = placeOf(kConfigured);
    hlx::test::putDword(configured.root, configured.path, u"Port", 1);
    const PiConfigKey key("", "Communication", 0, 2, 1);
    uint32_t type = 0;
    EXPECT_EQ(key.getAttributeType("Port", &type), 0u);
    EXPECT_EQ(type, 4u);
    // A failed query has to leave the caller's variable alone, which the preset 77 shows.
    type = 77;
    EXPECT_EQ(key.getAttributeTypeW(u"Missing", &type), 2u);
    EXPECT_EQ(type, 77u);
    // "Port" exists, but only in the configured tree, and that does not make it mandated.
    EXPECT_EQ(key.attributeIsMandated("Port", 16, nullptr, nullptr, nullptr, nullptr, 4), 0);

    for (Tree tree : {kMandates, kEnvMandates}) {
        // Each tree gets a value name of its own, so the second round cannot succeed on what the
        // first one stored.
        const char* name = tree == kMandates ? "InMandates" : "InEnvMandates";
        const std::u16string wideName = PiString(name).toWide();
        const Place place = placeOf(tree);
        hlx::test::putString(place.root, place.path, wideName, u"any type");
        EXPECT_EQ(key.attributeIsMandated(name, 16, nullptr, nullptr, nullptr, nullptr, 4), 1) << tree;
        // Path kind 2 and scope 0 are given outright here; they equal what 16 and 4 resolve to for
        // this key, so the answer must be the same.
        EXPECT_EQ(key.attributeIsMandatedW(wideName.c_str(), 2, nullptr, nullptr, nullptr, nullptr, 0), 1)
            << tree;
        // Location 2 is the registry mandates and 6 the environment ones. Asking at location 0,
        // the configured tree, must fail with 2, since a type query looks only at the location it
        // is given.
        const int32_t location = tree == kMandates ? 2 : 6;
        EXPECT_EQ(key.getAttributeTypeEx(name, &type, nullptr, nullptr, nullptr, nullptr, 16, location, 4),
                  0u);
        EXPECT_EQ(type, 1u);
        EXPECT_EQ(key.getAttributeTypeEx(name, &type, nullptr, nullptr, nullptr, nullptr, 16, 0, 4), 2u);
    }
    EXPECT_EQ(key.attributeIsMandated("Other", 16, nullptr, nullptr, nullptr, nullptr, 4), 0);
}

// System over key: system mandated, key mandated, system configured, key configured, system
// suggested, key suggested, default.
TEST_F(ConfigReadTest, TheSystemLevelOverTheKeyLevel) {
    struct Row {
        const char* name;
        Tree systemTree;  // 0: no system-level value
        Tree keyTree;
        uint32_t expected;  // 1 system level, 2 key level, 0 default
        // Comes back as 0 when the winning value is a mandated one, at either level, and as 1
        // otherwise, including when nothing is found.
        int32_t mayChange;
    };
    const Row rows[] = {
        {"system configured, key mandated", kConfigured, kMandates, 2, 0},
        {"system suggested, key configured", kSuggestions, kConfigured, 2, 1},
        {"system mandated, key mandated", kEnvMandates, kMandates, 1, 0},
        {"system configured, key configured", kConfigured, kConfigured, 1, 1},
        {"system suggested, key suggested", kSuggestions, kSuggestions, 1, 1},
        {"key suggested", Tree(0), kSuggestions, 2, 1},
        {"nothing", Tree(0), Tree(0), 0, 1},
    };
    int rowNumber = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has a key of its own.
        const std::string keyName = "Comm" + std::to_string(rowNumber++);
        const std::u16string wideKey(keyName.begin(), keyName.end());
        if (row.systemTree != 0) {
            // The system level lies below the environment and system names. In the environment
            // policy tree the tag "Mandates" is repeated after the environment and after the key,
            // so for row 2 placeOf() yields
            // Mandates\Environments\Env\Mandates\SYS1\Comm2\Mandates.
            const std::u16string below =
                row.systemTree == kEnvMandates
                    ? u"Environments\\Env\\Mandates\\SYS1\\" + wideKey + u"\\Mandates"
                    : u"Environments\\Env\\SYS1\\" + wideKey;
            const Place place = placeOf(row.systemTree, below);
            hlx::test::putDword(place.root, place.path, u"Timeout", 100);
            hlx::test::putString(place.root, place.path, u"Host", u"system");
        }
        // Tree 0 has to be skipped, because placeOf() would turn it into the environment
        // suggestions.
        if (row.keyTree != 0) {
            const Place place = placeOf(row.keyTree, wideKey);
            hlx::test::putDword(place.root, place.path, u"Timeout", 200);
            hlx::test::putString(place.root, place.path, u"Host", u"key");
        }
        const PiConfigKey key;
        int32_t mayChange = 5;
        // The null environment falls back on the active one, "Env", while the wide call below
        // names it and gives scope 0 and persistence 1 outright. Both must reach the same values.
        EXPECT_EQ(key.getSystemAttributeDword(&mayChange, "Timeout", 3, 0, 0, nullptr, keyName.c_str(),
                                              "SYS1", nullptr, 4, 2),
                  row.expected == 1   ? 100u
                  : row.expected == 2 ? 200u
                                      : 3u);
        EXPECT_EQ(mayChange, row.mayChange);
        mayChange = 5;
        EXPECT_EQ(key.getSystemAttributeW(&mayChange, u"Host", u"none", 0, 0, nullptr, wideKey.c_str(),
                                          u"SYS1", u"Env", 0, 1),
                  row.expected == 1   ? u"system"
                  : row.expected == 2 ? u"key"
                                      : u"none");
        EXPECT_EQ(mayChange, row.mayChange);
    }
}

// A path that does not fit is a missing value, never a cut path that names another key.
TEST_F(ConfigReadTest, APathTooLongToBuildIsAMissingValue) {
    // 1100 characters exceed the 1,023 units a bounded path may have, whatever root comes before
    // them.
    const std::string longName(1100, 'k');
    // What a cut path would name: the value stored at the root of the tree.
    hlx::test::putDword(kCurrentUser, kUserTree, u"Port", 1);
    const PiConfigKey key("", longName.c_str(), 0, 2, 1);
    PiConfigOrigin origin = 99;
    // A result of 1 would mean that the value at the tree's root was read; 7 with origin 4 shows
    // that the lookup went on to the default.
    EXPECT_EQ(
        key.getAttributeDwordEx(&origin, "Port", 7, 0xE0000000, 16, nullptr, nullptr, nullptr, nullptr, 4, 2),
        7u);
    EXPECT_EQ(origin, 4u);
    uint32_t type = 0;
    EXPECT_EQ(key.getAttributeType("Port", &type), 2u);
}

// Policies of another user's tree lie below that user's hive.
TEST_F(ConfigReadTest, AnotherUsersTreeReadsThePoliciesBelowItsHive) {
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    const Place mandated = placeOf(kMandates);
    // Stored through the current user's root but read through the hive named after the same
    // account, so 42 comes back only if both ways lead to one tree.
    hlx::test::putDword(mandated.root, mandated.path, u"Port", 42);
    PiConfigKey key("", "Communication", 0, 2, 1);
    key.setUserHive(user->pw_name);
    PiConfigOrigin origin = 99;
    EXPECT_EQ(
        key.getAttributeDwordEx(&origin, "Port", 7, 0xE0000000, 16, nullptr, nullptr, nullptr, nullptr, 4, 2),
        42u);
    EXPECT_EQ(origin, 2u);
}

TEST(ConfigRestrictionTest, CheckRestrictionReadsNothingAndAllows) {
    hlx::test::EnvironmentScope environment;
    const PiConfigKey key;
    for (uint32_t word : {0u, 1u, 0xFFFFFFFFu}) {
        // Cleared before each call, so the 1 must have been written by that call. A null flag
        // pointer is accepted too and gives 0.
        int32_t flag = 0;
        EXPECT_EQ(key.checkRestriction(&flag, word, word, word, word, word), 0u);
        EXPECT_EQ(flag, 1);
        flag = 0;
        EXPECT_EQ(key.checkRestrictionW(&flag, word, 0, 0, 0, word), 0u);
        EXPECT_EQ(flag, 1);
    }
    EXPECT_EQ(key.checkRestriction(nullptr, 0, 0, 0, 0, 0), 0u);
}

}  // namespace
