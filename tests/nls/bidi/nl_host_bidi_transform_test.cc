#include "nls/bidi/nl_host_bidi_transform.h"

#include <fribidi.h>
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstring>
#include <string>
#include <vector>

#include "nls/bidi/bidi_code_sets.h"

namespace {

struct Call {
    uint32_t sourceType = 0, targetType = 0, length = 0, reserved = 7, rc = 0;
};

Call transform(int32_t from, const std::vector<uint8_t>& source, int32_t to, std::vector<uint8_t>& target) {
    Call c;
    nlHostBidiTransform(from, &c.sourceType, source.data(), static_cast<uint32_t>(source.size()), to, &c.targetType,
                        static_cast<uint32_t>(target.size()), target.data(), &c.length, &c.reserved, &c.rc);
    return c;
}

std::vector<uint8_t> wide(const std::u16string& s) {
    std::vector<uint8_t> out(s.size() * 2);
    std::memcpy(out.data(), s.data(), out.size());
    return out;
}

std::u16string unwide(const std::vector<uint8_t>& b, size_t bytes) {
    std::u16string s(bytes / 2, u'\0');
    std::memcpy(s.data(), b.data(), bytes);
    return s;
}

TEST(HostBidiTransform, ArgumentChecksInOrder) {
    uint32_t a = 0, b = 0, len = 0, res = 0, rc = 0;
    uint8_t src[4] = {1, 2, 3, 4}, dst[4];
    nlHostBidiTransform(0, nullptr, nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, &rc);
    EXPECT_EQ(rc, 1000u);
    struct Case {
        int32_t from, to;
        uint32_t srcLen, dstLen;
        uint32_t expected;
    } cases[] = {
        {65300, 420, 4, 4, 1004}, {-1, 420, 4, 4, 1001},   {70000, 420, 4, 4, 1001}, {420, 0, 4, 4, 1002},
        {420, 65281, 4, 4, 1003}, {420, 70000, 4, 4, 1005}, {420, 424, 0, 4, 1014},  {420, 424, 4, 0, 1015},
        {37, 424, 4, 4, 1012},    {420, 37, 4, 4, 1016},
    };
    for (const Case& c : cases) {
        rc = 0;
        nlHostBidiTransform(c.from, &a, src, c.srcLen, c.to, &b, c.dstLen, dst, &len, &res, &rc);
        EXPECT_EQ(rc, c.expected) << c.from << " " << c.to;
    }
    rc = 0;
    nlHostBidiTransform(420, nullptr, src, 4, 424, &b, 4, dst, &len, &res, &rc);
    EXPECT_EQ(rc, 1006u);
    rc = 0;
    nlHostBidiTransform(420, &a, src, 4, 424, &b, 4, dst, nullptr, &res, &rc);
    EXPECT_EQ(rc, 1010u);
    rc = 0;
    nlHostBidiTransform(420, &a, src, 4, 424, &b, 4, dst, &len, nullptr, &rc);
    EXPECT_EQ(rc, 1011u);
}

TEST(HostBidiTransform, ImplicitRtlArabicToUnicode) {
    // Beh, alef, blank, "1" in 420 bytes as 62224: implicit rtl to implicit contextual. With no L or
    // R character the output orientation is the context's (ltr): the text is reordered for it.
    using hlx::bidi::TableSet;
    char16_t beh = 0;
    for (char16_t form : {0xFE91, 0xFE8F, 0xFE90, 0x0628}) {
        bool found = false;
        hlx::bidi::charToByte(TableSet::kHost, 0, form, &found);
        if (found && !beh) beh = form;
    }
    ASSERT_NE(beh, 0);
    std::vector<uint8_t> source;
    for (char16_t ch : std::u16string{beh, 0xFE8E, u' ', u'1'})
        source.push_back(hlx::bidi::charToByte(TableSet::kHost, 0, ch));
    std::vector<uint8_t> target(16);
    Call c = transform(62224, source, 13488, target);
    EXPECT_EQ(c.rc, 0u);
    EXPECT_EQ(c.sourceType, 6u);
    EXPECT_EQ(c.targetType, 10u);
    EXPECT_EQ(c.reserved, 0u);
    ASSERT_EQ(c.length, 8u);
    std::u16string out = unwide(target, c.length);
    EXPECT_EQ(out, (std::u16string{u'1', u' ', beh, 0xFE8E}));
}

TEST(HostBidiTransform, UnicodeToVisualShaped420) {
    std::vector<uint8_t> source = wide(u"\u0628\u0627\u0628 1\u4E00");
    std::vector<uint8_t> target(6);
    Call c = transform(13488, source, 420, target);
    EXPECT_EQ(c.rc, 0u);
    EXPECT_EQ(c.targetType, 4u);
    ASSERT_EQ(c.length, 6u);
    EXPECT_EQ(target[5], 0x3F);  // no byte in 420
    EXPECT_EQ(target[0], 0xF1);  // the digit stays nominal, left of the reversed Arabic run
}

TEST(HostBidiTransform, HebrewImplicitToVisual) {
    // 862 implicit (62213, type 5) to 862 visual ltr (862, type 4): "ab" + alef bet gimel.
    std::vector<uint8_t> source = {'a', 'b', ' ', 0x80, 0x81, 0x82};
    std::vector<uint8_t> target(6);
    Call c = transform(62213, source, 862, target);
    EXPECT_EQ(c.rc, 0u);
    EXPECT_EQ(c.length, 6u);
    EXPECT_EQ(target, (std::vector<uint8_t>{'a', 'b', ' ', 0x82, 0x81, 0x80}));
    // A target too small for the text: what fits, 1015 and the length the whole text needs.
    std::vector<uint8_t> small(3);
    c = transform(62213, source, 862, small);
    EXPECT_EQ(c.rc, 1015u);
    EXPECT_EQ(c.length, 6u);
}

TEST(HostBidiTransform, ShortTargetsReportTheNeededLength) {
    struct Case {
        int32_t from, to;
        std::vector<uint8_t> source;
        uint32_t targetLength, needed;
    } cases[] = {
        {62213, 862, {'a', 'b', ' ', 0x80, 0x81, 0x82}, 5, 6},    // bytes to bytes
        {424, 13488, {0x81, 0x82, 0x40, 0x41}, 6, 8},              // bytes to UCS-2
        {424, 13488, {0x81, 0x82, 0x40, 0x41}, 1, 8},              // not one unit of room
        {13488, 424, wide(u"ab אב"), 4, 5},             // UCS-2 to bytes
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> target(k.targetLength);
        Call c = transform(k.from, k.source, k.to, target);
        EXPECT_EQ(c.rc, 1015u) << k.from << " -> " << k.to << " in " << k.targetLength;
        EXPECT_EQ(c.length, k.needed) << k.from << " -> " << k.to << " in " << k.targetLength;
        std::vector<uint8_t> whole(k.needed);
        c = transform(k.from, k.source, k.to, whole);
        EXPECT_EQ(c.rc, 0u);
        EXPECT_EQ(c.length, k.needed);
    }
}

// Text in a Hebrew host code page (class 6, 424) from Unicode, and back.
std::vector<uint8_t> to424(const std::u16string& text) {
    std::vector<uint8_t> out;
    for (char16_t ch : text) {
        bool found = false;
        out.push_back(hlx::bidi::charToByte(hlx::bidi::TableSet::kHost, 6, ch, &found));
        EXPECT_TRUE(found) << std::hex << static_cast<int>(ch);
    }
    return out;
}

std::u16string from424(const std::vector<uint8_t>& bytes, size_t n) {
    std::u16string out;
    for (size_t i = 0; i < n; ++i) out.push_back(hlx::bidi::byteToChar(hlx::bidi::TableSet::kHost, 6, bytes[i]));
    return out;
}

// How libfribidi displays logical text in a paragraph of the given direction (left to right).
std::u16string displayed(const std::u16string& text, FriBidiParType base) {
    std::vector<FriBidiChar> in(text.begin(), text.end()), vis(text.size());
    fribidi_log2vis(in.data(), static_cast<FriBidiStrIndex>(in.size()), &base, vis.data(), nullptr, nullptr,
                    nullptr);
    return std::u16string(vis.begin(), vis.end());
}

TEST(HostBidiTransform, ImplicitLtrToImplicitRtlDisplaysTheSame) {
    // "abc", a blank, alef bet gimel: the right-to-left logical text starts with the Hebrew run.
    std::vector<uint8_t> target(7);
    Call c = transform(62211, {0x81, 0x82, 0x83, 0x40, 0x41, 0x42, 0x43}, 62235, target);
    ASSERT_EQ(c.rc, 0u);
    EXPECT_EQ(target, (std::vector<uint8_t>{0x41, 0x42, 0x43, 0x40, 0x81, 0x82, 0x83}));

    // Mixed texts whose left-to-right form, made right-to-left, shows the same line. The layout's
    // own departures from the Unicode algorithm keep a few texts out (no bracket pairing, so text
    // with brackets around a change of direction, and neutrals between a number and a letter of the
    // other direction).
    const std::u16string texts[] = {
        u"abc אבג",
        u"אבג abc",
        u"אב abc ג",
        u"abc אב def",
        u"one two אבג דה three",
        u"שלום world עולם",
        u"aאbבcג",
        u"אבג 123",
        u"abc 123 def",
        u"אבג, דה.",
        u"hello, world",
    };
    for (const std::u16string& text : texts) {
        std::vector<uint8_t> source = to424(text), out(source.size());
        c = transform(62211, source, 62235, out);
        ASSERT_EQ(c.rc, 0u);
        ASSERT_EQ(c.length, source.size());
        std::u16string rtl = from424(out, c.length);
        EXPECT_EQ(displayed(rtl, FRIBIDI_PAR_RTL), displayed(text, FRIBIDI_PAR_LTR))
            << std::string(source.begin(), source.end());
        // And back: right to left made left to right shows the first line again (not always the
        // same logical order: "alef bet gimel 123" and "123 alef bet gimel" show alike).
        std::vector<uint8_t> back(out.size());
        c = transform(62235, out, 62211, back);
        ASSERT_EQ(c.rc, 0u);
        EXPECT_EQ(displayed(from424(back, c.length), FRIBIDI_PAR_LTR), displayed(text, FRIBIDI_PAR_LTR));
    }
}

TEST(HostBidiTransform, TwoPassMirrorsAtInputPositions) {
    // A parenthesis inside the Hebrew run keeps its look on the line: displayed left to right it is
    // shown mirrored by the display, so the right-to-left text holds the character that displays so.
    const std::u16string texts[] = {
        u"abc א(ב)ג",
        u"אב (abc) ג",
        u"x < א > y",
    };
    for (const std::u16string& text : texts) {
        std::vector<uint8_t> source = to424(text), out(source.size());
        Call c = transform(62211, source, 62235, out);
        ASSERT_EQ(c.rc, 0u);
        std::u16string rtl = from424(out, c.length);
        EXPECT_EQ(displayed(rtl, FRIBIDI_PAR_RTL), displayed(text, FRIBIDI_PAR_LTR))
            << std::string(source.begin(), source.end());
    }
}

// ICU's 420 converter with its fallbacks, one character at a time: the byte, or -1 for none.
int icu420(char16_t c) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open("ibm-420_X120-1999", &status);
    if (U_FAILURE(status)) return -2;
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFallback(cnv, true);
    char out[4];
    status = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(cnv, out, 4, reinterpret_cast<const UChar*>(&c), 1, &status);
    ucnv_close(cnv);
    return U_SUCCESS(status) && n == 1 ? static_cast<uint8_t>(out[0]) : -1;
}

TEST(HostBidiTransform, ShapedArabicTo420KeepsEveryFormIcuMaps) {
    // Meem, reh, hah, beh, alef, then a sentence: the shaped visual output holds presentation forms.
    const std::u16string sentences[] = {
        u"مرحبا",
        u"السلام عليكم يا "
        u"صديقي كيف حالك",
        u"هذا نص عربي قصير",
    };
    for (const std::u16string& text : sentences) {
        std::vector<uint8_t> target(text.size());
        Call c = transform(13488, wide(text), 420, target);
        ASSERT_EQ(c.rc, 0u);
        ASSERT_EQ(c.length, text.size());
        size_t substituted = 0;
        for (size_t i = 0; i < c.length; ++i) substituted += target[i] == 0x3F;
        EXPECT_EQ(substituted, 0u) << "of " << c.length;
    }
    // Every presentation form that ICU writes, this transform writes as ICU does.
    size_t forms = 0;
    for (char16_t ch = 0xFE70; ch <= 0xFEFC; ++ch) {
        int expected = icu420(ch);
        ASSERT_NE(expected, -2);
        if (expected < 0) continue;
        ++forms;
        bool found = false;
        uint8_t b = hlx::bidi::charToByte(hlx::bidi::TableSet::kHost, 0, ch, &found);
        EXPECT_TRUE(found) << std::hex << static_cast<int>(ch);
        EXPECT_EQ(b, expected) << std::hex << static_cast<int>(ch);
    }
    EXPECT_GT(forms, 100u);
}

}  // namespace
