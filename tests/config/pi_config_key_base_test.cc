/*
 * Exercises PiConfigKeyBase through gtest tables: each row pairs constructor, setter or list input
 * with the result expected from it. Most rows run through both the narrow and the wide form, which
 * must agree. Key state is read back through the resolve calls on key(), so a constructor or view
 * setter is judged by the scope, path kind and persistence it leaves behind. The tests that build
 * keys create an EnvironmentScope first; the list splitting test needs none.
 */
#include "config/pi_config_key_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/environment_scope.h"

namespace {

using hlx::test::EnvironmentScope;

TEST(PiConfigKeyBaseTest, ViewNamesStandForTheirScopesExactly) {
    EnvironmentScope environment;
    struct Row {
        const char* view;
        int32_t scope;  // -1: no view; the constructor gives 0 and setRegistryView keeps the scope
    };
    // Near misses sit beside the real names because matching is exact: lower case, a trailing
    // space or a missing last letter all count as no view, just like empty text and null.
    const Row rows[] = {{">>CURUSER", 0},    {">>ALLUSERS", 1}, {">>ALLUSERSWR", 2}, {">>allusers", -1},
                        {">>ALLUSERS ", -1}, {"", -1},          {nullptr, -1},       {">>ALLUSERSW", -1}};
    for (const Row& row : rows) {
        PiConfigKeyBase narrow("", "Install", row.view, 2, false);
        const int32_t constructed = row.scope < 0 ? 0 : row.scope;
        EXPECT_EQ(narrow.key().resolveScope(4), constructed) << (row.view ? row.view : "<null>");
        // Kept in a named variable because the c_str() pointers taken from it below must stay
        // valid. The null row passes nullptr explicitly, so the wide overloads see a real null and
        // not empty text.
        const PiWString wideView = PiString(row.view).toWide();
        PiConfigKeyBase wide(u"", u"Install", row.view ? wideView.c_str() : nullptr, 2, false);
        EXPECT_EQ(wide.key().resolveScope(4), constructed);

        // Starting from scope 1 separates "kept" from "reset to 0": ">>allusers" constructs to
        // scope 0 but leaves 1 here, while ">>CURUSER" moves 1 to 0.
        const int32_t set = row.scope < 0 ? 1 : row.scope;  // from scope 1
        PiConfigKeyBase narrowSet("", "Install", 1, 2, 1);
        narrowSet.setRegistryView(row.view);
        EXPECT_EQ(narrowSet.key().resolveScope(4), set);
        PiConfigKeyBase wideSet("", "Install", 1, 2, 1);
        wideSet.setRegistryViewW(row.view ? wideView.c_str() : nullptr);
        EXPECT_EQ(wideSet.key().resolveScope(4), set);
    }
}

TEST(PiConfigKeyBaseTest, TheViewOfTheEffectiveScope) {
    EnvironmentScope environment;
    struct Row {
        int32_t scope;
        const char* hive;
        const char* view;
    };
    // Only scopes 0 and 1 have views of their own; 2, 3 and the out-of-range 9 all give
    // ">>ALLUSERSWR". A user hive changes the answer for scope 0 from ">>CURUSER" to
    // ">>ALLUSERSWR".
    const Row rows[] = {{0, nullptr, ">>CURUSER"},         {1, nullptr, ">>ALLUSERS"},
                        {2, nullptr, ">>ALLUSERSWR"},      {3, nullptr, ">>ALLUSERSWR"},
                        {0, "S-1-5-21-3", ">>ALLUSERSWR"}, {9, nullptr, ">>ALLUSERSWR"}};
    for (const Row& row : rows) {
        PiConfigKeyBase base("", "Key", row.scope, 2, 1);
        if (row.hive != nullptr) base.key().setUserHive(row.hive);
        const PiString view = base.getRegistryView();
        EXPECT_EQ(view, row.view) << row.scope;
        EXPECT_EQ(view.codePage, 0u);
        EXPECT_EQ(view.bigEndian, 1u);
        EXPECT_EQ(base.getRegistryViewW(), view.toWide());
    }
}

// The constructor forms of the settings classes, with the key each gives.
TEST(PiConfigKeyBaseTest, EachConstructorFormGivesItsKey) {
    EnvironmentScope environment;
    struct Row {
        PiConfigKeyBase base;
        int32_t scope, pathKind, persistence;
    };
    // The type of the last argument matters: as a bool, true gives persistence 0 and false gives
    // 1, whereas the integer 1 gives 1. Replacing true with 1 would therefore flip the result.
    const Row rows[] = {
        {PiConfigKeyBase("", "Communication", ">>CURUSER", 2, false), 0, 2,
         1},  // communications trace settings
        {PiConfigKeyBase("", "Communication", ">>CURUSER", 3, true), 0, 3, 0},  // per-system values, volatile
        {PiConfigKeyBase("", "Service", ">>ALLUSERS", 3, true), 1, 3, 0},       // service usage key
        {PiConfigKeyBase(u"", u"NLS", u">>ALLUSERS", 2, false), 1, 2, 1},       // wide view form
        {PiConfigKeyBase("", "Install", ">>ALLUSERSWR", 16, false), 2, 0, 1},   // 16 gives path kind 0
        {PiConfigKeyBase("", "Install", 1, 2, 1), 1, 2, 1},                     // scope form
        {PiConfigKeyBase("", "", 4, 16, 2), 0, 0, 1},                           // its sentinels
        {PiConfigKeyBase("", "Security", 0, 2, true), 0, 2, 0},                 // scope form, volatile flag
        {PiConfigKeyBase(u"", u"Security", 2, 3, false), 2, 3, 1},
    };
    for (const Row& row : rows) {
        // The arguments 4, 16 and 2 are the sentinels from the table, so each call yields the
        // key's own value, or 0, 0 and 1 where the key holds sentinels too.
        EXPECT_EQ(row.base.key().resolveScope(4), row.scope);
        EXPECT_EQ(row.base.key().resolvePathKind(16), row.pathKind);
        EXPECT_EQ(row.base.key().resolvePersistence(2), row.persistence);
        EXPECT_EQ(row.base.getReserved(), 0u);
    }
    PiConfigKeyBase defaults;
    EXPECT_EQ(defaults.getRegistryView(), ">>CURUSER");
    // Row 2 resolves to 1, 3 and 0, which differs from the sentinel results in all three values.
    PiConfigKeyBase copy(rows[2].base);
    EXPECT_TRUE(copy.key() == rows[2].base.key());
}

TEST(PiConfigKeyBaseTest, SplittingAListText) {
    struct Row {
        const char* text;
        std::vector<std::string> items;
    };
    // Each comma separates two items, so "," gives two empty ones and "a,b," ends with one, yet
    // empty text gives no items at all. Spaces are kept.
    const Row rows[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a,b,", {"a", "b", ""}},
        {",", {"", ""}},
        {"", {}},
        {"abc", {"abc"}},
        {" a , b", {" a ", " b"}},
        {",a", {"", "a"}},
    };
    for (const Row& row : rows) {
        PiString text(row.text);
        // Neither value is left to chance: the items must take over code page 1252 but report
        // bigEndian 1 although the input has 0.
        text.codePage = 1252;
        text.bigEndian = 0;
        // The old entry shows that the output is replaced, not appended to; for empty text the
        // vector must end up empty.
        std::vector<PiString> items{PiString("stale")};
        PiConfigKeyBase::splitList(text, items);
        // Must stop the test on a mismatch, since the loop indexes row.items by the size of items.
        ASSERT_EQ(items.size(), row.items.size()) << row.text;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i], row.items[i]) << row.text;
            EXPECT_EQ(items[i].codePage, 1252u);
            EXPECT_EQ(items[i].bigEndian, 1u);
        }
        std::vector<PiWString> wideItems{PiWString(u"stale")};
        PiConfigKeyBase::splitListW(text.toWide(), wideItems);
        ASSERT_EQ(wideItems.size(), row.items.size()) << row.text;
        for (size_t i = 0; i < wideItems.size(); ++i)
            EXPECT_EQ(wideItems[i], PiString(row.items[i]).toWide());
    }
}

}  // namespace
