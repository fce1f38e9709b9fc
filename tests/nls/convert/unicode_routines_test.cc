// The routines without a table of their own: UTF-8 through the Windows calls with 65001, PC mixed text
// through the PC code page (and the Korean component), the composites through 13488 and 1202, and the
// two steps of a pair whose table is missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nls/convert/converter_fixture.h"
#include "nls/convert/dbcs_table_writer.h"
#include "nls/convert/nl_ccsid_catalogue.h"
#include "nls/convert/nl_convert_codes.h"
#include "nls/convert/nl_unicode_steps.h"
#include "service/sv_message.h"
#include "support/message_catalogue.h"

namespace {

using hlx::test::Bytes;
using hlx::test::ConverterTest;

uint32_t convert(const PiNlConverter* c, const Bytes& in, Bytes* out, NlConvertResult* r, uint32_t room) {
    out->assign(room, 0xEE);
    Bytes guarded(room + 1, 0xEE);
    *r = NlConvertResult{};
    const uint32_t rc = c->convert(in.data(), guarded.data(), static_cast<uint32_t>(in.size()), room, r);
    EXPECT_EQ(guarded[room], 0xEE) << "wrote past the target";
    out->assign(guarded.begin(), guarded.begin() + room);
    return rc;
}

struct Case {
    uint32_t source, target, pad;
    Bytes in;
    uint32_t room;
    uint32_t rc, length;
    Bytes out;  // the whole target
};

TEST_F(ConverterTest, Utf8AndUcs2Forms) {
    const Case cases[] = {
        {1208, 13488, 0, {0x61, 0x62, 0x63}, 6, 0, 6, {0x00, 0x61, 0x00, 0x62, 0x00, 0x63}},
        {1208, 1202, 0, {0x61, 0x62, 0x63}, 6, 0, 6, {0x61, 0x00, 0x62, 0x00, 0x63, 0x00}},
        {1208, 1200, 7, {0x61}, 6, 0, 2, {0x00, 0x61, 0x00, 0x20, 0x00, 0x20}},
        // A supplementary character as a surrogate pair; a short target holds the whole units that fit.
        {1208, 13488, 0, {0xF0, 0x9F, 0x98, 0x80, 0x41}, 6, 0, 6, {0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x41}},
        {1208, 13488, 0, {0x41, 0xE3, 0x81, 0x82, 0x42}, 4, 111, 6, {0x00, 0x41, 0x30, 0x42}},
        {1208, 13488, 0, {0x41}, 0, 111, 2, {}},
        // Invalid input: one U+FFFD per maximal ill-formed subpart, no error.
        {1208, 13488, 0, {0xE3, 0x81, 0x41, 0xC0}, 8, 0, 6, {0xFF, 0xFD, 0x00, 0x41, 0xFF, 0xFD, 0xEE, 0xEE}},
        {1208, 13488, 6, {}, 2, 0, 0, {0x40, 0x40}},
        {13488, 1208, 0, {0x00, 0x41, 0x30, 0x42}, 4, 0, 4, {0x41, 0xE3, 0x81, 0x82}},
        {13488, 1208, 0, {0x00, 0x41, 0x30, 0x42}, 3, 111, 4, {0x41, 0xEE, 0xEE}},
        {13488, 1208, 3, {0x00, 0x41}, 3, 0, 1, {0x41, 0x20, 0x20}},
        {1202, 1208, 0, {0x41, 0x00, 0x42, 0x30}, 4, 0, 4, {0x41, 0xE3, 0x81, 0x82}},
        // A lone surrogate becomes U+FFFD; a pair one supplementary character.
        {13488, 1208, 0, {0xD8, 0x00, 0x00, 0x41}, 4, 0, 4, {0xEF, 0xBF, 0xBD, 0x41}},
        {13488, 1208, 0, {0xD8, 0x3D, 0xDE, 0x00}, 4, 0, 4, {0xF0, 0x9F, 0x98, 0x80}},
        {13488, 1208, 0, {0x00, 0x41}, 0, 111, 1, {}},
    };
    for (const Case& k : cases) {
        Bytes out;
        NlConvertResult r;
        const PiNlConverter* c = get(k.source, k.target, k.pad);
        EXPECT_EQ(convert(c, k.in, &out, &r, k.room), k.rc) << k.source << " -> " << k.target;
        EXPECT_EQ(r.targetLength, k.length) << k.source << " -> " << k.target;
        EXPECT_EQ(r.errorCount, 0u);
        if (k.rc == 0 || !k.out.empty()) EXPECT_EQ(out, k.out) << k.source << " -> " << k.target;
    }
}

TEST_F(ConverterTest, PcMixedTextThroughTheWindowsCodePages) {
    const Case cases[] = {
        // 943 goes through code page 932; 1386 through 936; 54936 maps supplementary characters.
        {943, 13488, 0, {0x41, 0x82, 0xA0}, 4, 0, 4, {0x00, 0x41, 0x30, 0x42}},
        {943, 1202, 0, {0x82, 0xA0}, 2, 0, 2, {0x42, 0x30}},
        {943, 13488, 0, {0x41, 0x82, 0xA0}, 2, 111, 4, {0x00, 0x41}},
        {1386, 13488, 0, {0xB0, 0xA1}, 2, 0, 2, {0x55, 0x4A}},
        {54936, 13488, 0, {0x90, 0x30, 0x81, 0x30}, 4, 0, 4, {0xD8, 0x00, 0xDC, 0x00}},
        {13488, 943, 3, {0x30, 0x42, 0x00, 0x41}, 4, 0, 3, {0x82, 0xA0, 0x41, 0x20}},
        {13488, 943, 0, {0x30, 0x42, 0x00, 0x41}, 2, 111, 3, {0x82, 0xA0}},
        {13488, 54936, 0, {0xD8, 0x00, 0xDC, 0x00}, 4, 0, 4, {0x90, 0x30, 0x81, 0x30}},
        // A character code page 932 lacks: its default character, 6107 without a count.
        {13488, 943, 0, {0x00, 0xE9}, 1, 6107, 1, {0x3F}},
        {1202, 1386, 0, {0x4A, 0x55}, 2, 0, 2, {0xB0, 0xA1}},
    };
    for (const Case& k : cases) {
        Bytes out;
        NlConvertResult r;
        const PiNlConverter* c = get(k.source, k.target, k.pad);
        ASSERT_TRUE(c->isValid()) << k.source << " -> " << k.target;
        EXPECT_EQ(convert(c, k.in, &out, &r, k.room), k.rc) << k.source << " -> " << k.target;
        EXPECT_EQ(r.targetLength, k.length) << k.source << " -> " << k.target;
        EXPECT_EQ(r.errorCount, 0u);
        EXPECT_EQ(out, k.out) << k.source << " -> " << k.target;
    }
}

TEST_F(ConverterTest, APcCodePageWindowsLacksIsNotSupported) {
    hlx::test::installShippedCatalogues();
    SvMessage::clearMessageList();
    Bytes out;
    NlConvertResult r;
    // 942 keeps its own code page, which the Windows calls do not know.
    const PiNlConverter* c = get(942, 13488);
    EXPECT_EQ(convert(c, {0x41}, &out, &r, 2), kNlUnsupported);
    bool logged = false;
    SvMessage::lockMessageList();
    for (const SvMessage& m : SvMessage::messageList) {
        const std::string text = PiWString(m.getText()).toNarrow();
        logged |= text == "HLXNL0930 - The Windows code-page conversion failed with error 87.";
        if (!logged) ADD_FAILURE() << text;
    }
    SvMessage::unlockMessageList();
    EXPECT_TRUE(logged);
    // An empty source is no error.
    EXPECT_EQ(convert(get(942, 13488, 6), {}, &out, &r, 2), 0u);
    EXPECT_EQ(out, (Bytes{0x40, 0x40}));
}

TEST_F(ConverterTest, KoreanFormGoesThroughItsComponent) {
    // No 61952 data exist: hand-made tables that move each unit up by one and back.
    using hlx::test::dbcsTableImage;
    const std::string dir = hlx::test::commonDirectory();
    ASSERT_TRUE(hlx::test::writeTableFile(
        dir, 13488, 61952,
        dbcsTableImage(13488, 61952,
                       [](uint8_t h, uint8_t l) { return static_cast<uint16_t>(((h << 8) | l) + 1); }, {})));
    ASSERT_TRUE(hlx::test::writeTableFile(
        dir, 61952, 13488,
        dbcsTableImage(61952, 13488,
                       [](uint8_t h, uint8_t l) { return static_cast<uint16_t>(((h << 8) | l) - 1); }, {})));
    const PiNlConverter* in = get(949, 61952);
    ASSERT_EQ(in->type(), 6u);
    ASSERT_NE(in->firstComponent(), nullptr);
    Bytes out;
    NlConvertResult r;
    // U+AC00 lies inside 13488's ranges but outside 61952's: moved there, copied back.
    EXPECT_EQ(convert(in, {0x41, 0xB0, 0xA1}, &out, &r, 4), 0u);
    EXPECT_EQ(out, (Bytes{0x00, 0x42, 0xAC, 0x01}));
    EXPECT_EQ(r.targetLength, 4u);
    const PiNlConverter* back = get(61952, 949);
    ASSERT_EQ(back->type(), 16u);
    EXPECT_EQ(convert(back, {0x00, 0x42, 0xAC, 0x01}, &out, &r, 3), 0u);
    EXPECT_EQ(out, (Bytes{0x41, 0xB0, 0xA2}));
}

TEST_F(ConverterTest, CompositesReportTheFirstStepsErrors) {
    Bytes out;
    NlConvertResult r;
    // 37 -> 1208: byte 0x00 inside the text is the 37 table's mark, converted all the same.
    const PiNlConverter* c = get(37, 1208);
    ASSERT_EQ(c->type(), 3u);
    EXPECT_EQ(convert(c, {0xC1, 0x00, 0xC2}, &out, &r, 3), kNlSubstituted);
    EXPECT_EQ(r.errorCount, 1u);
    EXPECT_EQ(r.firstErrorIndex, 1u);
    EXPECT_EQ(out, (Bytes{0x41, 0x00, 0x42}));
    EXPECT_EQ(convert(c, {0xC1, 0x9F}, &out, &r, 2), kNlTargetTooSmall);  // U+00A4 takes two bytes
    EXPECT_EQ(r.targetLength, 3u);
    // 1208 -> 37 through 1202.
    const PiNlConverter* back = get(1208, 37, 4);
    ASSERT_EQ(back->type(), 22u);
    EXPECT_EQ(convert(back, {0x41, 0xC2, 0xA4}, &out, &r, 4), 0u);
    EXPECT_EQ(out, (Bytes{0xC1, 0x9F, 0x40, 0x40}));
    EXPECT_EQ(convert(back, {0x41, 0xE3, 0x81, 0x82}, &out, &r, 2), kNlSubstituted);
    EXPECT_EQ(r.firstErrorIndex, 1u);
    // The two steps of 500 -> 1140: the first step's substitution is not reported.
    const PiNlConverter* two = get(500, 1140);
    ASSERT_EQ(two->type(), kNlTypeTwoStep);
    EXPECT_EQ(convert(two, {0xC1, 0x00, 0xC2}, &out, &r, 3), 0u);
    EXPECT_EQ(r.errorCount, 0u);
    EXPECT_EQ(out, (Bytes{0xC1, 0x00, 0xC2}));
    EXPECT_EQ(convert(two, {0xC1, 0xC2}, &out, &r, 1), kNlTargetTooSmall);
}

TEST(Utf8Steps, SizesAndTheSwapFlag) {
    uint8_t target[8] = {};
    uint32_t length = 99;
    const uint8_t abc[] = {0x61, 0x62};
    EXPECT_EQ(nlUtf8ToUcs2(abc, target, 2, 8, &length, true), 0u);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(target[0], 0x00);
    EXPECT_EQ(target[1], 0x61);
    EXPECT_EQ(nlUtf8ToUcs2(abc, target, 0, 8, &length, true), 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(nlUcs2ToUtf8(target, target + 4, 0, 4, &length, false), 0u);
    EXPECT_EQ(length, 0u);
    const uint8_t units[] = {0x61, 0x00, 0x62, 0x00};
    EXPECT_EQ(nlUcs2ToUtf8(units, target, 4, 1, &length, false), kNlTargetTooSmall);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(target[0], 0x61);
}

}  // namespace
