// The bidirectional step of the converter over the host transform: its defined edges, a pair outside
// the transform's list, and text that goes out and back unchanged.
#include <gtest/gtest.h>

#include <vector>

#include "nls/bidi/nl_host_bidi_transform.h"
#include "nls/convert/converter_fixture.h"
#include "nls/convert/nl_convert_codes.h"
#include "nls/convert/nl_unicode_steps.h"

namespace {

class BidiStep : public ::testing::Test {
  protected:
    void SetUp() override { settings_.transform = &nlHostBidiTransform; }
    hlx::test::ScopedCodePages settings_;
};

TEST_F(BidiStep, EmptyTextsAndTargetsAndUnknownPairs) {
    uint8_t source[4] = {0xF1, 0xF2, 0xF3, 0x40};
    uint8_t target[8] = {};
    NlConvertResult r{};
    EXPECT_EQ(nlBidiConvert(424, 13488, source, target, 0, 8, r), 0u);
    EXPECT_EQ(r.targetLength, 0u);
    EXPECT_EQ(nlBidiConvert(424, 13488, source, target, 3, 0, r), kNlTargetTooSmall);
    EXPECT_EQ(r.targetLength, 3u);
    EXPECT_EQ(nlBidiConvert(37, 500, source, target, 3, 8, r), kNlUnsupported);
    settings_.transform = nullptr;
    EXPECT_EQ(nlBidiConvert(424, 13488, source, target, 3, 6, r), kNlUnsupported);
}

TEST_F(BidiStep, DigitsGoOutAndBackUnchanged) {
    const uint8_t digits[3] = {0xF1, 0xF2, 0xF3};
    uint8_t wide[6] = {};
    NlConvertResult r{};
    ASSERT_EQ(nlBidiConvert(424, 13488, digits, wide, 3, 6, r), 0u);
    EXPECT_EQ(r.targetLength, 6u);
    EXPECT_EQ(std::vector<uint8_t>(wide, wide + 6),
              (std::vector<uint8_t>{0x00, 0x31, 0x00, 0x32, 0x00, 0x33}));
    uint8_t back[3] = {};
    ASSERT_EQ(nlBidiConvert(13488, 424, wide, back, 6, 3, r), 0u);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 3), (std::vector<uint8_t>(digits, digits + 3)));
}

}  // namespace
