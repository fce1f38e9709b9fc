// The security settings: defaults, the repair of stored values that are none of the setting's, the
// limit of the warning days, FIPS mode for all users, and the locks of a policy's mandates.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/registry_values.h"
#include "config/security_settings.h"
#include "support/test_root.h"

namespace {

using hlx::test::getString;
using hlx::test::putDword;
using hlx::test::putString;

// The same value names are written under this key, the mandates and the suggestions, so the path
// alone decides which layer a test is filling.
const std::u16string kUserKey = u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Security";
const std::u16string kMachineKey = u"Software\\VYR\\Velmora\\CurrentVersion\\Security";
const std::u16string kMandates = u"Software\\Policies\\VYR\\Velmora Quenda\\Mandates\\Security";
const std::u16string kSuggestions = u"Software\\Policies\\VYR\\Velmora Quenda\\Suggestions\\Security";

std::optional<std::u16string> stored(const std::u16string& name) {
    return getString(hlx::test::kCurrentUser, kUserKey, name);
}

// Only a DWORD of exactly four bytes counts. Another type or size gives nullopt, which compares
// unequal to 0 and to 1, so a flag stored in the wrong form fails the expectations.
std::optional<uint32_t> storedFips() {
    auto value = hlx::test::getValue(hlx::test::kLocalMachine, kMachineKey, u"FIPS Mode");
    if (!value || value->type != hlx::os::reg::kDword || value->bytes.size() != 4) return std::nullopt;
    uint32_t n = 0;
    // The bytes are stored lowest first, so the loop starts at the last one: 01 00 00 00 gives 0,
    // 0, 0 and finally (0 << 8) | 1 = 1. The cast keeps a byte of 0x80 or more from being
    // sign-extended if the element type is a signed char.
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<uint8_t>(value->bytes[i]);
    return n;
}

class SecuritySettingsTest : public hlx::test::TestRoot {};

TEST_F(SecuritySettingsTest, DefaultsWithNothingStored) {
    SecuritySettings settings;
    EXPECT_EQ(settings.isPasswordCacheEnabled(), 1u);
    EXPECT_EQ(settings.isIRCAllowed(), 0u);
    EXPECT_EQ(settings.getWarningDays(), 14u);
    // With nothing stored FIPS mode reads as on, although a stored value other than 1 reads as
    // off. An absent value and a wrong one must therefore be kept apart.
    EXPECT_TRUE(settings.getFIPSMode());
    EXPECT_EQ(settings.getDefaultPasswordCache(), 1u);
    EXPECT_EQ(settings.getDefaultIRC(), 0u);
    EXPECT_EQ(settings.getDefaultWarningDays(), 14u);
    EXPECT_EQ(settings.canModifyPasswordCacheSetting(), 1u);
    EXPECT_EQ(settings.canModifyIRCSetting(), 1u);
    EXPECT_EQ(settings.canModifyWarningDays(), 1u);
    // Reading the defaults stores nothing.
    EXPECT_FALSE(stored(u"PasswordCaching"));
    EXPECT_FALSE(stored(u"PasswordExpirationWarningDays"));
}

TEST_F(SecuritySettingsTest, WritersStoreTextsAndReadersRepairOtherTexts) {
    SecuritySettings settings;
    EXPECT_EQ(settings.disablePasswordCache(), 0u);
    EXPECT_EQ(stored(u"PasswordCaching"), u"0");
    EXPECT_EQ(settings.isPasswordCacheEnabled(), 0u);
    EXPECT_EQ(settings.enablePasswordCache(), 0u);
    EXPECT_EQ(settings.isPasswordCacheEnabled(), 1u);
    EXPECT_EQ(settings.allowIRC(), 0u);
    EXPECT_EQ(stored(u"AllowIRC"), u"1");
    EXPECT_EQ(settings.isIRCAllowed(), 1u);
    EXPECT_EQ(settings.disallowIRC(), 0u);
    EXPECT_EQ(settings.isIRCAllowed(), 0u);

    // The pointer to member lets one loop drive three different readers. The last field is the
    // text expected in the store after the read, because a read can write a repaired value back.
    struct Row {
        const char16_t* name;
        const char16_t* text;
        uint32_t (SecuritySettings::*read)();
        uint32_t result;
        const char16_t* afterwards;
    };
    // A switch accepts just the exact texts, so "01" is replaced by the default "0" and not read
    // as 1. The days behave differently: 400 is brought down to 366 and written back, while "abc"
    // reads as 0, not as the default 14, and stays in the store as it is.
    const Row rows[] = {
        {u"PasswordCaching", u"yes", &SecuritySettings::isPasswordCacheEnabled, 1, u"1"},
        {u"PasswordCaching", u"", &SecuritySettings::isPasswordCacheEnabled, 1, u"1"},
        {u"AllowIRC", u"01", &SecuritySettings::isIRCAllowed, 0, u"0"},
        {u"PasswordExpirationWarningDays", u"400", &SecuritySettings::getWarningDays, 366, u"366"},
        {u"PasswordExpirationWarningDays", u"366", &SecuritySettings::getWarningDays, 366, u"366"},
        {u"PasswordExpirationWarningDays", u"abc", &SecuritySettings::getWarningDays, 0, u"abc"},
        {u"PasswordExpirationWarningDays", u"0", &SecuritySettings::getWarningDays, 0, u"0"},
        {u"PasswordExpirationWarningDays", u"99999999999", &SecuritySettings::getWarningDays, 366, u"366"},
    };
    for (const Row& row : rows) {
        putString(hlx::test::kCurrentUser, kUserKey, row.name, row.text);
        // Each row gets a new object, so the result must come from the text just stored and not
        // from anything an earlier object may hold.
        SecuritySettings fresh;
        EXPECT_EQ((fresh.*row.read)(), row.result) << std::string(row.text, row.text + std::char_traits<char16_t>::length(row.text));
        EXPECT_EQ(stored(row.name), row.afterwards);
    }

    // The limit is applied before storing, so 1000 becomes "366". The order matters at the end:
    // the pair with 30 comes last, and the check after the loop expects to read it back.
    for (auto [days, text] : {std::pair{1000u, u"366"}, std::pair{366u, u"366"}, std::pair{0u, u"0"},
                              std::pair{30u, u"30"}}) {
        EXPECT_EQ(settings.setWarningDays(days), 0u);
        EXPECT_EQ(stored(u"PasswordExpirationWarningDays"), text);
    }
    EXPECT_EQ(settings.getWarningDays(), 30u);
}

TEST_F(SecuritySettingsTest, FipsModeIsOneSettingForAllUsers) {
    SecuritySettings settings;
    EXPECT_EQ(settings.setFIPSMode(false), 0u);
    EXPECT_EQ(storedFips(), 0u);
    EXPECT_FALSE(settings.getFIPSMode());
    // Any value but 1 is off; a caller's "5" is taken as on and stored as 1.
    putDword(hlx::test::kLocalMachine, kMachineKey, u"FIPS Mode", 5);
    EXPECT_FALSE(settings.getFIPSMode());
    // The conversion to bool happens before the call, so the setter receives true and has no way
    // to store the 5 itself.
    const bool five = static_cast<bool>(5);
    EXPECT_EQ(settings.setFIPSMode(five), 0u);
    EXPECT_EQ(storedFips(), 1u);
    EXPECT_TRUE(SecuritySettings().getFIPSMode());
    // The user's own tree has no say.
    putDword(hlx::test::kCurrentUser, kUserKey, u"FIPS Mode", 0);
    // The machine key still holds 1 from the setter while the user key now says 0, so a reader
    // that looked at the user's tree would return false here.
    EXPECT_TRUE(settings.getFIPSMode());
}

TEST_F(SecuritySettingsTest, MandatesLockTheSettingsAndWinOverTheConfiguredValue) {
    SecuritySettings settings;
    // The configured "1" is there to contradict the mandated "0" further down. Without it the
    // reader would return 0 by default and the mandate would prove nothing.
    settings.allowIRC();
    putString(hlx::test::kCurrentUser, kSuggestions, u"PasswordExpirationWarningDays", u"7");
    EXPECT_EQ(settings.getWarningDays(), 7u);  // suggested when nothing is configured
    EXPECT_EQ(settings.canModifyWarningDays(), 1u);

    putString(hlx::test::kCurrentUser, kMandates, u"AllowIRC", u"0");
    // The object was built before the mandate was written, so the policy has to be looked up at
    // the call and not once in the constructor.
    EXPECT_EQ(settings.canModifyIRCSetting(), 0u);
    EXPECT_EQ(settings.isIRCAllowed(), 0u);
    EXPECT_EQ(stored(u"AllowIRC"), u"1");  // the user's own value stays
    EXPECT_EQ(settings.canModifyPasswordCacheSetting(), 1u);

    putString(hlx::test::kCurrentUser, kMandates, u"PasswordCaching", u"0");
    putString(hlx::test::kCurrentUser, kMandates, u"PasswordExpirationWarningDays", u"3");
    EXPECT_EQ(settings.canModifyPasswordCacheSetting(), 0u);
    EXPECT_EQ(settings.isPasswordCacheEnabled(), 0u);
    EXPECT_EQ(settings.canModifyWarningDays(), 0u);
    // The suggestion of 7 is still stored at this point, so the result 3 also shows that a mandate
    // goes before a suggestion.
    EXPECT_EQ(settings.getWarningDays(), 3u);
}

}  // namespace
