// Start-up items: parking and restoring each item's value with its type and data, and every case in
// which nothing moves.
#include "admin/startup_items.h"

#include <gtest/gtest.h>

#include <string>

#include "config/registry_values.h"
#include "os/registry.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;
using hlx::test::getValue;
using hlx::test::putKey;
using hlx::test::putValue;

// Moves start-up entries between an active and a parked place in the registry and checks that type
// and bytes survive the round trip. A second argument of 0 restores an item, while 1 and 7 both
// ask for parking. Items 103 and 108 park in the Install key under their own name, and item 104
// stays in its key under another name. The fixture creates the keys first, because a move does not
// create a missing target.
const std::u16string kRun = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::u16string kRunOnce = u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const std::u16string kInstall = u"Software\\VYR\\Velmora\\CurrentVersion\\Install";
const std::u16string kWizard =
    u"Software\\VYR\\Velmora\\CurrentVersion\\Selectively_Installable_Components\\Velmora Quenda Base "
    u"Support\\WelcomeWizard";

class StartupItems : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        for (const auto& key : {kRun, kRunOnce, kInstall, kWizard}) putKey(kHkeyLocalMachine, key);
    }
};

TEST_F(StartupItems, ParkAndRestoreKeepTypeAndData) {
    struct Case {
        uint32_t id;
        std::u16string activeKey;
        std::u16string activeName;
        std::u16string parkedKey;
        std::u16string parkedName;
        uint32_t type;
        std::string data;
    };
    // The DWORD of item 104 is built with an explicit length of 4; without it the string would
    // stop at the first zero byte and hold one byte.
    const Case cases[] = {
        {103, kRun, u"Velmora Check Version", kInstall, u"Velmora Check Version", reg::kSz,
         hlx::test::wideBytes(u"/opt/velmora/bin/check")},
        {104, kWizard, u"Display", kWizard, u"BackupDisplay", reg::kDword, std::string("\x01\x00\x00\x00", 4)},
        {108, kRunOnce, u"VQN Migration", kInstall, u"VQN Migration", reg::kExpandSz, hlx::test::wideBytes(u"%X%")},
    };
    for (const Case& c : cases) {
        putValue(kHkeyLocalMachine, c.activeKey, c.activeName, c.type, c.data);
        ASSERT_EQ(hlxAD_MoveStartupItem(c.id, 1), 0u) << c.id;
        // A move takes the value away from its old place, so an item is not found at both ends.
        EXPECT_FALSE(getValue(kHkeyLocalMachine, c.activeKey, c.activeName).has_value());
        auto parked = getValue(kHkeyLocalMachine, c.parkedKey, c.parkedName);
        ASSERT_TRUE(parked.has_value());
        EXPECT_EQ(parked->type, c.type);
        EXPECT_EQ(parked->bytes, c.data);
        // Switched off twice: nothing active to move.
        EXPECT_EQ(hlxAD_MoveStartupItem(c.id, 7), kStartupItemNotMoved);
        // This also shows that the refused second parking left the parked copy intact.
        ASSERT_EQ(hlxAD_MoveStartupItem(c.id, 0), 0u);
        auto active = getValue(kHkeyLocalMachine, c.activeKey, c.activeName);
        ASSERT_TRUE(active.has_value());
        EXPECT_EQ(active->type, c.type);
        EXPECT_EQ(active->bytes, c.data);
        EXPECT_FALSE(getValue(kHkeyLocalMachine, c.parkedKey, c.parkedName).has_value());
    }
}

TEST_F(StartupItems, NothingMovesWhenAKeyIsMissingOrTheValueTooLong) {
    EXPECT_EQ(hlxAD_MoveStartupItem(999, 1), 8580u);
    EXPECT_EQ(hlxAD_MoveStartupItem(105, 1), 8580u);

    // 2049 bytes move; 2050 do not.
    putValue(kHkeyLocalMachine, kRun, u"Velmora Check Version", reg::kBinary, std::string(2049, 'a'));
    EXPECT_EQ(hlxAD_MoveStartupItem(103, 1), 0u);
    EXPECT_EQ(getValue(kHkeyLocalMachine, kInstall, u"Velmora Check Version")->bytes.size(), 2049u);
    // The first move took the active value away, so a new one is stored, while the 2049 bytes
    // parked before remain in the Install key.
    putValue(kHkeyLocalMachine, kRun, u"Velmora Check Version", reg::kBinary, std::string(2050, 'b'));
    EXPECT_EQ(hlxAD_MoveStartupItem(103, 1), kStartupItemNotMoved);
    EXPECT_EQ(getValue(kHkeyLocalMachine, kRun, u"Velmora Check Version")->bytes.size(), 2050u);
    // A refused move changes neither end: the 2050 bytes stay active and the older parked copy is
    // not overwritten.
    EXPECT_EQ(getValue(kHkeyLocalMachine, kInstall, u"Velmora Check Version")->bytes, std::string(2049, 'a'));

    // The target key is never created.
    regDeleteKeyW(kHkeyLocalMachine, kRunOnce.c_str());
    putValue(kHkeyLocalMachine, kInstall, u"VQN Migration", reg::kSz, hlx::test::wideBytes(u"m"));
    // A restore, so Install is the source and the deleted RunOnce key the target.
    EXPECT_EQ(hlxAD_MoveStartupItem(108, 0), kStartupItemNotMoved);
    EXPECT_FALSE(hlx::test::keyExists(kHkeyLocalMachine, kRunOnce));
    // The source value survives the failure; taking it away before the target is known to exist
    // would lose the item.
    EXPECT_TRUE(getValue(kHkeyLocalMachine, kInstall, u"VQN Migration").has_value());
}

}  // namespace
