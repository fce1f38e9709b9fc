/*
 * Checks how the user of the stored Windows logon is appended to the names of shared objects, by
 * makeUserPoolName in the caller's buffer and by userObjectName as a result of its own.
 * StoredLogon puts a logon into the configuration for one case, and both functions must follow the
 * change.
 */
#include "service/user_object_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/pi_co_comm_cfg.h"
#include "service/sv_runtime_cfg.h"
#include "support/test_root.h"

namespace {

using UserObjectNameTest = hlx::test::TestRoot;

// Stores `user` as the Windows logon of the configuration (none for null) for the life of the scope.
class StoredLogon {
public:
    explicit StoredLogon(const char* user) : user_(user != nullptr ? user : "") {
        if (user != nullptr) {
            EXPECT_EQ(PiCoCommCfg().setWindowsLogon(user, "secret"), 0u);
        }
    }
    ~StoredLogon() {
        // Removed so that the next case starts with no stored user; an empty user_ means none was
        // stored.
        if (!user_.empty()) PiCoCommCfg().removeSignonInfo(".windows", user_.c_str());
    }

private:
    std::string user_;
};

TEST_F(UserObjectNameTest, TheStoredLogonUserMakesTheNamePerUser) {
    // With a 12-character name these IDs give 59 and 60 characters; both would fit the 64-byte
    // buffer, so its size is not what sets the limit.
    const std::string id46(46, 'u');
    const std::string id47(47, 'v');
    struct Case {
        const char* stored;
        const char* name;
        std::string expected;
    } cases[] = {
        {nullptr, "SvDTracePool", "SvDTracePool"},  // none stored
        {"USER01", "SvDTracePool", "SvDTracePool@USER01"},
        {"USER01", "SvHlxsvdEvent", "SvHlxsvdEvent@USER01"},
        {"USER01", "", "@USER01"},
        {id46.c_str(), "SvHstLogPool", "SvHstLogPool@" + id46},  // the longest ID that fits
        {id47.c_str(), "SvDTracePool", "SvDTracePool"},          // too long: the name stays
    };
    for (const Case& c : cases) {
        StoredLogon logon(c.stored);
        char buffer[64] = {};
        std::strcpy(buffer, c.name);
        EXPECT_EQ(makeUserPoolName(buffer), buffer);
        EXPECT_EQ(std::string(buffer), c.expected) << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(hlx::service::userObjectName(c.name), c.expected);
    }
    EXPECT_EQ(makeUserPoolName(nullptr), nullptr);
}

TEST_F(UserObjectNameTest, TheRuntimeBlockHasItsPerUserName) {
    char buffer[64];
    // The filler shows that poolName starts the text afresh and terminates it itself.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_STREQ(SvRuntimeCfg::poolName(buffer), "SvRuntimeCfg");
    StoredLogon logon("USER01");
    EXPECT_STREQ(SvRuntimeCfg::poolName(buffer), "SvRuntimeCfg@USER01");
}

}  // namespace
