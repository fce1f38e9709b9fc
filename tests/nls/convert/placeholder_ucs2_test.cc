// The two conversions of the signon flows into 13488 (UCS-2, high byte first) through the converter
// objects: CCSID 37 and the process's ANSI code page (the placeholder 3), checked against glibc iconv
// (IBM037, CP1252, CP932 to UTF-16BE) on the build's generated tables.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "nls/convert/converter_fixture.h"
#include "nls/convert/nl_ccsids.h"
#include "nls/convert/nl_convert_codes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// iconv's UTF-16BE of the bytes, or false when iconv refuses them.
bool iconvUtf16Be(const char* from, const Bytes& in, Bytes* out) {
    iconv_t cd = iconv_open("UTF-16BE", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out->assign(4 * in.size() + 4, 0);
    char* inPtr = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
    size_t inLeft = in.size();
    char* outPtr = reinterpret_cast<char*>(out->data());
    size_t outLeft = out->size();
    const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    iconv_close(cd);
    out->resize(out->size() - outLeft);
    return ok;
}

class PlaceholderToUcs2 : public hlx::test::ConverterTest {
  protected:
    // The signon flows' request: shift flag 1, pad code 0, no system object, the sensitive form.
    static Bytes convert(uint32_t ccsid, const Bytes& in, uint32_t targetLength, uint32_t* rc,
                         NlConvertResult* result = nullptr) {
        const PiNlConverter* c = get(ccsid, hlx::nls::kCcsidUcs2);
        EXPECT_NE(c, nullptr);
        Bytes target(targetLength + 1, 0xEE);
        NlConvertResult own{};
        NlConvertResult& r = result != nullptr ? *result : own;
        *rc = c->convertSensitive(in.data(), target.data(), static_cast<uint32_t>(in.size()), targetLength, &r);
        EXPECT_EQ(target[targetLength], 0xEE) << "wrote past the target";
        target.resize(*rc == 0 ? r.targetLength : targetLength);
        return target;
    }
};

TEST_F(PlaceholderToUcs2, EveryEbcdicByteAndEveryAnsiCharacterAsIconvHasThem) {
    hlx::test::ScopedCodePages western;
    western.ansi = 1252;
    for (int b = 0; b < 256; ++b) {
        const Bytes in{static_cast<uint8_t>(b)};
        Bytes expected;
        ASSERT_TRUE(iconvUtf16Be("IBM037", in, &expected)) << b;
        uint32_t rc = 1;
        EXPECT_EQ(convert(37, in, 2, &rc), expected) << "EBCDIC byte " << b;
        EXPECT_EQ(rc, 0u);
        // 0x81, 0x8D, 0x8F, 0x90 and 0x9D of 1252: the generated table has the C1 controls (Windows'
        // mapping), iconv no character.
        if (!iconvUtf16Be("CP1252", in, &expected)) expected = {0x00, static_cast<uint8_t>(b)};
        EXPECT_EQ(convert(hlx::nls::kCcsidProcessAnsi, in, 2, &rc), expected) << "ANSI byte " << b;
        EXPECT_EQ(rc, 0u);
    }
}

TEST_F(PlaceholderToUcs2, DoubleByteAnsiCodePage) {
    hlx::test::ScopedCodePages japanese;
    japanese.ansi = 932;
    const Bytes text{0x41, 0x82, 0xA0, 0x93, 0xFA, 0x42};
    Bytes expected;
    ASSERT_TRUE(iconvUtf16Be("CP932", text, &expected));
    uint32_t rc = 1;
    EXPECT_EQ(convert(hlx::nls::kCcsidProcessAnsi, text, 64, &rc), expected);
    EXPECT_EQ(rc, 0u);
}

TEST_F(PlaceholderToUcs2, ShortTargetsAndEmptyText) {
    hlx::test::ScopedCodePages western;
    western.ansi = 1252;
    struct Row {
        uint32_t ccsid;
        Bytes in;
        uint32_t targetLength, rc, length;
    } rows[] = {
        {37, {0xC1, 0xC2, 0xC3}, 5, kNlTargetTooSmall, 6},
        {hlx::nls::kCcsidProcessAnsi, {0x41, 0x42, 0x43, 0x44}, 4, kNlTargetTooSmall, 8},
        {hlx::nls::kCcsidProcessAnsi, {}, 4, 0, 0},
        {37, {0xC1}, 2, 0, 2},
    };
    for (const Row& row : rows) {
        uint32_t rc = 77;
        NlConvertResult r{};
        convert(row.ccsid, row.in, row.targetLength, &rc, &r);
        EXPECT_EQ(rc, row.rc) << row.ccsid << " of " << row.in.size();
        EXPECT_EQ(r.targetLength, row.length) << row.ccsid << " of " << row.in.size();
    }
}

}  // namespace
