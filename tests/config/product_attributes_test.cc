// The recorded product attributes: each value under its name in the all-users product key (the
// install date and time in its "Install" sub-key), the managing system upper-cased, the version text.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <optional>
#include <string>

#include "config/product_config.h"
#include "config/registry_values.h"
#include "entry/library_entry.h"
#include "support/test_root.h"

namespace {

// Drives the setters and getters of one ProductConfig against the registry of the test root and
// checks both sides: what a setter stored is read raw through storedText, and the getter must
// return the same text. The fixture marks the library as initialized during a test and then puts
// the earlier state back. A table covers the plain values in one loop; separate tests cover the
// overloaded and wide forms, the upper-cased value, the joined version text and values that hold
// no text.
constexpr char16_t kProductKey[] = u"Software\\VYR\\Velmora\\CurrentVersion";
constexpr char16_t kInstallKey[] = u"Software\\VYR\\Velmora\\CurrentVersion\\Install";

// Gives nullopt for a missing value, which differs from the empty string of a stored empty text. A
// wrong type is recorded as a failure, but decoding goes on. Just the low byte of a unit is kept,
// so the texts compared through it must be ASCII.
std::optional<std::string> storedText(const char16_t* path, const std::u16string& name) {
    auto value = hlx::test::getValue(hlx::test::kLocalMachine, path, name);
    if (!value) return std::nullopt;
    EXPECT_EQ(value->type, hlx::os::reg::kSz);
    std::string text;
    // The bytes are UTF-16LE pairs: 54 00 gives 0x0054, 'T'. The bound i + 1 leaves out an odd
    // last byte, and the loop stops at the stored terminator so that it does not become part of
    // the text.
    for (size_t i = 0; i + 1 < value->bytes.size(); i += 2) {
        char16_t unit = static_cast<char16_t>(static_cast<uint8_t>(value->bytes[i]) |
                                              (static_cast<uint8_t>(value->bytes[i + 1]) << 8));
        if (unit == 0) break;
        text.push_back(static_cast<char>(unit));
    }
    return text;
}

class ProductAttributesTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        // The flag outlives the fixture, so its earlier value is kept for TearDown; otherwise
        // later tests in the process would start with 1.
        wasInitialized_ = libraryInitialized.load();
        libraryInitialized.store(1);
    }
    void TearDown() override {
        libraryInitialized.store(wasInitialized_);
        TestRoot::TearDown();
    }
    ProductConfig config_;
    uint8_t wasInitialized_ = 0;
};

struct Accessor {
    const char* value;
    const char16_t* key;
    std::function<uint32_t(const ProductConfig&, const PiString&)> set;
    std::function<PiString(const ProductConfig&)> get;
};

TEST_F(ProductAttributesTest, EachValueIsWrittenUnderItsNameAndReadBack) {
    // setShortName and getShortName have a const and a non-const form, so their addresses need a
    // cast that picks one; the other rows name their functions directly.
    const Accessor accessors[] = {
        {"ShortName", kProductKey, static_cast<uint32_t (ProductConfig::*)(const PiString&) const>(&ProductConfig::setShortName),
         static_cast<PiString (ProductConfig::*)() const>(&ProductConfig::getShortName)},
        {"Name", kProductKey, &ProductConfig::setName, &ProductConfig::getName},
        {"LastRestoreName", kProductKey, &ProductConfig::setLastRestoreName, &ProductConfig::getLastRestoreName},
        {"LastRestoreDate", kProductKey, &ProductConfig::setLastRestoreDate, &ProductConfig::getLastRestoreDate},
        {"LastRestoreFixLevel", kProductKey, &ProductConfig::setLastRestoreFixLevel,
         &ProductConfig::getLastRestoreFixLevel},
        {"CurrentFixLevel", kProductKey, &ProductConfig::setCurrentFixLevel, &ProductConfig::getCurrentFixLevel},
        {"NewFixLevel", kProductKey, &ProductConfig::setNewFixLevel, &ProductConfig::getNewFixLevel},
        {"PreviousFixLevel", kProductKey, &ProductConfig::setPreviousFixLevel, &ProductConfig::getPreviousFixLevel},
        {"FeatureId", kProductKey, &ProductConfig::setFeatureId, &ProductConfig::getFeatureId},
        {"Version", kProductKey, &ProductConfig::setVersion, &ProductConfig::getVersion},
        {"Release", kProductKey, &ProductConfig::setRelease, &ProductConfig::getRelease},
        {"ModificationLevel", kProductKey, &ProductConfig::setModificationLevel,
         &ProductConfig::getModificationLevel},
        {"ProductId", kProductKey, &ProductConfig::setProductId, &ProductConfig::getProductId},
        {"InstallDate", kInstallKey, &ProductConfig::setInstallDate, &ProductConfig::getInstallDate},
        {"InstallTime", kInstallKey, &ProductConfig::setInstallTime, &ProductConfig::getInstallTime},
        {"Driver", kProductKey, &ProductConfig::setDriver, &ProductConfig::getDriver},
    };
    for (const Accessor& accessor : accessors) {
        SCOPED_TRACE(accessor.value);
        std::u16string name(accessor.value, accessor.value + std::char_traits<char>::length(accessor.value));
        // Nothing may be recorded yet, so the text read back further down must come from this
        // row's setter.
        EXPECT_EQ(accessor.get(config_), "");
        std::string text = std::string("text of ") + accessor.value;
        ASSERT_EQ(accessor.set(config_, text.c_str()), 0u);
        EXPECT_EQ(storedText(accessor.key, name), text);
        // Compares addresses, not text; that works because the rows point to these same two
        // arrays.
        const char16_t* other = accessor.key == kInstallKey ? kProductKey : kInstallKey;
        // A value written to the wrong key, or to both, shows up here.
        EXPECT_EQ(storedText(other, name), std::nullopt);
        EXPECT_EQ(accessor.get(config_), text);
    }
}

TEST_F(ProductAttributesTest, TheSecondEntriesAndTheWideFormsShareTheValues) {
    ProductConfig& config = config_;
    ASSERT_EQ(config.setShortName(PiString("Short")), 0u);  // the second (non-const) entry
    EXPECT_EQ(std::as_const(config).getShortName(), "Short");
    EXPECT_EQ(config.getShortNameW(), u"Short");
    ASSERT_EQ(config.setShortNameW(u"Kurz\u00e9"), 0u);
    EXPECT_EQ(config.getShortNameW(), u"Kurz\u00e9");
    ASSERT_EQ(config.setNameW(u"Velmora Client"), 0u);
    EXPECT_EQ(config.getName(), "Velmora Client");
    ASSERT_EQ(config.setLastRestoreName("Restore"), 0u);
    EXPECT_EQ(config.getLastRestoreNameW(), u"Restore");
    ASSERT_EQ(config.setLastRestoreNameW(u"R2"), 0u);
    EXPECT_EQ(config.getLastRestoreName(), "R2");
}

TEST_F(ProductAttributesTest, TheManagingSystemIsStoredInUpperCase) {
    // The raw value is checked as well as the getter, so the letters must be raised before storing
    // and not just on reading.
    ASSERT_EQ(std::as_const(config_).setManagingSystem("host1.example"), 0u);
    EXPECT_EQ(storedText(kProductKey, u"ManagingSystem"), "HOST1.EXAMPLE");
    EXPECT_EQ(std::as_const(config_).getManagingSystem(), "HOST1.EXAMPLE");
    ASSERT_EQ(config_.setManagingSystem("other"), 0u);
    EXPECT_EQ(config_.getManagingSystem(), "OTHER");
}

TEST_F(ProductAttributesTest, TheVersionTextJoinsItsPartsWithDots) {
    // Both dots are there even when parts are missing: with a release alone the text is ".5.".
    EXPECT_EQ(config_.getVRM(), "..");
    config_.setRelease("5");
    EXPECT_EQ(config_.getVRM(), ".5.");
    config_.setVersion("V7");
    config_.setModificationLevel("M0");
    EXPECT_EQ(config_.getVRM(), "V7.5.M0");
}

TEST_F(ProductAttributesTest, AValueThatIsNotTextReadsAsEmpty) {
    // A number is not converted: the stored 7 reads as an empty text, not as "7".
    hlx::test::putDword(hlx::test::kLocalMachine, kProductKey, u"Version", 7);
    hlx::test::putString(hlx::test::kLocalMachine, kProductKey, u"Release", u"");
    EXPECT_EQ(config_.getVersion(), "");
    EXPECT_EQ(config_.getRelease(), "");
}

}  // namespace
