#include <gtest/gtest.h>

#include <string>

#include "config/pi_config_key.h"
#include "config/registry_values.h"
#include "support/test_root.h"

namespace {

using hlx::test::kCurrentUser;

const std::u16string kUserTree = u"Software\\VYR\\Velmora Quenda\\CurrentVersion";

using BuiltEnvironmentResolverTest = hlx::test::TestRoot;

// Until environments are verified, a key takes the stored active environment and default system as
// they stand, a mandated value over the configured one.
TEST_F(BuiltEnvironmentResolverTest, KeysTakeTheStoredActiveEnvironmentAndDefaultSystem) {
    EXPECT_EQ(PiConfigKey().resolveEnvironmentName(nullptr), "");
    hlx::test::putString(kCurrentUser, kUserTree, u"Current Environment", u"Work");
    hlx::test::putString(kCurrentUser, kUserTree + u"\\Environments\\Work", u"DefaultSystem", u"SYS1");
    PiConfigKey key("", "Communication", 0, 2, 1);
    EXPECT_EQ(key.resolveEnvironmentName(nullptr), "Work");
    EXPECT_EQ(key.buildKeyPath(4, 4, nullptr, nullptr, nullptr, nullptr, 0, 2),
              "Software\\VYR\\Velmora Quenda\\CurrentVersion\\Environments\\Work");
    PiString system;
    EXPECT_EQ(key.getDefaultSystem(system, nullptr), 0u);
    EXPECT_EQ(system, "SYS1");
    EXPECT_EQ(key.getDefaultSystem(system, "Other"), 0u);
    EXPECT_EQ(system, "");

    hlx::test::putString(kCurrentUser, u"Software\\Policies\\VYR\\Velmora Quenda\\Mandates", u"Current Environment",
                         u"Mandated");
    EXPECT_EQ(PiConfigKey().resolveEnvironmentName(nullptr), "Mandated");
    EXPECT_EQ(key.resolveEnvironmentName(nullptr), "Work");  // an existing key keeps what it read
}

}  // namespace
