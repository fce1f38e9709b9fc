// Security descriptors as access specs: which POSIX bits each trustee's access class becomes.
#include <gtest/gtest.h>

#include "os/access_spec.h"
#include "platform/pi_security_descriptor.h"

namespace {

using hlx::os::AccessSpec;

struct Case {
    const char* what;
    uint32_t kind, inherit, admins, users, everyone, system;
    bool root;
    uint32_t mode;
};

TEST(SecurityDescriptor, TrusteeClassesBecomePermissionBits) {
    const Case cases[] = {
        // The registry's all-users writable keys: full control for authenticated users and the system.
        {"writable key, user", 0, 1, 1, 3, 1, 3, false, 01666},
        {"writable key, root", 0, 1, 1, 3, 1, 3, true, 01666},
        // The product's common directories: full control for authenticated users.
        {"common directory", 1, 1, 1, 3, 1, 1, false, 01777},
        // Administrators full, users read: only root's own objects are writable by their owner.
        {"admin directory, user", 1, 1, 3, 2, 1, 1, false, 0555},
        {"admin directory, root", 1, 1, 3, 2, 1, 1, true, 0755},
        {"admin key, root", 0, 0, 3, 2, 1, 1, true, 0644},
        {"everyone reads a key", 0, 0, 1, 1, 2, 1, false, 0444},
        {"system alone, root", 1, 0, 1, 1, 1, 3, true, 0700},
        {"system alone, user", 1, 0, 1, 1, 1, 3, false, 0000},
        // Entries that grant nothing, or only the change of permissions, give no bits.
        {"grants nothing", 1, 0, 0, 0, 0, 0, true, 0000},
        {"change permissions", 1, 0, 4, 4, 4, 4, true, 0000},
        {"unknown object kind", 2, 0, 3, 3, 3, 3, true, 0000},
    };
    for (const Case& c : cases) {
        AccessSpec spec;
        ASSERT_TRUE(hlx::platform::accessSpecFor(c.kind, c.inherit, c.admins, c.users, c.everyone, c.system, 1234,
                                                 c.root, &spec))
            << c.what;
        EXPECT_EQ(spec.mode, c.mode) << c.what;
        EXPECT_EQ(spec.owner, 1234u) << c.what;
        EXPECT_EQ(spec.inheritable, c.inherit == 1) << c.what;
    }
}

TEST(SecurityDescriptor, EveryClassOneBuildsNothing) {
    AccessSpec spec;
    EXPECT_FALSE(hlx::platform::accessSpecFor(1, 1, 1, 1, 1, 1, 0, true, &spec));
    PiSecurityDescriptor none(1, 1, 1, 1, 1, 1);
    EXPECT_EQ(none.securityAttributes(), nullptr);
    EXPECT_EQ(none.applyToKey(hlx::os::kHkeyCurrentUser), 87u);  // no descriptor to set
}

TEST(SecurityDescriptor, IsBuiltForTheCreatingUser) {
    PiSecurityDescriptor common(1, 1, 1, 3, 1, 1);
    const AccessSpec* spec = common.securityAttributes();
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->owner, hlx::os::effectiveUserId());
    EXPECT_EQ(spec->mode, 01777u);
    EXPECT_TRUE(spec->inheritable);
}

}  // namespace
