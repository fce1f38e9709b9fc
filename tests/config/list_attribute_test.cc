/*
 * Checks how PiConfigKeyBase keeps a list of texts as one comma-separated string value, and how it
 * tests, deletes and removes values and keys. The tests write through base_, then compare the raw
 * text from stored() with the parsed list from items(), so that a fault in writing is not hidden
 * by a matching fault in reading. Values of a wrong type are planted directly in the registry, at
 * the path that base_ works on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/environment_scope.h"
#include "config/pi_config_key_base.h"
#include "config/registry_values.h"
#include "support/test_root.h"

namespace {

using hlx::test::kCurrentUser;

const std::u16string kInstall = u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Install";

class ListAttributeTest : public hlx::test::TestRoot {
protected:
    // The stored text of the value "Items", or "<none>".
    std::string stored() {
        const auto value = hlx::test::getValue(kCurrentUser, kInstall, u"Items");
        if (!value) return "<none>";
        // Type 1 is the Windows string type. Another type is reported by its number, so a planted
        // DWORD shows as "<type 4>".
        if (value->type != 1) return "<type " + std::to_string(value->type) + ">";
        std::string text;
        // The bytes are UTF-16 with the low byte first, and only the low byte is kept, so this
        // serves ASCII texts alone. The bytes 61 00 2C 00 00 00 give "a,", and the zero pair ends
        // the loop.
        for (size_t i = 0; i + 1 < value->bytes.size(); i += 2) {
            if (value->bytes[i] == 0 && value->bytes[i + 1] == 0) break;
            text.push_back(value->bytes[i]);
        }
        return text;
    }
    std::vector<std::string> items() {
        // The list starts with an item in it, so a read that leaves the list alone or appends to
        // it is noticed.
        std::vector<PiString> list{PiString("stale")};
        base_.getAttributeList("Items", list);
        std::vector<PiWString> wide{PiWString(u"stale")};
        base_.getAttributeListW(u"Items", wide);
        EXPECT_EQ(wide.size(), list.size());
        return std::vector<std::string>(list.begin(), list.end());
    }

    hlx::test::EnvironmentScope environment_;
    // Declared after environment_, so it is built once the scope exists and destroyed before the
    // scope ends.
    PiConfigKeyBase base_{"", "Install", ">>CURUSER", 2, false};
};

using Items = std::vector<std::string>;

TEST_F(ListAttributeTest, WritingAndReadingLists) {
    EXPECT_EQ(items(), Items{});  // a missing value is an empty list
    EXPECT_EQ(base_.setAttributeList("Items", {PiString("a"), PiString("b"), PiString("")}), 0u);
    // The trailing comma stands for the empty third item, which the next read has to give back.
    EXPECT_EQ(stored(), "a,b,");
    EXPECT_EQ(items(), (Items{"a", "b", ""}));
    EXPECT_EQ(base_.setAttributeListW(u"Items", {}), 0u);
    EXPECT_EQ(stored(), "");  // an empty list is the empty text, which reads back as an empty list
    EXPECT_EQ(items(), Items{});
}

TEST_F(ListAttributeTest, AddingAnItem) {
    EXPECT_EQ(base_.addToAttributeList("Items", "first"), 0u);
    EXPECT_EQ(stored(), "first");
    EXPECT_EQ(base_.addToAttributeList("Items", "first"), 0u);  // no test for duplicates
    EXPECT_EQ(base_.addToAttributeListW(u"Items", u"second"), 0u);
    EXPECT_EQ(stored(), "first,first,second");
    // Adding to a number fails with 6002 and leaves the number in place.
    hlx::test::putDword(kCurrentUser, kInstall, u"Items", 5);
    EXPECT_EQ(base_.addToAttributeList("Items", "x"), 6002u);
    EXPECT_EQ(stored(), "<type 4>");
}

TEST_F(ListAttributeTest, RemovingAnItem) {
    EXPECT_EQ(base_.removeFromAttributeList("Items", "B"), 0u);
    EXPECT_EQ(stored(), "<none>");  // nothing to remove from, nothing created
    hlx::test::putString(kCurrentUser, kInstall, u"Items", u"a,B,c,B");
    EXPECT_EQ(base_.removeFromAttributeList("Items", "b"), 0u);  // exact comparison: nothing removed
    EXPECT_EQ(stored(), "a,B,c,B");
    // Both items equal to "B" go, not just the first.
    EXPECT_EQ(base_.removeFromAttributeList("Items", "B"), 0u);
    EXPECT_EQ(stored(), "a,c");
    hlx::test::putDword(kCurrentUser, kInstall, u"Items", 5);
    // Removing from a number reports success, where adding to one gives 6002.
    EXPECT_EQ(base_.removeFromAttributeList("Items", "a"), 0u);
    EXPECT_EQ(stored(), "<type 4>");
}

TEST_F(ListAttributeTest, TheListIsReadFromTheConfigurationTreeOnly) {
    hlx::test::putString(kCurrentUser, u"Software\\Policies\\VYR\\Velmora Quenda\\Mandates\\Install",
                         u"Items", u"m");
    // The planted policy item "m" is not read, so the item added next is stored as "x" and not as
    // "m,x".
    EXPECT_EQ(items(), Items{});
    EXPECT_EQ(base_.addToAttributeList("Items", "x"), 0u);
    EXPECT_EQ(stored(), "x");
}

TEST_F(ListAttributeTest, ValueAndKeyTestsDeletionAndRemoval) {
    EXPECT_EQ(base_.attributeExists("Items"), 0);
    hlx::test::putDword(kCurrentUser, kInstall, u"Items", 5);
    EXPECT_EQ(base_.attributeExists("Items"), 1);
    EXPECT_EQ(base_.attributeExistsW(u"Items"), 1);
    EXPECT_EQ(base_.deleteAttribute("Items", 16, 4), 0u);
    EXPECT_EQ(base_.attributeExists("Items"), 0);
    EXPECT_EQ(base_.deleteAttributeW(u"Items", 2, 0), 8999u);

    EXPECT_EQ(base_.volatileKeyExists(), 0);
    // The last argument selects the volatile copy. Writing through this object is what makes the
    // key that base_ then finds too.
    PiConfigKeyBase volatileBase("", "Install", ">>CURUSER", 2, true);
    ASSERT_EQ(volatileBase.key().setAttributeDword("Port", 1), 0u);
    EXPECT_EQ(volatileBase.volatileKeyExists(), 1);
    EXPECT_EQ(base_.volatileKeyExists(), 1);  // the same key's volatile copy

    EXPECT_EQ(base_.removeKeyAndSubKeys(), 0u);
    EXPECT_FALSE(hlx::test::keyExists(kCurrentUser, kInstall));
    EXPECT_EQ(base_.removeKeyAndSubKeys(), 0u);  // also when there is nothing to remove
}

}  // namespace
