#include <gtest/gtest.h>

#include "config/environment_scope.h"
#include "entry/library_entry.h"

namespace {

// Every call of the library entry builds the configuration store's default key first, which reads
// the active environment of the current user.
TEST(EntryConfigKeyTest, EveryEntryCallBuildsAKeyThatReadsTheActiveEnvironment) {
    hlx::test::EnvironmentScope environment;
    for (uint32_t reason : {2u, 3u}) {
        const size_t before = environment.activeAsked().size();
        EXPECT_EQ(DllMain(nullptr, reason, nullptr), 1);
        ASSERT_EQ(environment.activeAsked().size(), before + 1) << reason;
        EXPECT_EQ(environment.activeAsked().back(), u"");
    }
}

}  // namespace
