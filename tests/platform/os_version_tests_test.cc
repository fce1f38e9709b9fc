// The version and elevation tests: caching, the failure path, and which token counts as elevated.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "os/debug_output.h"
#include "os/os_version.h"
#include "platform/os_version_tests.h"

namespace {

// The version cache, the probes and the debug capture outlive a test, so they are reset on both
// sides of it.
class OsVersionTest : public ::testing::Test {
protected:
    void SetUp() override {
        hlx::platform::resetOsVersionCache();
        hlx::os::setDebugOutputCapture([this](std::string_view text) { debug_.emplace_back(text); });
    }
    void TearDown() override {
        // Empty functions take the probes out again. The capture and the version probe hold a
        // pointer to this fixture and must not stay behind when it is destroyed.
        hlx::os::setVersionProbe({});
        hlx::os::setElevationProbe({});
        hlx::os::setDebugOutputCapture({});
        hlx::platform::resetOsVersionCache();
    }
    // Replaces the probe but leaves the cache alone, which lets a test tell a cached answer from a
    // new reading.
    void reportVersion(uint32_t major, bool readable = true) {
        hlx::os::setVersionProbe([this, major, readable](hlx::os::OsVersion* v) {
            ++versionReads_;
            v->major = major;
            return readable;
        });
    }
    void reportElevation(uint32_t type, bool readable = true) {
        hlx::os::setElevationProbe([type, readable](uint32_t* t) {
            *t = type;
            return readable;
        });
    }

    std::vector<std::string> debug_;
    int versionReads_ = 0;
};

TEST_F(OsVersionTest, TheStandInIsACurrentWindows) {
    EXPECT_EQ(osIsVistaOrLater(), 1);
    EXPECT_EQ(osIsPreVista(), 0);
    EXPECT_EQ(osIsVistaOrLaterFlag(), 1);
}

TEST_F(OsVersionTest, ReadsTheVersionOnceAndCachesIt) {
    reportVersion(5);
    EXPECT_EQ(osIsVistaOrLater(), 0);
    EXPECT_EQ(osIsPreVista(), 1);
    reportVersion(6);
    EXPECT_EQ(osIsVistaOrLater(), 0) << "cached";
    EXPECT_EQ(versionReads_, 1) << "the second probe is never asked";
}

TEST_F(OsVersionTest, AnUnreadableVersionAnswersYesAndIsTriedAgain) {
    reportVersion(5, false);
    EXPECT_EQ(osIsVistaOrLater(), 1);
    EXPECT_EQ(osIsVistaOrLater(), 1);
    // A failed reading is not cached: two questions make two readings and two messages, and the 5
    // the probe wrote is ignored. The first good reading then counts.
    EXPECT_EQ(versionReads_, 2);
    ASSERT_EQ(debug_.size(), 2u);
    EXPECT_EQ(debug_[0], "osIsVistaOrLater: GetVersionEx failed!");
    reportVersion(5);
    EXPECT_EQ(osIsVistaOrLater(), 0);
}

TEST_F(OsVersionTest, OnlyAFullTokenIsElevated) {
    struct Case {
        uint32_t major, type;
        bool readable, elevated;
    };
    // The fourth row has a full token that could not be read, the fifth a full token on version 5.
    // Neither counts as elevated.
    const Case cases[] = {
        {10, hlx::os::kTokenElevationTypeFull, true, true},
        {10, hlx::os::kTokenElevationTypeLimited, true, false},
        {10, hlx::os::kTokenElevationTypeDefault, true, false},
        {10, hlx::os::kTokenElevationTypeFull, false, false},
        {5, hlx::os::kTokenElevationTypeFull, true, false},
    };
    for (const Case& c : cases) {
        // Without this the 10 of the first row would stay cached and the last row would never see
        // version 5.
        hlx::platform::resetOsVersionCache();
        reportVersion(c.major);
        reportElevation(c.type, c.readable);
        EXPECT_EQ(osIsElevated(), c.elevated) << c.major << " " << c.type << " " << c.readable;
    }
}

TEST_F(OsVersionTest, RootIsTheElevatedUser) {
    uint32_t type = 0;
    ASSERT_TRUE(hlx::os::getTokenElevationType(&type));
    // No probe is set here, so the answer must agree with the effective user id, where 0 is root.
    bool root = geteuid() == 0;
    EXPECT_EQ(osIsElevated(), root);
}

}  // namespace
