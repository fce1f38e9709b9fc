// The registry root of each configuration scope.
#include <gtest/gtest.h>

#include "platform/registry_hive.h"

namespace {

TEST(RegistryHive, EachScopeHasItsRootAndUnknownScopesTheCurrentUser) {
    struct Case {
        uint32_t scope;
        hlx::os::HKEY root;
    };
    // Scopes 1 and 2 share one root, and the sampled values above 3, up to the largest uint32_t,
    // fall back to the root of scope 0.
    const Case cases[] = {
        {0, 0x80000001u}, {1, 0x80000002u}, {2, 0x80000002u}, {3, 0x80000003u},
        {4, 0x80000001u}, {7, 0x80000001u}, {0xFFFFFFFFu, 0x80000001u},
    };
    for (const Case& c : cases) EXPECT_EQ(hiveFromIndex(c.scope), c.root) << c.scope;
}

}  // namespace
