// Host character, graphic, large-object, locator, date-time and decimal-float values into client
// types through ConvertHostToC: the defined edge cases, hostile prefixes, offsets and short sources,
// and the text targets against glibc iconv on the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "database/cell_scratch.h"
#include "database/conversion_frame.h"
#include "database/date_time_forms.h"
#include "database/decfloat_entries.h"
#include "support/iconv_peer.h"
#include "support/shipped_tables.h"
#include "support/test_root.h"
#include "tallix_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Host-side settings of one conversion. The tests fill them by position, as in {37, 4} for CCSID
// 37 and offset 4, so the order of the fields must not change.
struct Host {
    uint16_t ccsid = 37;
    uint32_t offset = 0;
    uint16_t format = 0;
    uint16_t separator = 0;
    uint16_t precision = 0;
};

// Client-side settings, also filled by position. The separator ends up in the conversion options
// and not in the client descriptor.
struct Client {
    uint16_t ccsid = 1252;
    uint16_t precision = 0;
    uint16_t scale = 0;
    uint16_t outputSeparator = 0;
};

struct Call {
    uint32_t code;
    uint32_t outLength;
    Bytes target;

    // Stops at the first zero byte or at the end of the target, so a target without a terminator
    // can be read too.
    std::string text() const { return std::string(reinterpret_cast<const char*>(target.data()), strnlen(reinterpret_cast<const char*>(target.data()), target.size())); }
    std::u16string wide() const {
        std::u16string out;
        // Takes whole 2-byte characters only; an odd last byte is ignored.
        for (size_t i = 0; i + 1 < target.size(); i += 2) {
            char16_t c;
            std::memcpy(&c, target.data() + i, 2);
            if (c == 0) break;
            out.push_back(c);
        }
        return out;
    }
    // The target must have at least as many bytes as T, since the copy does not check it.
    template <typename T>
    T value() const {
        T v;
        std::memcpy(&v, target.data(), sizeof v);
        return v;
    }
};

// Runs one conversion with descriptors and options built from the two settings. As a start, the
// out-length is 0xDEAD and the target is filled with 0xEE, so untouched results can be recognised.
Call convert(int32_t hostType, int32_t clientType, const Bytes& source, uint32_t targetLength, Host host = {},
             Client client = {}) {
    SqlFieldDesc h{};
    h.ccsid = host.ccsid;
    h.offset = host.offset;
    h.dateTimeFormat = host.format;
    h.dateTimeSeparator = host.separator;
    h.precision = host.precision;
    SqlFieldDesc c{};
    c.ccsid = client.ccsid;
    c.precision = client.precision;
    c.scale = client.scale;
    ConvertOptions options{};
    options.outputSeparator = client.outputSeparator;
    // The source lies alone in its buffer so that a read past it is caught by the sanitizer build.
    std::vector<uint8_t> buffer(source);
    buffer.shrink_to_fit();
    Call call{0, 0xDEAD, Bytes(targetLength, 0xEE)};
    // The data pointer of an empty vector may be null, and a null source is refused for that
    // reason alone. An empty source therefore points to a literal, so the zero length itself is
    // tested.
    call.code = ConvertHostToC(hostType, clientType, buffer.empty() ? reinterpret_cast<const uint8_t*>("") : buffer.data(),
                               call.target.data(), static_cast<uint32_t>(source.size()), targetLength, &h, &c,
                               &call.outLength, nullptr, &options);
    return call;
}

// Gives the text in CCSID 37. One character is one byte in both code pages, so the output has the
// length of the input.
Bytes ebcdic(const char* text) {
    hlx::test::Iconv toEbcdic("IBM037", "ISO-8859-1");
    Bytes out(std::strlen(text));
    toEbcdic.convert(text, out.size(), reinterpret_cast<char*>(out.data()), out.size());
    return out;
}

// Puts a big-endian count of the given width in front of the data: width 2 and count 3 give 00 03.
// The count is not checked against the data, which lets the tests build values whose prefix is
// wrong.
Bytes prefixed(uint32_t width, uint32_t count, const Bytes& data) {
    Bytes out;
    for (uint32_t i = width; i-- > 0;) out.push_back(static_cast<uint8_t>(count >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Writes each character with its high byte first, as host graphic data has it: A becomes 00 41.
Bytes ucs2be(const std::u16string& text) {
    Bytes out;
    for (char16_t c : text) out.push_back(static_cast<uint8_t>(c >> 8)), out.push_back(static_cast<uint8_t>(c));
    return out;
}

// Installs the code page tables before each test, after the base class has done its own setup.
class StringRows : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        hlx::test::installShippedTables();
    }
};

// Converts the bytes 40 to FF, 192 characters, from three EBCDIC code pages as CHAR, VARCHAR and
// CLOB, and compares the results with iconv's.
TEST_F(StringRows, CharacterTextMatchesIconv) {
    struct Peer {
        uint16_t ccsid;
        const char* name;
    };
    const Peer peers[] = {{37, "IBM037"}, {273, "IBM273"}, {500, "IBM500"}};
    Bytes all;
    for (int i = 0x40; i < 0x100; ++i) all.push_back(static_cast<uint8_t>(i));
    for (const Peer& peer : peers) {
        SCOPED_TRACE(peer.name);
        hlx::test::Iconv toWide("UTF-16LE", peer.name);
        std::u16string expected(all.size(), u'\0');
        toWide.convert(reinterpret_cast<const char*>(all.data()), all.size(), reinterpret_cast<char*>(expected.data()),
                       2 * expected.size());
        for (int32_t hostType : {452, 448, 408}) {
            // CHAR has no length prefix, VARCHAR has one of 2 bytes and CLOB one of 4.
            Bytes source = hostType == 452 ? all : prefixed(hostType == 408 ? 4 : 2, static_cast<uint32_t>(all.size()), all);
            // 192 characters of 2 bytes and a 2-byte terminator, 386 bytes in all, so the text
            // fits exactly.
            Call wide = convert(hostType, 2, source, 2 * 192 + 2, {peer.ccsid}, {1202});
            EXPECT_EQ(wide.code, 0u) << hostType;
            EXPECT_EQ(wide.outLength, 2 * 192u);
            EXPECT_EQ(wide.wide(), expected) << hostType;
            Call text = convert(hostType, 1, source, 193, {peer.ccsid}, {1252});
            EXPECT_EQ(text.outLength, 192u) << hostType;
            ASSERT_EQ(text.target[192], 0) << hostType;
            // Every byte that has a CP1252 character converts to it.
            hlx::test::Iconv toCp1252("CP1252", peer.name);
            int compared = 0;
            for (size_t i = 0; i < all.size(); ++i) {
                char in = static_cast<char>(all[i]), out = 0;
                // A byte for which iconv does not produce exactly one CP1252 byte has no expected
                // value and is passed over.
                if (toCp1252.convert(&in, 1, &out, 1) != 1) continue;
                EXPECT_EQ(text.target[i], static_cast<uint8_t>(out)) << hostType << " byte " << int(all[i]);
                ++compared;
            }
            // Without this floor, the test would pass even if iconv converted nothing and each
            // byte was skipped.
            EXPECT_GT(compared, 150);
        }
    }
}

TEST_F(StringRows, TextTargetsAreEndedInsideTheTarget) {
    const Bytes hello = ebcdic("HELLO");
    Call cut = convert(452, 1, hello, 4);
    // The last byte of the target goes to the terminator, so three of the five characters fit. The
    // out-length gives the whole text, which tells the caller how much room it needs.
    EXPECT_EQ(cut.code, 111u);
    EXPECT_EQ(cut.outLength, 5u);
    EXPECT_EQ(cut.text(), "HEL");
    Call exact = convert(452, 1, hello, 6);
    EXPECT_EQ(exact.code, 0u);
    EXPECT_EQ(exact.text(), "HELLO");
    // Seven bytes hold three whole characters, the last of them the terminator, and the odd byte
    // at the end is not touched.
    Call wideCut = convert(452, 2, hello, 7, {37}, {1202});
    EXPECT_EQ(wideCut.code, 111u);
    EXPECT_EQ(wideCut.wide(), u"HE");
    EXPECT_EQ(wideCut.target[4], 0);
    EXPECT_EQ(wideCut.target[5], 0);
    EXPECT_EQ(wideCut.target[6], 0xEE);
    // The offset skips leading bytes of the text targets only.
    Call offset = convert(452, 1, ebcdic("ABCD123456"), 20, {37, 4});
    EXPECT_EQ(offset.text(), "123456");
    EXPECT_EQ(offset.outLength, 6u);
    // The prefix counts all six data bytes, and the offset of 2 is taken from the data after the
    // prefix.
    Call clob = convert(408, 1, prefixed(4, 6, ebcdic("xx1234")), 20, {37, 2});
    EXPECT_EQ(clob.text(), "1234");
    // An integer target reads the text from its start in spite of the offset, meets the letters
    // and refuses it.
    EXPECT_EQ(convert(452, 10, ebcdic("ABCD1234"), 4, {37, 4}).code, kConvInvalidData);
    // With no room at all, the length of the text is still reported.
    Call nothing = convert(452, 1, hello, 0);
    EXPECT_EQ(nothing.outLength, 5u);
}

TEST_F(StringRows, CharacterEdgeCases) {
    // With CCSID 65535 the bytes are not converted as characters but written as hexadecimal
    // digits: two bytes make four digits, and the terminator is the fifth byte.
    Call hex5 = convert(452, 1, {0x01, 0xAB}, 5, {65535});
    EXPECT_EQ(hex5.code, 0u);
    EXPECT_EQ(hex5.outLength, 4u);
    EXPECT_EQ(hex5.text(), "01AB");
    // Cut hexadecimal text is ended inside the target and reported cut.
    Call hex4 = convert(452, 1, {0x01, 0xAB}, 4, {65535});
    EXPECT_EQ(hex4.code, kConvTextTruncated);
    EXPECT_EQ(hex4.outLength, 4u);
    EXPECT_EQ(hex4.target, (Bytes{'0', '1', 'A', 0}));
    // Eight bytes have room for three digits and a terminator, but cut wide text keeps whole
    // source bytes only. So "01" remains, where the narrow form above keeps "01A".
    Call hexWide = convert(452, 2, {0x01, 0xAB}, 8, {65535});
    EXPECT_EQ(hexWide.code, kConvTextTruncated);
    EXPECT_EQ(hexWide.outLength, 8u);
    EXPECT_EQ(hexWide.wide(), u"01");
    Call hexWideWhole = convert(452, 2, {0x01, 0xAB}, 10, {65535});
    EXPECT_EQ(hexWideWhole.code, 0u);
    EXPECT_EQ(hexWideWhole.wide(), u"01AB");

    // The prefix says 3, although eight characters follow.
    Bytes varchar = prefixed(2, 3, ebcdic("12345678"));
    Call three = convert(448, 1, varchar, 20);
    EXPECT_EQ(three.text(), "123");
    // The host form does not go by the prefix: it reports all 8 bytes behind it, while the text
    // target above stops after 3.
    Call hostForm = convert(448, 19, varchar, 20);
    EXPECT_EQ(hostForm.code, 0u);
    EXPECT_EQ(hostForm.outLength, 8u);
    Call hostFormCut = convert(908, 19, varchar, 5);
    EXPECT_EQ(hostFormCut.code, kConvBinaryTruncated);
    // For this cut the out-length is the number of bytes written, not the length of the whole
    // value.
    EXPECT_EQ(hostFormCut.outLength, 5u);

    // The bit targets give 1 for the character 1 and 0 for the character 0.
    EXPECT_EQ(convert(452, 3, {0xF1}, 1).target[0], 1);
    EXPECT_EQ(convert(452, 3, {0xF0}, 1).target[0], 0);
    Call i32 = convert(452, 10, ebcdic("12.5"), 4);
    EXPECT_EQ(i32.code, kConvFractionTruncated);
    EXPECT_EQ(i32.value<int32_t>(), 12);
    // A double target reads the exponent, so 1E2 is 100.
    EXPECT_EQ(convert(452, 14, ebcdic("1E2"), 8).value<double>(), 100.0);
    Call rejected = convert(452, 14, ebcdic("12a"), 8);
    EXPECT_EQ(rejected.code, kConvInvalidData);
    // For the double target the out-length is the size of the target type, even when the text is
    // refused.
    EXPECT_EQ(rejected.outLength, 8u);
    Call record = convert(452, 4, ebcdic("12.5"), 18, {}, {1252, 5, 1});
    EXPECT_EQ(record.code, kConvInvalidData);
    // The 18-byte target is one byte too short, and the out-length gives the 19 bytes a record
    // needs.
    EXPECT_EQ(record.outLength, 19u);
    Call recordRejected = convert(452, 4, ebcdic("12,5x"), 19, {}, {1252, 5, 1});
    EXPECT_EQ(recordRejected.code, kConvInvalidData);
    // When the text itself is refused, the out-length is not set at all; only the missing room is
    // reported with a size.
    EXPECT_EQ(recordRejected.outLength, 0xDEADu);
    Call binary = convert(912, 15, {1, 2, 3}, 2);
    EXPECT_EQ(binary.code, kConvBinaryTruncated);
    // The bytes written are counted here, whereas the GRAPHIC binary target reports the whole
    // length.
    EXPECT_EQ(binary.outLength, 2u);
    Call date = convert(452, 16, ebcdic("2004-02-29"), 6, {37, 0, 5});
    EXPECT_EQ(date.value<DateRecord>().day, 29);
    // The twelve-hour text is turned into a 24-hour value: 02:30 PM is hour 14.
    Call time = convert(452, 17, ebcdic("02:30 PM"), 6, {37, 0, 1});
    EXPECT_EQ(time.value<TimeRecord>().hour, 14);
    Call timestamp = convert(452, 18, ebcdic("2004-01-05-03.04.05.120000"), 16);
    // The record's fraction counts billionths of a second, so the six digits 120000 become
    // 120000000.
    EXPECT_EQ(timestamp.value<TimestampRecord>().fraction, 120000000u);
    // Neither CHAR nor type 396 can be converted to the host form, even with a well-formed value.
    EXPECT_EQ(convert(452, 19, {0xF1}, 4).code, kConvNotPossible);
    EXPECT_EQ(convert(396, 19, {0, 1, 0xF1}, 4).code, kConvNotPossible);
}

TEST_F(StringRows, HostileSourcesAreRefused) {
    // A value that contradicts its own length, offset or format, with a description that is
    // printed on failure.
    struct Case {
        const char* what;
        int32_t hostType;
        int32_t clientType;
        Bytes source;
        Host host;
    };
    // The counts must be compared without overflow. The DBCLOB count 0x80000001 doubled is
    // 0x100000002, which wraps to 2 in 32 bits, exactly the bytes present, and would pass as
    // valid. The VARGRAPHIC case counts two characters but has only 3 bytes.
    const Case cases[] = {
        {"VARCHAR prefix beyond the value", 448, 1, {0x00, 0x09, 0xF1, 0xF2}, {}},
        {"VARCHAR prefix cut", 448, 10, {0x00}, {}},
        {"CLOB prefix beyond the value", 408, 15, {0x00, 0x00, 0x01, 0x00, 0xF1}, {}},
        {"CLOB huge prefix", 408, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0xF1}, {}},
        {"offset beyond CHAR data", 452, 1, {0xF1, 0xF2}, {37, 3}},
        {"offset beyond VARCHAR data", 448, 2, {0x00, 0x01, 0xF1, 0xF2}, {37, 2}},
        {"VARGRAPHIC count of half the bytes", 464, 1, {0x00, 0x02, 0x00, 0x31, 0x00}, {13488}},
        {"DBCLOB count beyond 32 bits of bytes", 412, 15, {0x80, 0x00, 0x00, 0x01, 0x00, 0x31}, {13488}},
        {"BLOB offset beyond the data", 404, 15, {0x00, 0x00, 0x00, 0x01, 0xAA}, {65535, 2}},
        {"BLOB prefix beyond the value", 404, 1, {0x00, 0x00, 0x00, 0x05, 0xAA}, {65535}},
        {"host form of a 1-byte VARCHAR", 448, 19, {0x00}, {}},
        {"format-0 date text of 5 bytes", 384, 16, ebcdic("04/06"), {37, 0, 0}},
        {"format-5 date text of 8 bytes", 384, 1, ebcdic("2004-02-"), {37, 0, 5}},
        {"time text of 7 bytes", 388, 17, ebcdic("10:11:1"), {}},
        {"timestamp of 25 bytes into a record", 392, 18, ebcdic("2004-01-05-03.04.05.12000"), {}},
        {"timestamp of 19 bytes into a date", 392, 16, ebcdic("2004-01-05-03.04.05"), {}},
        {"CHAR date text of 9 bytes", 452, 16, ebcdic("2004-02-2"), {37, 0, 5}},
        {"GRAPHIC timestamp of 25 characters", 468, 18, ucs2be(u"2004-01-05-03.04.05.12000"), {13488}},
        {"decimal64 of 7 bytes", 996, 1, Bytes(7, 0x22), {37, 0, 0, 0, 16}},
        {"decimal128 of 8 bytes", 996, 14, Bytes(8, 0x22), {37, 0, 0, 0, 34}},
        {"locator of 3 bytes", 960, 9, {1, 2, 3}, {}},
        {"bit of an empty CHAR", 452, 3, {}, {}},
    };
    for (const Case& c : cases) {
        // The same 16-byte target serves all cases. It is large enough for a timestamp record, so
        // the refusals come from the source.
        Call call = convert(c.hostType, c.clientType, c.source, 16, c.host);
        EXPECT_EQ(call.code, kConvInvalidData) << c.what;
        // Unlike an invalid type, a malformed value sets the out-length to 0.
        EXPECT_EQ(call.outLength, 0u) << c.what;
        EXPECT_EQ(call.target, Bytes(16, 0xEE)) << c.what;
    }
}

TEST_F(StringRows, GraphicRows) {
    // The digits are big-endian 2-byte characters, read into an integer in client byte order.
    Call i32 = convert(468, 10, ucs2be(u"42"), 4, {1200});
    EXPECT_EQ(i32.code, 0u);
    EXPECT_EQ(i32.outLength, 4u);
    EXPECT_EQ(i32.value<int32_t>(), 42);
    // These are double-byte EBCDIC digits. Numbers are read from Unicode graphic data only, so
    // CCSID 300 is refused; the out-length is nevertheless the size of the integer.
    Call notUnicode = convert(468, 10, {0x42, 0xF4, 0x42, 0xF2}, 4, {300});
    EXPECT_EQ(notUnicode.code, kConvNotPossible);
    EXPECT_EQ(notUnicode.outLength, 4u);
    EXPECT_EQ(notUnicode.target, Bytes(4, 0xEE));
    // A prefix of 3 hands 6 bytes on.
    Call three = convert(464, 1, prefixed(2, 3, ucs2be(u"ABCDE")), 10, {13488}, {1252});
    EXPECT_EQ(three.code, 0u);
    EXPECT_EQ(three.outLength, 3u);
    EXPECT_EQ(three.text(), "ABC");
    // The offset counts bytes, and 4 skips exactly the whole data. This is an empty text and no
    // error; only an offset beyond the end is refused.
    Call empty = convert(468, 1, ucs2be(u"AB"), 4, {13488, 4}, {1252});
    EXPECT_EQ(empty.code, 0u);
    EXPECT_EQ(empty.outLength, 0u);
    EXPECT_EQ(empty.target[0], 0);
    // Cut wide text ends with a zero character in its last whole character (13488 to 1200 is a copy).
    Call wideCut = convert(468, 2, ucs2be(u"ABCDE"), 7, {13488}, {1200});
    EXPECT_EQ(wideCut.code, 111u);
    EXPECT_EQ(Bytes(wideCut.target.begin(), wideCut.target.begin() + 6), (Bytes{0, 'A', 0, 'B', 0, 0}));
    for (int32_t hostType : {464, 472}) {
        // The three characters 200 fit an unsigned byte but not a signed one, whose largest value
        // is 127.
        Call u8 = convert(hostType, 5, prefixed(2, 3, ucs2be(u"200")), 1, {61952});
        EXPECT_EQ(u8.value<uint8_t>(), 200) << hostType;
        Call i8 = convert(hostType, 6, prefixed(2, 3, ucs2be(u"200")), 1, {61952});
        EXPECT_EQ(i8.code, kConvIntegerOutOfRange) << hostType;
    }
    Call binary = convert(468, 15, ucs2be(u"ABC"), 4, {13488});
    EXPECT_EQ(binary.code, kConvBinaryTruncated);
    // The whole value has 6 bytes, and this is reported although only 4 fit.
    EXPECT_EQ(binary.outLength, 6u);
    EXPECT_EQ(convert(468, 3, ucs2be(u"0"), 1, {13488}).target[0], 0);
    // The low byte of U+0130 equals the character 0. The bit is 1 all the same, so both bytes of
    // the character have to be looked at.
    EXPECT_EQ(convert(468, 3, ucs2be(u"\x0130"), 1, {13488}).target[0], 1);
    // The float targets do not check the text: one the reader cannot read gives 0.
    Call unreadable = convert(468, 14, ucs2be(u"abc"), 8, {13488});
    EXPECT_EQ(unreadable.code, 0u);
    EXPECT_EQ(unreadable.value<double>(), 0.0);
    // A numeric record does check the text and refuses what the double target reads as 0.
    EXPECT_EQ(convert(468, 4, ucs2be(u"abc"), 19, {13488}).code, kConvInvalidData);
    Call hostForm = convert(464, 19, prefixed(2, 1, ucs2be(u"AB")), 8, {13488});
    // As with VARCHAR, the host form takes all 4 bytes behind the prefix and not the single
    // character it counts.
    EXPECT_EQ(hostForm.outLength, 4u);
    // A DBCLOB prefix has 4 bytes and counts characters, here the ten of the date.
    Call dbclob = convert(412, 16, prefixed(4, 10, ucs2be(u"2004-02-29")), 6, {13488, 0, 5});
    EXPECT_EQ(dbclob.value<DateRecord>().month, 2);
    EXPECT_EQ(convert(412, 19, prefixed(4, 1, ucs2be(u"A")), 8, {13488}).code, kConvNotPossible);
}

// Double-byte characters of a mixed code page (what iconv writes between shift-out and shift-in for
// CJK ideographs), and iconv's own reading of those bytes between shift-out and shift-in.
struct DoubleByteSample {
    Bytes graphic;
    std::u16string text;
};

// Tries every third character from U+4E00 up to U+5200 and keeps those the code page has as
// double-byte characters.
DoubleByteSample doubleByteSample(const char* mixed) {
    hlx::test::Iconv toHost(mixed, "UTF-16LE");
    DoubleByteSample sample;
    for (char16_t c = 0x4E00; c < 0x5200; c += 3) {
        char out[8];
        size_t length = toHost.convert(reinterpret_cast<const char*>(&c), 2, out, sizeof out);
        // Shift-in comes only when iconv's state is flushed, so three bytes stand for the character.
        if (length < 3 || out[0] != 0x0E) continue;
        // The first byte is the shift-out, so the character itself is in the second and third.
        sample.graphic.push_back(static_cast<uint8_t>(out[1]));
        sample.graphic.push_back(static_cast<uint8_t>(out[2]));
    }
    // The collected bytes carry no shift codes, but iconv reads them as double-byte only between
    // shift-out and shift-in.
    std::string shifted = "\x0E" + std::string(sample.graphic.begin(), sample.graphic.end()) + "\x0F";
    hlx::test::Iconv toText("UTF-16LE", mixed);
    // Each pair of bytes becomes one UTF-16 unit; the text is then shortened to what iconv wrote.
    sample.text.resize(sample.graphic.size() / 2);
    size_t length = toText.convert(shifted.data(), shifted.size(), reinterpret_cast<char*>(sample.text.data()),
                                   2 * sample.text.size());
    sample.text.resize(length / 2);
    return sample;
}

// Characters from U+0020 to U+1FFF.
std::u16string unicodeSample() {
    // Every seventh character, 1166 in all. None lies in the surrogate range, so each takes
    // exactly one 2-byte unit, and the count fits a 2-byte prefix.
    std::u16string text;
    for (char16_t c = 0x20; c < 0x2000; c += 7) text.push_back(c);
    return text;
}

// The UCS-2 text as a GRAPHIC (468), VARGRAPHIC (464) or DBCLOB (412) value.
Bytes graphicValue(int32_t hostType, const std::u16string& text) {
    // The prefix counts characters and not bytes: 1166 characters stand in front of 2332 bytes.
    Bytes data = ucs2be(text);
    return hostType == 468 ? data : prefixed(hostType == 412 ? 4 : 2, static_cast<uint32_t>(text.size()), data);
}

// The expected bytes are the source itself, since 1200 and 13488 both hold the high byte first.
TEST_F(StringRows, GraphicTextMatchesIconv) {
    std::u16string text = unicodeSample();
    Bytes source = ucs2be(text);
    for (int32_t hostType : {468, 464, 412}) {
        Bytes value = graphicValue(hostType, text);
        Call big = convert(hostType, 2, value, static_cast<uint32_t>(source.size() + 2), {13488}, {1200});
        EXPECT_EQ(big.code, 0u) << hostType;
        // The last two bytes belong to the terminator and are left out of the comparison.
        EXPECT_EQ(Bytes(big.target.begin(), big.target.end() - 2), source) << hostType;
    }
}

// Needs the Unicode-to-Unicode and double-byte routines of the converter (13488 to 1202, 835 and
// 300 to 1202); enable it with them.
TEST_F(StringRows, GraphicTextThroughTheDoubleByteConverters) {
    std::u16string text = unicodeSample();
    for (int32_t hostType : {468, 464, 412}) {
        // CCSID 1202 is little-endian, so each character must have its two bytes exchanged.
        Call little = convert(hostType, 2, graphicValue(hostType, text), static_cast<uint32_t>(2 * text.size() + 2),
                              {13488}, {1202});
        EXPECT_EQ(little.code, 0u) << hostType;
        EXPECT_EQ(little.wide(), text) << hostType;
    }
    struct Peer {
        uint16_t ccsid;
        const char* mixed;
    };
    // CCSID 835 is the double-byte part of code page 937, and 300 that of 930. iconv knows the
    // mixed pages, from which the sample takes the double-byte characters.
    for (const Peer& peer : {Peer{835, "IBM937"}, Peer{300, "IBM930"}}) {
        SCOPED_TRACE(peer.mixed);
        DoubleByteSample sample = doubleByteSample(peer.mixed);
        // An empty or tiny sample would let the comparisons below pass without showing much.
        ASSERT_GT(sample.text.size(), 100u);
        Bytes vargraphic = prefixed(2, static_cast<uint32_t>(sample.text.size()), sample.graphic);
        Call wide = convert(464, 2, vargraphic, static_cast<uint32_t>(2 * sample.text.size() + 2), {peer.ccsid}, {1202});
        EXPECT_EQ(wide.code, 0u);
        EXPECT_EQ(wide.wide(), sample.text);
        Call graphic = convert(468, 2, sample.graphic, static_cast<uint32_t>(2 * sample.text.size() + 2), {peer.ccsid},
                               {1202});
        EXPECT_EQ(graphic.wide(), sample.text);
    }
}

TEST_F(StringRows, LargeObjectsAndLocators) {
    Bytes blob = prefixed(4, 3, {0x00, 0x7F, 0xFF});
    // Three bytes give six hexadecimal digits, and with the terminator they fill the 7 bytes
    // exactly.
    Call seven = convert(404, 1, blob, 7);
    EXPECT_EQ(seven.code, 0u);
    EXPECT_EQ(seven.outLength, 6u);
    EXPECT_EQ(seven.text(), "007FFF");
    // The narrow text may end in the middle of a source byte: of FF only the first digit is kept.
    Call six = convert(404, 1, blob, 6);
    EXPECT_EQ(six.code, kConvTextTruncated);
    EXPECT_EQ(six.outLength, 6u);
    EXPECT_EQ(six.text(), "007FF");
    // Cut but not filled: reported cut (the text and its zero need 7 bytes).
    Call five = convert(404, 1, blob, 5);
    EXPECT_EQ(five.code, kConvTextTruncated);
    EXPECT_EQ(five.outLength, 6u);
    EXPECT_EQ(five.text(), "007F");
    Call wide = convert(404, 2, blob, 14);
    EXPECT_EQ(wide.code, 0u);
    EXPECT_EQ(wide.outLength, 12u);
    EXPECT_EQ(wide.wide(), u"007FFF");
    // Thirteen bytes hold six whole characters, yet only four digits remain, because the wide form
    // does not split a source byte between its two digits.
    Call wideCut = convert(404, 2, blob, 13);
    EXPECT_EQ(wideCut.code, kConvTextTruncated);
    EXPECT_EQ(wideCut.outLength, 12u);
    EXPECT_EQ(wideCut.wide(), u"007F");
    // Here the offset applies to the binary target too: it skips the first of the three bytes.
    Call offset = convert(404, 15, blob, 8, {65535, 1});
    EXPECT_EQ(offset.code, 0u);
    EXPECT_EQ(offset.outLength, 2u);
    EXPECT_EQ(Bytes(offset.target.begin(), offset.target.begin() + 2), (Bytes{0x7F, 0xFF}));
    EXPECT_EQ(convert(404, 3, blob, 8).code, kConvNotPossible);

    for (int32_t hostType : {960, 964, 968, 2452}) {
        Call u32 = convert(hostType, 9, {0x00, 0x00, 0x01, 0x02}, 4);
        EXPECT_EQ(u32.code, 0u);
        // A locator is copied without changing its byte order. The bytes 00 00 01 02 read as a
        // little-endian number are 0x02010000, which is 33619968.
        EXPECT_EQ(u32.value<uint32_t>(), 33619968u);
        Call cut = convert(hostType, 19, {0x00, 0x00, 0x01, 0x02}, 3);
        EXPECT_EQ(cut.code, kConvBinaryTruncated);
        // The complete length of the locator is reported, although only three bytes fit.
        EXPECT_EQ(cut.outLength, 4u);
        EXPECT_EQ(cut.target, (Bytes{0, 0, 1}));
        EXPECT_EQ(convert(hostType, 1, {0, 0, 1, 2}, 4).code, kConvNotPossible);
    }
}

TEST_F(StringRows, DateTimeRows) {
    // The settings describe a day-month-year source with points; the text target has the order
    // year, month, day with hyphens whatever the source looked like.
    Call dmy = convert(384, 1, ebcdic("29.02.2004"), 11, {37, 0, 6, 2});
    EXPECT_EQ(dmy.code, 0u);
    EXPECT_EQ(dmy.outLength, 10u);
    EXPECT_EQ(dmy.text(), "2004-02-29");
    // A date is never cut. The ten characters need an eleventh byte for the terminator, and
    // without it nothing is written.
    Call tooShort = convert(384, 1, ebcdic("29.02.2004"), 10, {37, 0, 6, 2});
    EXPECT_EQ(tooShort.code, kConvOutOfRange);
    EXPECT_EQ(tooShort.outLength, 10u);
    EXPECT_EQ(tooShort.target, Bytes(10, 0xEE));
    // In format 0 the text is a two-digit year and the day of the year: day 60 of 2004 is 31 days
    // of January and 29 of February.
    Call wide = convert(384, 2, ebcdic("04/060"), 22);
    EXPECT_EQ(wide.code, 0u);
    EXPECT_EQ(wide.outLength, 20u);
    EXPECT_EQ(wide.wide(), u"2004-02-29");
    EXPECT_EQ(convert(384, 2, ebcdic("04/060"), 21).code, kConvOutOfRange);
    Call dateStamp = convert(384, 18, ebcdic("2004-02-29"), 16, {37, 0, 5});
    EXPECT_EQ(dateStamp.value<TimestampRecord>().day, 29);
    // A date has no time of day, so the hour in the timestamp is zero.
    EXPECT_EQ(dateStamp.value<TimestampRecord>().hour, 0);
    EXPECT_EQ(convert(384, 17, ebcdic("2004-02-29"), 6, {37, 0, 5}).code, kConvNotPossible);

    // Eight characters and a terminator need 9 bytes; as with dates, a time is not cut.
    EXPECT_EQ(convert(388, 1, ebcdic("10.11.12"), 8).code, kConvOutOfRange);
    Call time = convert(388, 1, ebcdic("10.11.12"), 9, {37, 0, 0, 1});
    EXPECT_EQ(time.text(), "10:11:12");
    Call timeStamp = convert(388, 18, ebcdic("10.11.12"), 16);
    TimestampRecord record = timeStamp.value<TimestampRecord>();
    // A time carries no date, and the date fields are set to zero and not to the current day.
    EXPECT_EQ(record.year, 0);
    EXPECT_EQ(record.month, 0);
    EXPECT_EQ(record.fraction, 0u);
    EXPECT_EQ(record.hour, 10);
    EXPECT_EQ(record.second, 12);

    Bytes stamp = ebcdic("2004-01-05-03.04.05.120000");
    // A timestamp may be cut, unlike a date or a time. Twenty bytes leave 19 characters, which
    // here happens to drop the whole fraction.
    Call cut = convert(392, 1, stamp, 20);
    EXPECT_EQ(cut.code, kConvTextTruncated);
    EXPECT_EQ(cut.outLength, 26u);
    EXPECT_EQ(cut.text(), "2004-01-05-03.04.05");
    Call stampWide = convert(392, 2, stamp, 60);
    EXPECT_EQ(stampWide.code, 0u);
    // Twenty-six characters of 2 bytes, without the terminator.
    EXPECT_EQ(stampWide.outLength, 52u);
    Call stampDate = convert(392, 16, stamp, 6);
    EXPECT_EQ(stampDate.value<DateRecord>().year, 2004);
    Call stampTime = convert(392, 17, stamp, 6);
    EXPECT_EQ(stampTime.value<TimeRecord>().second, 5);
    // The binary target takes the text in its host code page, unconverted, and reports all 26
    // bytes.
    Call raw = convert(392, 15, stamp, 10);
    EXPECT_EQ(raw.code, kConvBinaryTruncated);
    EXPECT_EQ(raw.outLength, 26u);

    // The host form: the text through the fixed table, out-length min(source, target - 1).
    Call hostForm = convert(384, 19, ebcdic("2004-02-29"), 8);
    EXPECT_EQ(hostForm.code, kConvTextTruncated);
    EXPECT_EQ(hostForm.outLength, 7u);
    EXPECT_EQ(hostForm.text(), "2004-02");
    // With a target of 0 bytes the subtraction must not run below zero, or the length would become
    // a huge unsigned number.
    Call none = convert(388, 19, ebcdic("10.11.12"), 0);
    EXPECT_EQ(none.code, kConvTextTruncated);
    EXPECT_EQ(none.outLength, 0u);
    // The host form does not ask for a full timestamp: four UTF-8 characters pass, although a
    // timestamp text has 26.
    Call utf8 = convert(392, 19, Bytes{'2', '0', '0', '4'}, 10, {1208});
    EXPECT_EQ(utf8.text(), "2004");
}

TEST_F(StringRows, DecimalFloatRow) {
    // 1.50 as decimal64: coefficient 150, exponent -2 (biased 396).
    const Bytes oneFifty = {0x22, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD0};
    // Precision 16 selects decimal64 with 8 bytes; 34 selects decimal128 with 16.
    Host d64{37, 0, 0, 0, 16};
    Call text = convert(996, 1, oneFifty, 10, d64);
    EXPECT_EQ(text.code, 0u);
    EXPECT_EQ(text.outLength, 4u);
    // The zero at the end is part of the decimal-float value and stays in the text, while the
    // packed and integer rows drop it.
    EXPECT_EQ(text.text(), "1.50");
    Call i32 = convert(996, 10, oneFifty, 4, d64);
    EXPECT_EQ(i32.code, kConvFractionTruncated);
    EXPECT_EQ(i32.value<int32_t>(), 1);
    // The output separator 1 writes a decimal comma.
    Client comma{1252, 0, 0, 1};
    EXPECT_EQ(convert(996, 1, oneFifty, 10, d64, comma).text(), "1,50");
    Call commaI32 = convert(996, 10, oneFifty, 4, d64, comma);
    EXPECT_EQ(commaI32.code, kConvFractionTruncated);
    // The integer is the same with a comma as with a point, so the choice of separator must not
    // change how the number is read.
    EXPECT_EQ(commaI32.value<int32_t>(), 1);
    const Bytes nan = {0x7C, 0, 0, 0, 0, 0, 0, 0};
    Call nanDouble = convert(996, 14, nan, 8, d64);
    // The decimal NaN is refused for a double, whereas a FLOAT NaN passes through.
    EXPECT_EQ(nanDouble.code, kConvInvalidData);
    EXPECT_EQ(nanDouble.outLength, 8u);
    EXPECT_EQ(convert(996, 4, nan, 19, d64).code, kConvInvalidData);
    EXPECT_EQ(convert(996, 10, nan, 4, d64).code, kConvInvalidData);
    // The encoded bytes are copied in host order, and the length of the full decimal64 is
    // reported.
    Call binary = convert(996, 15, oneFifty, 4, d64);
    EXPECT_EQ(binary.code, kConvBinaryTruncated);
    EXPECT_EQ(binary.outLength, 8u);
    EXPECT_EQ(Bytes(binary.target.begin(), binary.target.end()), (Bytes{0x22, 0x30, 0, 0}));
    // The four characters fill all 8 bytes and leave no room for the terminator, which is reported
    // as a cut value.
    Call wide = convert(996, 2, oneFifty, 8, d64);
    EXPECT_EQ(wide.code, kConvValueCut);
    EXPECT_EQ(wide.outLength, 8u);
    EXPECT_EQ(convert(996, 3, oneFifty, 1, d64).target[0], 1);
    EXPECT_EQ(convert(996, 16, oneFifty, 6, d64).code, kConvNotPossible);

    // Through ConvertDecFloat: the source length chooses decimal64 or decimal128.
    uint8_t target[16];
    uint32_t outLength = 0;
    // The source length 8 stands for decimal64 and the target has 16 bytes. The 1 near the end
    // selects the decimal comma, as outputSeparator does in the calls above.
    EXPECT_EQ(ConvertDecFloat(996, 1, 8, 16, oneFifty.data(), target, &outLength, 0, 1, 0), 0u);
    EXPECT_STREQ(reinterpret_cast<char*>(target), "1,50");
    // The number 1 as decimal128: coefficient 1 and exponent 0.
    const Bytes one128 = {0x22, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
    EXPECT_EQ(ConvertDecFloat(996, 1, 16, 16, one128.data(), target, &outLength, 0, 0, 0), 0u);
    EXPECT_STREQ(reinterpret_cast<char*>(target), "1");
    EXPECT_EQ(outLength, 1u);
    // A 4-byte source would be read as decimal128.
    EXPECT_EQ(ConvertDecFloat(996, 1, 4, 16, one128.data(), target, &outLength, 0, 0, 0), kConvInvalidData);
}

TEST_F(StringRows, DecimalFloatTextMatchesTheEncodingCases) {
    // "apply #<hex> -> <text>" lines of the General Decimal Arithmetic encoding cases.
    std::string directory = hlx::test::decTestDirectory();
    // Opening one of the files tells whether the cases are installed. If not, the test is skipped,
    // or fails where HLX_DECTEST_REQUIRED is set.
    std::ifstream probe(directory + "/ddEncode.decTest");
    if (!probe) {
        if (HLX_DECTEST_REQUIRED) FAIL() << "no decTest files";
        GTEST_SKIP() << "no decTest files";
    }
    int checked = 0;
    for (auto [file, width] : {std::pair{"ddEncode", 8u}, std::pair{"dqEncode", 16u}}) {
        std::ifstream in(directory + "/" + file + ".decTest");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string id, op, operand, arrow, result;
            // Keeps only lines that lead from encoded bytes to text. Comments, other operations
            // and cases whose result is itself an encoding are passed over.
            if (!(words >> id >> op >> operand >> arrow >> result) || op != "apply" || operand[0] != '#' ||
                result[0] == '#')
                continue;
            Bytes value;
            // Starts behind the # sign and reads two hexadecimal digits for each byte.
            for (size_t i = 1; i + 1 < operand.size(); i += 2)
                value.push_back(static_cast<uint8_t>(std::stoul(operand.substr(i, 2), nullptr, 16)));
            ASSERT_EQ(value.size(), width) << id;
            // The precision must match the width of the encoding. Sixty bytes are enough for the
            // longest text: 34 digits with sign, point and exponent.
            Call call = convert(996, 1, value, 60, {37, 0, 0, 0, static_cast<uint16_t>(width == 8 ? 16 : 34)});
            EXPECT_EQ(call.code, 0u) << id;
            EXPECT_EQ(call.text(), result) << id;
            EXPECT_EQ(call.outLength, result.size()) << id;
            ++checked;
        }
    }
    // Guards against a parser that recognises no line and so finds no difference.
    EXPECT_GT(checked, 100);
}

// Uses digit texts just below and exactly at CellScratch::kInPlace, and one of 5000 characters,
// for CHAR and GRAPHIC sources.
TEST_F(StringRows, ScratchBoundary) {
    for (uint32_t n : {CellScratch::kInPlace - 1, CellScratch::kInPlace, 5000u}) {
        Bytes digits(n, 0xF0);
        // All digits but the last are zero, so the result is 7 only if the text is read to its
        // very end.
        digits.back() = 0xF7;
        Call value = convert(452, 11, digits, 8);
        EXPECT_EQ(value.code, 0u) << n;
        EXPECT_EQ(value.value<int64_t>(), 7) << n;
        Bytes wide = ucs2be(std::u16string(n, u'0'));
        // The last byte is the low half of the last big-endian character, which turns that 0 into
        // a 9.
        wide.back() = '9';
        EXPECT_EQ(convert(468, 11, wide, 8, {13488}).value<int64_t>(), 9) << n;
    }
}

}  // namespace
