#include "service/user_object_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "service/sv_runtime_cfg.h"

namespace {

// The Windows-logon user ID that the configuration holds for the current case (null: none stored).
const char* gStored = nullptr;

bool storedUser(std::string* id) {
    if (gStored == nullptr) return false;
    *id = gStored;
    return true;
}

class UserObjectNameTest : public ::testing::Test {
protected:
    void SetUp() override { hlx::service::setLogonUserSource(&storedUser); }
    void TearDown() override {
        hlx::service::setLogonUserSource(nullptr);
        gStored = nullptr;
    }
};

TEST_F(UserObjectNameTest, TheStoredLogonUserMakesTheNamePerUser) {
    const std::string id46(46, 'u');
    const std::string id47(47, 'u');
    struct Case {
        const char* stored;
        const char* name;
        std::string expected;
    } cases[] = {
        {"USER01", "SvDTracePool", "SvDTracePool@USER01"},
        {"USER01", "SvHlxsvdEvent", "SvHlxsvdEvent@USER01"},
        {id46.c_str(), "SvHstLogPool", "SvHstLogPool@" + id46},  // the longest ID that fits
        {id47.c_str(), "SvDTracePool", "SvDTracePool"},          // too long: the name stays
        {"", "SvDTracePool", "SvDTracePool"},                    // empty
        {nullptr, "SvDTracePool", "SvDTracePool"},               // none stored
        {"USER01", "", "@USER01"},
    };
    for (const Case& c : cases) {
        gStored = c.stored;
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
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_STREQ(SvRuntimeCfg::poolName(buffer), "SvRuntimeCfg");
    gStored = "USER01";
    EXPECT_STREQ(SvRuntimeCfg::poolName(buffer), "SvRuntimeCfg@USER01");
}

}  // namespace
