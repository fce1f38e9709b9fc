// The install settings: where each value lives, its lookup through the policy trees, the 0/1 values,
// the mandate tests, and who may write the machine's Install key.
#include "config/pi_install_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config/registry_values.h"
#include "support/test_root.h"

namespace {

using hlx::test::kLocalMachine;

const std::u16string kInstallKey = u"Software\\VYR\\Velmora\\CurrentVersion\\Install";
const std::u16string kCommonInstallKey = u"Software\\VYR\\Velmora\\CurrentVersion\\Common\\Install";

class InstallSettingsTest : public hlx::test::TestRoot {
protected:
    // The path of a settings key in a policy tree (location 1 suggestions, 2 mandates) below
    // HKEY_LOCAL_MACHINE.
    static std::u16string policyPath(const PiConfigKeyBase& settings, int32_t location) {
        // Asks the settings object for its path, so the tests plant policies exactly where the
        // getters look. Without the root name, the rest can be used with kLocalMachine. EXPECT
        // does not stop on a wrong prefix, and substr would then cut 19 characters off something
        // else.
        std::u16string full = settings.key().getFullKeyPathW(kPathOwn, nullptr, nullptr, nullptr, nullptr, location,
                                                             kScopeOwn, kPersistenceOwn);
        const std::u16string root = u"HKEY_LOCAL_MACHINE\\";
        EXPECT_EQ(full.rfind(root, 0), 0u);
        return full.substr(root.size());
    }
    // Gives nothing for a missing value or for one that is not four bytes long; the type is not
    // checked.
    static std::optional<uint32_t> storedDword(const std::u16string& path, const std::u16string& name) {
        auto value = hlx::test::getValue(kLocalMachine, path, name);
        if (!value || value->bytes.size() != 4) return std::nullopt;
        const auto* b = reinterpret_cast<const uint8_t*>(value->bytes.data());
        // Puts the little-endian bytes together: 2027 is stored as EB 07 00 00, and 235 + 7 * 256
        // gives it back. The top byte is widened first because shifting a promoted int by 24 could
        // reach the sign bit.
        return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
};

TEST_F(InstallSettingsTest, EachValueLivesInItsKey) {
    PiInstallSettings settings;
    struct Case {
        const char16_t* name;
        std::function<uint32_t()> set;
        // Must stay a reference: the loop tells the two keys apart by address, and a copy would
        // never match.
        const std::u16string& path;
        uint32_t stored;
    };
    // The setters run in the loop, not here, through lambdas that refer to settings. Local is
    // given 2 and stores 0, because it keeps only 0 or 1.
    const std::vector<Case> cases = {
        {u"When", [&] { return settings.setWhen(3); }, kInstallKey, 3},
        {u"Delay", [&] { return settings.setDelay(40); }, kInstallKey, 40},
        {u"Frequency", [&] { return settings.setFrequency(7); }, kInstallKey, 7},
        {u"Local", [&] { return settings.setLocal(2); }, kInstallKey, 0},
        {u"Run silently", [&] { return settings.setRunSilently(1); }, kInstallKey, 1},
        {u"NextCheckDay", [&] { return settings.setNextCheckDay(28); }, kCommonInstallKey, 28},
        {u"NextCheckMonth", [&] { return settings.setNextCheckMonth(2); }, kCommonInstallKey, 2},
        {u"NextCheckYear", [&] { return settings.setNextCheckYear(2027); }, kCommonInstallKey, 2027},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        ASSERT_EQ(c.set(), 0u);
        EXPECT_EQ(storedDword(c.path, c.name), c.stored);
        // Picks the key where the value must not turn up, so a setter that wrote to both would
        // fail.
        const std::u16string& other = &c.path == &kInstallKey ? kCommonInstallKey : kInstallKey;
        EXPECT_FALSE(hlx::test::getValue(kLocalMachine, other, c.name).has_value());
    }
    EXPECT_EQ(settings.getWhen(9), 3u);
    EXPECT_EQ(settings.getNextCheckYear(0), 2027u);

    ASSERT_EQ(settings.setLastChecked("2026-12-27"), 0u);
    ASSERT_EQ(settings.setSrcDirPath("/srv/install"), 0u);
    ASSERT_EQ(settings.setSourcePathList("a,b"), 0u);
    EXPECT_TRUE(hlx::test::getValue(kLocalMachine, kCommonInstallKey, u"LastChecked").has_value());
    EXPECT_FALSE(hlx::test::getValue(kLocalMachine, kInstallKey, u"LastChecked").has_value());
    EXPECT_TRUE(hlx::test::getValue(kLocalMachine, kInstallKey, u"SrcDirPath").has_value());
    PiString out;
    EXPECT_EQ(settings.getLastChecked(out, "none"), "2026-12-27");
    EXPECT_EQ(settings.getSrcDirPath(out, "none"), "/srv/install");
    EXPECT_EQ(settings.getSourcePathList(out, "none"), "a,b");

    PiInstallKey key;
    // The same key seen through PiInstallKey: When reads the 3 that the settings object stored,
    // and a name not yet written gives the default.
    EXPECT_EQ(key.getAttributeDword("When", kLookupConfigured, 0xFFFFFF9Du), 3u);
    EXPECT_EQ(key.getAttributeDword("Reboot Required", kLookupConfigured, 0xFFFFFF9Du), 0xFFFFFF9Du);
    ASSERT_EQ(key.setAttributeDword("Reboot Required", 1), 0u);
    ASSERT_EQ(key.setAttribute("Plug-in", "on"), 0u);
    EXPECT_EQ(storedDword(kInstallKey, u"Reboot Required"), 1u);
    EXPECT_EQ(key.getAttribute(out, "Plug-in", kLookupConfigured, "off"), "on");
}

TEST_F(InstallSettingsTest, ZeroOrOneValuesAndDefaults) {
    PiInstallSettings settings;
    EXPECT_EQ(settings.getLocal(1), 1u);
    // The default passes through the 0/1 rule too: 1 stays 1, while 5 and 7 come out as 0.
    EXPECT_EQ(settings.getLocal(5), 0u);
    EXPECT_EQ(settings.getRunSilently(7), 0u);
    // Written past the setter, which would have stored 0. The getter turns the stored 2 into 0 and
    // does not fall back to the default 1.
    hlx::test::putDword(kLocalMachine, kInstallKey, u"Local", 2);
    EXPECT_EQ(settings.getLocal(1), 0u);
    ASSERT_EQ(settings.setLocal(1), 0u);
    EXPECT_EQ(settings.getLocal(0), 1u);
    PiString out;
    EXPECT_EQ(settings.getLastChecked(out, "never"), "never");

    PiInstallKey key;
    EXPECT_EQ(key.getAttribute(out, nullptr, kLookupConfigured, "given"), "given");
    EXPECT_EQ(key.getAttribute(out, nullptr, kLookupConfigured, nullptr), "");
}

TEST_F(InstallSettingsTest, LookupsFollowTheirSources) {
    PiInstallSettings settings;
    PiInstallSettingsWr writable;
    const std::u16string suggestions = policyPath(settings, kLocationSuggestions);
    const std::u16string mandates = policyPath(settings, kLocationMandates);
    const std::u16string wrMandates = policyPath(writable, kLocationMandates);
    const std::u16string wrSuggestions = policyPath(writable, kLocationSuggestions);
    // If both locations gave one path, the suggestions planted below would act as mandates and the
    // results would mean nothing.
    ASSERT_NE(suggestions, mandates);

    // Suggested only: read by the M C S values, not by "SrcDirPath" (M C) nor "SourcePathList" (C).
    hlx::test::putDword(kLocalMachine, suggestions, u"Delay", 11);
    hlx::test::putString(kLocalMachine, suggestions, u"SrcDirPath", u"suggested");
    hlx::test::putString(kLocalMachine, suggestions, u"SourcePathList", u"suggested");
    // The next-check date and LastChecked belong to the path of PiInstallSettingsWr, yet they are
    // read through PiInstallSettings.
    hlx::test::putDword(kLocalMachine, wrSuggestions, u"NextCheckDay", 12);
    hlx::test::putString(kLocalMachine, wrSuggestions, u"LastChecked", u"suggested");
    PiString out;
    EXPECT_EQ(settings.getDelay(0), 11u);
    EXPECT_EQ(settings.getNextCheckDay(0), 12u);
    EXPECT_EQ(settings.getSrcDirPath(out, "default"), "default");
    EXPECT_EQ(settings.getSourcePathList(out, "default"), "default");
    EXPECT_EQ(settings.getLastChecked(out, "default"), "default");

    // A mandate wins over the configured value; "SourcePathList" and "LastChecked" read configured only.
    ASSERT_EQ(settings.setDelay(5), 0u);
    ASSERT_EQ(settings.setSrcDirPath("configured"), 0u);
    ASSERT_EQ(settings.setSourcePathList("configured"), 0u);
    hlx::test::putDword(kLocalMachine, mandates, u"Delay", 99);
    hlx::test::putString(kLocalMachine, mandates, u"SrcDirPath", u"mandated");
    hlx::test::putString(kLocalMachine, mandates, u"SourcePathList", u"mandated");
    hlx::test::putString(kLocalMachine, wrMandates, u"LastChecked", u"mandated");
    EXPECT_EQ(settings.getDelay(0), 99u);
    EXPECT_EQ(settings.getSrcDirPath(out, "default"), "mandated");
    EXPECT_EQ(settings.getSourcePathList(out, "default"), "configured");
    EXPECT_EQ(settings.getLastChecked(out, "default"), "default");
    // The mandate test looks for the value in the mandates tree whether or not the getter reads
    // it: SourcePathList counts as mandated although its getter just returned the configured text.
    // It goes value by value, so When stays free next to a mandated Delay.
    EXPECT_NE(settings.delayIsMandated(), 0);
    EXPECT_NE(settings.sourcePathListIsMandated(), 0);
    EXPECT_NE(settings.lastCheckedIsMandated(), 0);
    EXPECT_EQ(settings.whenIsMandated(), 0);
}

TEST_F(InstallSettingsTest, TheNextCheckIsMandatedWhenAnyPartOfItsDateIs) {
    PiInstallSettingsWr writable;
    const std::u16string mandates = policyPath(writable, kLocationMandates);
    PiInstallSettings settings;
    EXPECT_EQ(settings.nextCheckIsMandated(), 0);
    for (const char16_t* part : {u"NextCheckYear", u"NextCheckMonth", u"NextCheckDay"}) {
        SCOPED_TRACE(std::string(part, part + std::char_traits<char16_t>::length(part)));
        hlx::test::putDword(kLocalMachine, mandates, part, 1);
        EXPECT_NE(settings.nextCheckIsMandated(), 0);
        hlx::os::HKEY key = 0;
        ASSERT_EQ(hlx::os::regOpenKeyExW(kLocalMachine, mandates.c_str(), 0, hlx::os::reg::kAllAccess, &key), 0u);
        // Each part has to be tested alone. Left in place, NextCheckYear would keep the answer
        // nonzero and hide a check that ignored the month or the day.
        hlx::os::regDeleteValueW(key, part);
        hlx::os::regCloseKey(key);
        EXPECT_EQ(settings.nextCheckIsMandated(), 0);
    }
}

TEST_F(InstallSettingsTest, AnOrdinaryUserWritesTheCommonKeyButNotTheMachinesKey) {
    // Switching to another user, which setpriv does for the probe, takes root, so the test is
    // skipped elsewhere.
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    PiInstallSettings settings;
    ASSERT_EQ(settings.setWhen(1), 0u);  // the machine's owner makes the stores
    ASSERT_EQ(settings.setNextCheckDay(1), 0u);
    // Lets the other user enter the test root; otherwise a refusal could come from this directory
    // and not from the Install key's store.
    chmod(root().c_str(), 0755);
    std::string output;
    ASSERT_EQ(hlx::test::runProgram("/usr/bin/setpriv",
                                    {"--reuid=65534", "--regid=65534", "--clear-groups",
                                     hlx::test::helperPath("install_settings_probe"), "when", "2", "last-checked",
                                     "today", "next-day", "3"},
                                    &output),
              0);
    // One result per pair of arguments, in order: 5, the Windows code for access denied, for When,
    // then 0 for the two values in the common key. The getters below confirm it: When is still 1,
    // and the day went from 1 to 3.
    EXPECT_EQ(output, "5\n0\n0\n");
    EXPECT_EQ(settings.getWhen(0), 1u);
    EXPECT_EQ(settings.getNextCheckDay(0), 3u);
    PiString out;
    EXPECT_EQ(settings.getLastChecked(out, ""), "today");
}

}  // namespace
