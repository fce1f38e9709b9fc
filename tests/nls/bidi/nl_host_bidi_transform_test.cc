#include "nls/bidi/nl_host_bidi_transform.h"

#include <gtest/gtest.h>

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
    // A target too small for the text: what fits, and the target length reported.
    std::vector<uint8_t> small(3);
    c = transform(62213, source, 862, small);
    EXPECT_EQ(c.length, 3u);
}

}  // namespace
