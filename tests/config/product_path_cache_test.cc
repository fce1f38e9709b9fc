// The caching decision and the two path caches.
#include "config/product_path_cache.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "os/debug_output.h"
#include "support/environment_variables.h"

namespace {

// Checks that the caching decision is made at the first question and kept until a reset, and that
// the two caches answer only when filled and when caching is on. Decision and caches live outside
// the fixture, so they are cleared before and after a test; within a test, a changed variable
// counts only after a reset. The captured debug lines show how often the decision was made.
class PathCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        hlx::config::resetPathCachesForTest();
        hlx::os::setDebugOutputCapture([this](std::string_view text) { debug_.emplace_back(text); });
    }
    void TearDown() override {
        hlx::os::setDebugOutputCapture({});
        hlx::config::resetPathCachesForTest();
    }
    std::vector<std::string> debug_;
};

TEST_F(PathCacheTest, AnyNonEmptyValueTurnsCachingOff) {
    // What counts is that the value is not empty, not what it says: "no" and "0" also turn caching
    // off, and so does a text of 600 characters.
    struct Case {
        std::optional<std::string> value;
        uint32_t disabled;
    } cases[] = {{std::nullopt, 0}, {"", 0}, {"*ALL", 1}, {"no", 1}, {"0", 1}, {std::string(600, 'x'), 1}};
    for (const Case& c : cases) {
        hlx::test::EnvironmentVariables env;
        if (c.value) {
            env.set("HLX_DISABLE_PATH_CACHING", *c.value);
        } else {
            env.unset("HLX_DISABLE_PATH_CACHING");
        }
        hlx::config::resetPathCachesForTest();
        debug_.clear();
        EXPECT_EQ(pathCachingDisabled(), c.disabled) << c.value.value_or("(unset)");
        EXPECT_EQ(pathCachingDisabled(), c.disabled);
        ASSERT_EQ(debug_.size(), 1u);  // decided once
        EXPECT_EQ(debug_[0], c.disabled != 0 ? "Path caching is OFF" : "Path caching is ON");
    }
}

TEST_F(PathCacheTest, TheDecisionIsSettledOnce) {
    hlx::test::EnvironmentVariables env;
    env.unset("HLX_DISABLE_PATH_CACHING");
    EXPECT_EQ(pathCachingDisabled(), 0u);
    env.set("HLX_DISABLE_PATH_CACHING", "*ALL");
    EXPECT_EQ(pathCachingDisabled(), 0u);
}

TEST_F(PathCacheTest, CachesAnswerOnlyWhenFilledAndOn) {
    hlx::test::EnvironmentVariables env;
    env.unset("HLX_DISABLE_PATH_CACHING");
    char16_t buffer[260] = u"untouched";
    // A miss returns false and leaves the caller's buffer as it was, which the marker text shows.
    EXPECT_FALSE(hlx::config::readCachedCommonPath(buffer));
    EXPECT_EQ(std::u16string(buffer), u"untouched");
    hlx::config::storeCommonPath(u"/common/VYR/Velmora");
    ASSERT_TRUE(hlx::config::readCachedCommonPath(buffer));
    EXPECT_EQ(std::u16string(buffer), u"/common/VYR/Velmora");

    EXPECT_FALSE(hlx::config::readCachedUserPath(1000, buffer));
    // Paths are kept per user number, so the new path for 1000 leaves that of 1001 alone.
    hlx::config::storeUserPath(1000, u"/home/a/VYR/Velmora");
    hlx::config::storeUserPath(1001, u"/home/b/VYR/Velmora");
    hlx::config::storeUserPath(1000, u"/home/a2/VYR/Velmora");  // replaces the earlier copy
    ASSERT_TRUE(hlx::config::readCachedUserPath(1000, buffer));
    EXPECT_EQ(std::u16string(buffer), u"/home/a2/VYR/Velmora");
    ASSERT_TRUE(hlx::config::readCachedUserPath(1001, buffer));
    EXPECT_EQ(std::u16string(buffer), u"/home/b/VYR/Velmora");

    hlx::config::resetPathCachesForTest();
    env.set("HLX_DISABLE_PATH_CACHING", "1");
    // With caching off, paths handed over are not given back by the reads below.
    hlx::config::storeCommonPath(u"/c");
    hlx::config::storeUserPath(1000, u"/u");
    EXPECT_FALSE(hlx::config::readCachedCommonPath(buffer));
    EXPECT_FALSE(hlx::config::readCachedUserPath(1000, buffer));
}

}  // namespace
