// The NLS settings: the defaults and the lookups of the load, the per-CCSID override table, the
// cached forms that the setters change, the mandates, saving a language, and the dialog font with
// its refresh on an injected clock.
#include "nls/pi_nl_cfg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "config/registry_values.h"
#include "os/clock.h"
#include "support/code_page_scope.h"
#include "support/test_root.h"

namespace {

using hlx::test::kCurrentUser;
using hlx::test::kLocalMachine;

// The per-user and the per-machine paths differ in more than the hive, so one cannot be derived
// from the other by changing the root handle.
const std::u16string kUserRoot = u"Software\\VYR\\Velmora Quenda\\CurrentVersion";
const std::u16string kUserNls = kUserRoot + u"\\NLS";
const std::u16string kMachineRoot = u"Software\\VYR\\Velmora\\CurrentVersion";
const std::u16string kUserPolicies = u"Software\\Policies\\VYR\\Velmora Quenda\\";

// The time in seconds that the settings see during these tests. It moves only when a test adds to
// it, which makes the one-minute limit of the font exact.
int64_t gNow = 0;
hlx::os::WallTime fakeClock() { return {gNow, 0}; }

class NlCfgTest : public hlx::test::TestRoot {
protected:
    // The settings are reset so that the first getter of a test loads afresh, and the time returns
    // to a fixed start, because an earlier test may have moved it.
    void SetUp() override {
        TestRoot::SetUp();
        nlResetSettingsForTest();
        gNow = 100000;
        hlx::os::setWallClockForTesting(fakeClock);
    }
    // The fake clock is taken out before the settings are reset and the root goes, so that later
    // tests in the process do not run on a standing clock.
    void TearDown() override {
        hlx::os::setWallClockForTesting(nullptr);
        nlResetSettingsForTest();
        TestRoot::TearDown();
    }
    // The path of the per-user NLS key in a policy tree (1 suggestions, 2 mandates).
    static std::u16string policyPath(int32_t location) {
        // The path is asked from the settings' own key object, so the tests write where the lookup
        // reads. It begins with the name of the hive, which is cut off below because the registry
        // helpers take the hive as a separate argument.
        std::u16string full = theNlCfg.key().getFullKeyPathW(kPathOwn, nullptr, nullptr, nullptr, nullptr, location,
                                                             kScopeOwn, kPersistenceOwn);
        const std::u16string root = u"HKEY_CURRENT_USER\\";
        EXPECT_EQ(full.rfind(root, 0), 0u);
        return full.substr(root.size());
    }
};

// No load() is called: the first getter loads by itself. A lookup in the empty override table
// returns false and leaves the caller's flag alone, so the 7 remains.
TEST_F(NlCfgTest, DefaultsWithNothingStored) {
    PiNlCfg cfg;
    EXPECT_EQ(cfg.getLanguageVersion(), "mri2924");
    EXPECT_EQ(cfg.getAnsiCodepage(), "");
    EXPECT_EQ(cfg.getOemCodepageW(), u"");
    EXPECT_EQ(cfg.getEbcdicCodepage(), "");
    EXPECT_EQ(cfg.getBidiTransform(), 65535u);
    uint8_t flag = 7;
    EXPECT_FALSE(cfg.findBidiOverride(420, &flag));
    EXPECT_EQ(flag, 7);
}

// Each setting has its own order of places. The language skips the suggested MRI2931 and, with
// nothing configured, falls to the machine's MRI2929; the ANSI code page accepts the suggested
// 1250; the EBCDIC code page takes the mandated 870 although 37 is configured.
TEST_F(NlCfgTest, LoadReadsEachValueByItsLookup) {
    hlx::test::putString(kLocalMachine, kMachineRoot, u"SourceInstallMRI", u"MRI2929");
    // Suggested only: the code pages take it, the language (configured only) does not.
    hlx::test::putString(kCurrentUser, policyPath(1), u"Ansi Codepage", u"1250");
    hlx::test::putString(kCurrentUser, policyPath(1), u"National Language Version", u"MRI2931");
    hlx::test::putString(kCurrentUser, kUserNls, u"OEM Codepage", u"852");
    hlx::test::putString(kCurrentUser, policyPath(2), u"EBCDIC Codepage", u"870");
    hlx::test::putString(kCurrentUser, kUserNls, u"EBCDIC Codepage", u"37");
    hlx::test::putDword(kCurrentUser, policyPath(2), u"Bidi Transform", 1);
    PiNlCfg cfg;
    EXPECT_EQ(cfg.getLanguageVersion(), "MRI2929");
    EXPECT_EQ(cfg.getAnsiCodepage(), "1250");
    EXPECT_EQ(cfg.getOemCodepage(), "852");
    EXPECT_EQ(cfg.getEbcdicCodepageW(), u"870") << "a mandate before the configured value";
    EXPECT_EQ(cfg.getBidiTransform(), 1u);
    // Only a mandate locks a setting. The suggested ANSI page and the configured OEM page may
    // still be changed; the two mandated values may not.
    EXPECT_TRUE(cfg.canModifyAnsiCodepage());
    EXPECT_TRUE(cfg.canModifyOemCodepage());
    EXPECT_FALSE(cfg.canModifyEbcdicCodepage());
    EXPECT_FALSE(cfg.canModifyBidiTransform());

    // Read once: a later change of the registry reaches nothing.
    hlx::test::putString(kCurrentUser, kUserNls, u"OEM Codepage", u"850");
    hlx::test::putString(kCurrentUser, kUserNls, u"National Language Version", u"MRI2928");
    EXPECT_EQ(cfg.getOemCodepage(), "852");
    // Even a new object gives MRI2929 while the registry now holds MRI2928, so the loaded value is
    // shared beyond the object that read it. nlResetSettingsForTest is what makes the next use
    // read again.
    EXPECT_EQ(PiNlCfg().getLanguageVersion(), "MRI2929");
}

TEST_F(NlCfgTest, BidiOverrideTable) {
    // A CCSID may be listed with the flag off, which is not the same as being absent, so presence
    // and flag are probed separately.
    struct Probe {
        uint32_t ccsid;
        bool present;
        uint8_t flag;
    };
    struct Case {
        std::u16string list;
        std::vector<Probe> probes;
    };
    std::u16string fifty;
    // Builds the pairs 1001,1 to 1050,1. The table keeps the first 43 of them, so 1043 is found,
    // 1044 is not, and the surplus is dropped without harm to the rest.
    for (int i = 1; i <= 50; ++i) fifty += (i > 1 ? u"," : u"") + PiString(std::to_string(1000 + i)).toWide() + u",1";
    // The list is read as pairs of CCSID and flag. A CCSID at the end without a flag, like 62211,
    // is entered with 0. Leading blanks and a plus sign are accepted in the numbers.
    const Case cases[] = {
        {u"420,1,424,0,62211", {{420, true, 1}, {424, true, 0}, {62211, false, 0}}},
        {u"420,2", {{420, true, 0}}},              // only 1 turns the flag on
        {u"420,1,abc,1,424,1", {{420, true, 1}, {424, false, 0}}},  // a word as CCSID ends the table
        {u" 420,+1", {{420, true, 1}}},
        {fifty, {{1001, true, 1}, {1043, true, 1}, {1044, false, 0}, {1050, false, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PiWString(c.list).toNarrow());
        nlResetSettingsForTest();
        hlx::test::putString(kCurrentUser, kUserNls, u"BIDI Transform Override", c.list);
        theNlCfg.load();
        for (const Probe& p : c.probes) {
            // 9 is a value the table does not give, so a lookup that reports success without
            // storing the flag is noticed.
            uint8_t flag = 9;
            EXPECT_EQ(theNlCfg.findBidiOverride(p.ccsid, &flag), p.present) << p.ccsid;
            if (p.present) {
                EXPECT_EQ(flag, p.flag) << p.ccsid;
            }
        }
    }
}

// The narrow and the wide form of a setting are cached apart. After the narrow setter the registry
// and the narrow getter say 1250 while the wide getter still says 1252, so code that sets one form
// must not expect the other to follow in the same process.
TEST_F(NlCfgTest, SettersChangeOnlyTheirOwnCachedForm) {
    hlx::test::putString(kCurrentUser, kUserNls, u"Ansi Codepage", u"1252");
    PiNlCfg cfg;
    // Loaded before the setter runs, so that both forms hold 1252 and the one left behind can be
    // seen.
    cfg.load();
    EXPECT_EQ(cfg.setAnsiCodepage("1250"), 0u);
    EXPECT_EQ(cfg.getAnsiCodepage(), "1250");
    EXPECT_EQ(cfg.getAnsiCodepageW(), u"1252");
    EXPECT_EQ(hlx::test::getValue(kCurrentUser, kUserNls, u"Ansi Codepage")->bytes, hlx::test::wideBytes(u"1250"));
    EXPECT_EQ(cfg.setEbcdicCodepageW(u"273"), 0u);
    EXPECT_EQ(cfg.getEbcdicCodepageW(), u"273");
    EXPECT_EQ(cfg.getEbcdicCodepage(), "");
    EXPECT_EQ(cfg.setBidiTransform(1), 0u);
    EXPECT_EQ(cfg.getBidiTransform(), 1u);
    // The number is stored as four bytes, low byte first. The length is given because the text
    // contains zero bytes.
    EXPECT_EQ(hlx::test::getValue(kCurrentUser, kUserNls, u"Bidi Transform")->bytes, std::string("\x01\0\0\0", 4));
}

// Saving a language also looks at the current environment. If that is "My Connections", a
// RenameEnvPlease value of 1 is left under the user root; with another name, such as "Office",
// nothing is left.
TEST_F(NlCfgTest, SavingALanguageAsksForTheRenameOfTheDefaultEnvironment) {
    struct Case {
        const char16_t* current;
        bool rename;
    };
    const Case cases[] = {{u"My Connections", true}, {u"Office", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(PiWString(c.current).toNarrow());
        nlResetSettingsForTest();
        // The environment's key is made as well as the value that names it, so the current
        // environment is one that exists.
        hlx::test::putKey(kCurrentUser, kUserRoot + u"\\Environments\\" + c.current);
        hlx::test::putString(kCurrentUser, kUserRoot, u"Current Environment", c.current);
        theNlCfg.load();
        theNlCfg.setLanguageVersionW(u"MRI2929");
        EXPECT_EQ(theNlCfg.getLanguageVersion(), "MRI2929");
        EXPECT_EQ(hlx::test::getValue(kCurrentUser, kUserNls, u"National Language Version")->bytes,
                  hlx::test::wideBytes(u"MRI2929"));
        EXPECT_EQ(hlx::test::getValue(kCurrentUser, kUserRoot, u"RenameEnvPlease").has_value(), c.rename);
        // The value is tested again because the EXPECT above does not stop the test, and an empty
        // optional must not be read through.
        if (c.rename && hlx::test::getValue(kCurrentUser, kUserRoot, u"RenameEnvPlease")) {
            EXPECT_EQ(hlx::test::getValue(kCurrentUser, kUserRoot, u"RenameEnvPlease")->bytes,
                      std::string("\x01\0\0\0", 4));
        }
        // Resetting the settings does not touch the registry. Left in place, the value from the
        // first case would make the second one fail. The result of the deletion is ignored, since
        // in the second case there is nothing to delete.
        hlx::os::HKEY key = 0;
        ASSERT_EQ(hlx::os::regOpenKeyExW(kCurrentUser, kUserRoot.c_str(), 0, hlx::os::reg::kAllAccess, &key), 0u);
        hlx::os::regDeleteValueW(key, u"RenameEnvPlease");
        hlx::os::regCloseKey(key);
    }
}

// Each field gets a value of its own, so a field lost or swapped in a conversion shows up. The
// face is copied without its terminator and must be short enough to leave room for one in the
// array.
hlx::os::LogFontW fontNamed(const char16_t* face, int32_t height) {
    hlx::os::LogFontW font;
    font.height = height;
    font.weight = 700;
    font.italic = 1;
    font.charSet = 128;
    font.pitchAndFamily = 0x31;
    std::memcpy(font.faceName, face, std::char_traits<char16_t>::length(face) * 2);
    return font;
}

// Fonts are compared in their stored byte form, which takes in all encoded fields at once and is
// also what the registry must hold.
std::string storedFont(const hlx::os::LogFontW& font) {
    uint8_t bytes[hlx::os::kLogFontWSize];
    hlx::os::encodeLogFontW(font, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST_F(NlCfgTest, FontIsRefreshedAtMostOnceAMinute) {
    hlx::os::LogFontW title;
    ASSERT_TRUE(hlx::os::getIconTitleFont(&title));
    // This first read fills the cache at time 100000. The cache stands at 100030 and at 100060,
    // because the age must exceed 60 seconds, and at 100061 the registry is read again.
    hlx::os::LogFontW font;
    theNlCfg.getFontW(&font);
    EXPECT_EQ(storedFont(font), storedFont(title)) << "nothing stored: the icon-title font";

    hlx::test::putValue(kCurrentUser, kUserNls, u"Font", hlx::os::reg::kBinary, storedFont(fontNamed(u"Serif", -16)));
    gNow += 30;
    theNlCfg.getFontW(&font);
    EXPECT_EQ(font.height, title.height) << "30 seconds later the cache stands";
    gNow += 30;
    theNlCfg.getFontW(&font);
    EXPECT_EQ(font.height, title.height) << "60 seconds is not more than a minute";
    gNow += 1;
    theNlCfg.getFontW(&font);
    EXPECT_EQ(storedFont(font), storedFont(fontNamed(u"Serif", -16)));

    // A stored value of another size leaves the icon-title font in force.
    hlx::test::putValue(kCurrentUser, kUserNls, u"Font", hlx::os::reg::kBinary, std::string(60, '\x11'));
    // Again 61 seconds, just enough for a new read. The stored value has 60 bytes instead of 92,
    // so it is not used, and the Serif font cached before does not stay either.
    gNow += 61;
    theNlCfg.getFontW(&font);
    EXPECT_EQ(storedFont(font), storedFont(title));

    // The setter writes the 92 bytes and keeps the refresh time.
    const hlx::os::LogFontW chosen = fontNamed(u"Mono", -20);
    EXPECT_EQ(theNlCfg.setFontW(&chosen), 0u);
    EXPECT_EQ(hlx::test::getValue(kCurrentUser, kUserNls, u"Font")->bytes, storedFont(chosen));
    gNow += 10;
    theNlCfg.getFontW(&font);
    EXPECT_EQ(storedFont(font), storedFont(chosen));
}

TEST_F(NlCfgTest, NarrowFontForms) {
    // The narrow face name depends on the ANSI code page in force. Under 1252 the accented letter
    // is 0xE9 and the euro sign 0x80, and since both exist there the way back to wide loses
    // nothing.
    hlx::test::CodePageScope pages(1252, 437);
    const hlx::os::LogFontW wide = fontNamed(u"Caf\u00e9 \u20ac", -13);
    hlx::os::LogFontA narrow = nlLogFontWToA(wide);
    EXPECT_EQ(narrow.height, -13);
    EXPECT_EQ(narrow.weight, 700);
    EXPECT_EQ(narrow.italic, 1);
    EXPECT_EQ(narrow.charSet, 128);
    EXPECT_EQ(narrow.pitchAndFamily, 0x31);
    EXPECT_STREQ(narrow.faceName, "Caf\xE9 \x80");
    const hlx::os::LogFontW back = nlLogFontAToW(narrow);
    EXPECT_EQ(storedFont(back), storedFont(wide));

    // A face name that does not fit the 31 narrow bytes is cut at a whole character.
    {
        // 31 letters of two bytes need 62. In the 31 bytes available 15 letters take 30, and the
        // last byte stays unused rather than hold half a letter. The inner scope ends before the
        // setter below, which needs 1252 again.
        hlx::test::CodePageScope utf8(65001, 437);
        char16_t face[32] = {};
        for (int i = 0; i < 31; ++i) face[i] = u'\u00e9';  // two bytes each in UTF-8
        hlx::os::LogFontW longName;
        std::memcpy(longName.faceName, face, sizeof face);
        const hlx::os::LogFontA cut = nlLogFontWToA(longName);
        EXPECT_EQ(std::strlen(cut.faceName), 30u);
        EXPECT_EQ(PiString(cut.faceName).toWide(), std::u16string(15, u'\u00e9'));
    }

    // The narrow setter stores the wide layout, so the registry holds the same bytes whichever
    // form the caller used.
    EXPECT_EQ(theNlCfg.setFont(&narrow), 0u);
    hlx::os::LogFontA read;
    theNlCfg.getFont(&read);
    EXPECT_STREQ(read.faceName, "Caf\xE9 \x80");
    EXPECT_EQ(hlx::test::getValue(kCurrentUser, kUserNls, u"Font")->bytes, storedFont(wide));
}

// Nothing is loaded when the threads start, so they compete for the first load of the settings,
// the font and the override list. Each must see complete values whoever comes first.
TEST_F(NlCfgTest, ConcurrentFirstUsesAgree) {
    hlx::test::putString(kCurrentUser, kUserNls, u"OEM Codepage", u"850");
    hlx::test::putString(hlx::test::kLocalMachine, kMachineRoot + u"\\NLS", u"CCSID-OverRide", u"37,1140");
    const hlx::os::LogFontW stored = fontNamed(u"Serif", -16);
    hlx::test::putValue(kCurrentUser, kUserNls, u"Font", hlx::os::reg::kBinary, storedFont(stored));
    constexpr int kThreads = 8;
    // The vectors get their full size before the threads start, and each thread writes its own
    // element, so the results need no lock.
    std::vector<std::string> pages(kThreads);
    std::vector<std::string> fonts(kThreads);
    std::vector<size_t> overrides(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is taken by value because the loop changes it while threads run; the vectors
        // are taken by reference and outlive the threads, which are joined below.
        threads.emplace_back([&, i] {
            pages[i] = theNlCfg.getOemCodepage();
            hlx::os::LogFontW font;
            theNlCfg.getFontW(&font);
            fonts[i] = storedFont(font);
            // The machine's list "37,1140" has two entries; another count would mean that a thread
            // saw the list half filled or filled twice.
            overrides[i] = nlCcsidOverrideList().size();
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(pages[i], "850");
        EXPECT_EQ(fonts[i], storedFont(stored));
        EXPECT_EQ(overrides[i], 2u);
    }
}

}  // namespace
