// The formatter of Windows printf rules: against glibc where the two agree, and the Windows rules where
// they differ (32-bit long, wide and narrow strings, pointers, null strings), always bounded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/windows_format.h"
#include "support/code_page_scope.h"

namespace {

using hlx::platform::formatWindows;

// Converts char by char according to value, which is right for ASCII alone.
std::u16string wideOf(const char* ascii) { return std::u16string(ascii, ascii + std::strlen(ascii)); }

// Formats with glibc, with the narrow formatter and with the wide one (an ASCII format; the arguments
// hold no text), and expects the same text from all three.
template <typename... Args>
void expectLikeGlibc(const char* format, Args... args) {
    char theirs[512];
    std::snprintf(theirs, sizeof theirs, format, args...);
    char ours[512];
    // The result is the number of characters written, without the terminator.
    const size_t n = formatWindows(ours, sizeof ours, format, args...);
    EXPECT_STREQ(ours, theirs) << format;
    EXPECT_EQ(n, std::strlen(theirs)) << format;
    char16_t wide[512];
    formatWindows(wide, 512, wideOf(format).c_str(), args...);
    EXPECT_EQ(std::u16string(wide), wideOf(theirs)) << format;
}

TEST(WindowsFormat, AgreesWithGlibcOnIntegersAndFloats) {
    expectLikeGlibc("%d|%i|%5d|%-5d|%05d|%+d|% d", 42, -7, -42, 42, -42, 5, 5);
    // A precision of 0 prints no digit at all for the value 0, and giving a precision switches off
    // the 0 flag, so "%08.3d" pads 007 with spaces.
    expectLikeGlibc("%.3d|%.0d|%8.3d|%-8.3d|%08.3d", 7, 0, -7, 7, 7);
    expectLikeGlibc("%x|%X|%#x|%#X|%#x|%o|%#o|%#o|%u", 255u, 255u, 255u, 255u, 0u, 8u, 8u, 0u, 4000000000u);
    // The length modifiers cut the argument down: 70000 becomes 4464 as a short, and 300 becomes
    // 44 as a signed char.
    expectLikeGlibc("%hd|%hhd|%hu|%hhu|%hx", 70000, 300, 70000u, 300u, 0x12345u);
    expectLikeGlibc("%lld|%llu|%llx|%jd|%zu|%td", INT64_MIN, UINT64_MAX, 0x123456789ABCDEFull, INTMAX_MAX,
                    static_cast<size_t>(12345), static_cast<ptrdiff_t>(-3));
    // A negative width from the arguments means left alignment, and a negative precision counts as
    // none given.
    expectLikeGlibc("%*d|%-*d|%*d|%.*d|%.*d", 6, 42, 6, 42, -6, 42, 4, 5, -1, 5);
    expectLikeGlibc("100%% %d%%", 5);
    expectLikeGlibc("%e|%.2f|%10.3g|%G|%a|%+.1E|%08.2f|%-9.1f|", 12345.678, 3.14159, 0.0001234, 1e-10, 1.0, -2.5,
                    -3.5, 2.25);
    expectLikeGlibc("%f|%F|%e|%g", INFINITY, -INFINITY, NAN, 0.0);
    // The # flag keeps the decimal point in "3." and the trailing zeros of "%g". 15.0 with one
    // digit is an exact tie and rounds to the even 2e+01.
    expectLikeGlibc("%#.0f|%#g|%.0e", 3.0, 2.0, 15.0);
}

TEST(WindowsFormat, TakesTheArgumentSizesOf32BitWindows) {
    char out[128];
    formatWindows(out, sizeof out, "%ld|%lu|%lx|%I32d|%I64d|%I64X|%Id|%Iu|%Lf", int32_t{-5}, uint32_t{0xFFFFFFFF},
                  uint32_t{0xABCD}, int32_t{-9}, INT64_C(-12345678901), UINT64_C(0xFEDCBA9876543210),
                  static_cast<intptr_t>(-2), static_cast<uintptr_t>(1) << 40, 1.5);
    EXPECT_STREQ(out, "-5|4294967295|abcd|-9|-12345678901|FEDCBA9876543210|-2|1099511627776|1.500000");
    int value = 7;
    // A pointer prints as 16 digits without a 0x prefix, null included, and the width pads that to
    // 20. The unknown "%y" comes out as it stands, and a lone % at the end yields nothing.
    formatWindows(out, sizeof out, "%p|%20p|%n|%y|%", reinterpret_cast<void*>(0x1234), static_cast<void*>(nullptr),
                  &value);
    EXPECT_STREQ(out, "0000000000001234|    0000000000000000||%y|");
    EXPECT_EQ(value, 7) << "%n writes nothing";
}

TEST(WindowsFormat, StringsAndCharactersTakeTheirWindowsWidths) {
    hlx::test::CodePageScope pages(1252, 437);
    char out[128];
    // In the narrow formatter %s and %c take narrow arguments and %S and %C wide ones; in the wide
    // formatter below they swap. The prefixes h, l and w fix the width in both. Wide text is
    // converted through code page 1252, where the euro sign is 0x80.
    formatWindows(out, sizeof out, "%s|%S|%ls|%ws|%hs|%c|%C|%lc|%wc|%hc", "n", u"wide", u"l", u"w", "h", 'c', u'\u00E9',
                  u'\u20AC', u'W', 'h');
    EXPECT_STREQ(out, "n|wide|l|w|h|c|\xE9|\x80|W|h");
    char16_t wide[128];
    formatWindows(wide, 128, u"%s|%S|%hs|%ls|%ws|%c|%C|%hc|%lc", u"w\u20AC", "n\x80", "h", u"l", u"w", u'\u4E2D', 'C',
                  '\xE9', u'L');
    EXPECT_EQ(std::u16string(wide), u"w\u20AC|n\u20AC|h|l|w|\u4E2D|C|\u00E9|L");
    const char* none = nullptr;
    const char16_t* noWide = nullptr;
    // "(null)" is treated like ordinary text, so a precision of 3 cuts it to "(nu". The 0 flag
    // pads strings with zeros too, which gives "000ab".
    formatWindows(out, sizeof out, "%s|%.3s|%S|%5.2s|%-4s|%05s|%-3c|%3c", none, none, noWide, "abc", "ab", "ab", 'x',
                  'y');
    EXPECT_STREQ(out, "(null)|(nu|(null)|   ab|ab  |000ab|x  |  y");
    formatWindows(wide, 128, u"%s|%.2S|%.1s", static_cast<const char16_t*>(nullptr), "xyz", u"uv");
    EXPECT_EQ(std::u16string(wide), u"(null)|xy|u");
}

TEST(WindowsFormat, NeverWritesPastTheCapacity) {
    char out[16];
    std::memset(out, '#', sizeof out);
    // Capacity 5 holds four characters and the terminator. Unlike snprintf, the result is the
    // length written and not the length the full text would need.
    EXPECT_EQ(formatWindows(out, 5, "%s%d", "abcdef", 12345), 4u);
    EXPECT_STREQ(out, "abcd");
    EXPECT_EQ(out[5], '#');
    // One element has room for the terminator alone. With a capacity of 0 not even that is
    // written, so the # set below must survive.
    EXPECT_EQ(formatWindows(out, 1, "%d", 12345), 0u);
    EXPECT_EQ(out[0], '\0');
    out[0] = '#';
    EXPECT_EQ(formatWindows(out, 0, "%d", 12345), 0u);
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(formatWindows(out, 8, "%*d", 1 << 30, 1), 7u);  // a huge width is cut, not a crash
    EXPECT_STREQ(out, "       ");
    char16_t wide[8];
    std::fill(std::begin(wide), std::end(wide), u'#');
    // After "a" and the terminator one unit is free, but the pair needs two, so it is dropped
    // whole. With a capacity of 4 it fits, and the "z" is cut instead.
    EXPECT_EQ(formatWindows(wide, 3, u"a%s", u"\U0001F600"), 1u);  // never half a surrogate pair
    EXPECT_EQ(std::u16string(wide), u"a");
    EXPECT_EQ(wide[3], u'#');
    EXPECT_EQ(formatWindows(wide, 4, u"a%s", u"\U0001F600z"), 3u);
    EXPECT_EQ(std::u16string(wide), u"a\U0001F600");
}

}  // namespace
