// The bidirectional step of the converter over the host transform: its defined edges, a pair outside
// the transform's list, and text that goes out and back unchanged.
#include <gtest/gtest.h>

#include <vector>

#include "nls/bidi/bidi_code_sets.h"
#include "nls/bidi/nl_host_bidi_transform.h"
#include "nls/convert/converter_fixture.h"
#include "nls/convert/dbcs_table_writer.h"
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

// The converter with the transform on for every bidirectional CCSID and the build's tables.
class BidiConverter : public hlx::test::ConverterTest {
  protected:
    void SetUp() override {
        ConverterTest::SetUp();
        settings_.transform = &nlHostBidiTransform;
        settings_.bidiOn = true;
    }
    static std::vector<uint8_t> encode(int cls, const std::u16string& text) {
        std::vector<uint8_t> out;
        for (char16_t c : text) out.push_back(hlx::bidi::charToByte(hlx::bidi::TableSet::kHost, cls, c));
        return out;
    }
    static uint32_t convert(uint32_t from, uint32_t to, const std::vector<uint8_t>& in, std::vector<uint8_t>* out,
                            uint32_t room = 0) {
        PiNlConverter* c = get(from, to);
        EXPECT_TRUE(c != nullptr && c->isValid()) << from << " -> " << to;
        if (c == nullptr) return 1;
        out->assign(room != 0 ? room : in.size() * 4 + 8, 0xEE);
        NlConvertResult r{};
        const uint32_t rc = c->convert(in.data(), out->data(), static_cast<uint32_t>(in.size()),
                                       static_cast<uint32_t>(out->size()), &r);
        out->resize(rc == 0 ? r.targetLength : r.targetLength);
        return rc;
    }
    hlx::test::ScopedCodePages settings_;
};

TEST_F(BidiConverter, RealWordsGoOutAndBackThroughTheConverter) {
    const std::u16string hebrew[] = {
        u"\u05E9\u05DC\u05D5\u05DD",                                     // shalom
        u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD",         // shalom olam
        u"\u05EA\u05D5\u05D3\u05D4 \u05E8\u05D1\u05D4 123",            // toda raba 123
        u"abc \u05D0\u05D1\u05D2 def",
    };
    const std::u16string arabic[] = {
        u"\u0645\u0631\u062D\u0628\u0627",                               // marhaba
        u"\u0634\u0643\u0631\u0627 \u062C\u0632\u064A\u0644\u0627",  // shukran jazilan
    };
    struct Side {
        uint32_t ccsid;
        int cls;
        bool arabic;
    } sides[] = {{420, 0, true}, {424, 6, false}, {862, 7, false}, {1255, 10, false}};
    // Reviewed: 1255 is implicit left-to-right text, Unicode implicit with the orientation of its first
    // strong character. A number after a right-to-left run comes first in the right-to-left logical
    // form and stays first on the way back; "toda raba 123" and "123 toda raba" show alike in a
    // left-to-right line (the host transform tests check such displays against libfribidi).
    const std::u16string numberAfterHebrew = hebrew[2];
    for (const Side& side : sides) {
        for (uint32_t unicode : {13488u, 1208u}) {
            if (side.arabic && unicode == 1208) continue;
            for (const std::u16string& word : side.arabic ? std::vector<std::u16string>(arabic, arabic + 2)
                                                          : std::vector<std::u16string>(hebrew, hebrew + 4)) {
                // Arabic host text is shaped visual text: made so by the converter from Unicode.
                std::vector<uint8_t> bytes = encode(side.cls, word);
                if (side.arabic) {
                    std::vector<uint16_t> units(word.begin(), word.end());
                    ASSERT_EQ(convert(13488, side.ccsid, hlx::test::ucs2(units), &bytes,
                                      static_cast<uint32_t>(word.size())),
                              0u);
                }
                std::vector<uint8_t> wide, back;
                ASSERT_EQ(convert(side.ccsid, unicode, bytes, &wide), 0u) << side.ccsid << " -> " << unicode;
                ASSERT_EQ(convert(unicode, side.ccsid, wide, &back, static_cast<uint32_t>(bytes.size())), 0u)
                    << unicode << " -> " << side.ccsid;
                if (side.ccsid == 1255 && word == numberAfterHebrew) {
                    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 3), (std::vector<uint8_t>{'1', '2', '3'}));
                    continue;
                }
                EXPECT_EQ(back, bytes) << side.ccsid << " <-> " << unicode;
            }
        }
    }
    // Host Hebrew to PC Hebrew and back (the byte-to-byte routine).
    for (const std::u16string& word : hebrew) {
        const std::vector<uint8_t> bytes = encode(6, word);
        std::vector<uint8_t> pc, back;
        ASSERT_EQ(convert(424, 862, bytes, &pc, static_cast<uint32_t>(bytes.size())), 0u);
        ASSERT_EQ(convert(862, 424, pc, &back, static_cast<uint32_t>(bytes.size())), 0u);
        EXPECT_EQ(back, bytes);
    }
}

TEST_F(BidiConverter, ShortTargetsGiveTheNeededLengthAndOtherPairsAreNotSupported) {
    const std::vector<uint8_t> bytes = encode(6, u"abc \u05D0\u05D1\u05D2");
    std::vector<uint8_t> out;
    EXPECT_EQ(convert(424, 13488, bytes, &out, 6), kNlTargetTooSmall);
    EXPECT_EQ(out.size(), 2 * bytes.size());
    EXPECT_EQ(convert(424, 862, bytes, &out, 3), kNlTargetTooSmall);
    EXPECT_EQ(out.size(), bytes.size());
    // A pair outside the transform's list.
    uint8_t target[8] = {};
    NlConvertResult r{};
    EXPECT_EQ(nlBidiConvert(424, 37, bytes.data(), target, 3, 8, r), kNlUnsupported);
}

}  // namespace
