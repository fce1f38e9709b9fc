// Client values into host values through ConvertCToHost: the matrix, and the defined cases of the
// text, number, binary, date-time and host-form sources.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <limits>
#include <string>
#include <vector>

#include "database/conversion_frame.h"
#include "database/date_time_forms.h"
#include "database/decimal/tallix_context.h"
#include "database/numeric_forms.h"
#include "os/clock.h"
#include "support/iconv_peer.h"
#include "support/shipped_tables.h"
#include "support/test_root.h"
#include "tallix_test_util.h"

// Array allocations of this test binary fail while the flag is set, so that a cell's heap buffer
// can be refused. Not under AddressSanitizer, whose own allocator the replacement would mix with.
namespace {
// The flag is per thread, so array allocations of other threads go on while a test refuses its
// own.
thread_local bool failArrayAllocations = false;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kArrayNewReplaced = false;
#else
constexpr bool kArrayNewReplaced = true;
// Only the array form is replaced. Vectors and strings with the standard allocator use plain
// operator new, so the helpers can still build their buffers while the flag is set.
void* operator new[](std::size_t size) {
    if (failArrayAllocations) throw std::bad_alloc();
    // malloc(0) may return a null pointer, which would be taken for a lack of memory, so an empty
    // request asks for one byte.
    void* p = std::malloc(size ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
// Memory from malloc has to go back through free, so both the plain and the sized array delete are
// replaced together with the allocation.
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// Host type codes of the rows, by row number.
constexpr int32_t kTypeOfRow[kHostRowCount + 1] = {0,   452, 448, 456, 468, 464, 472, 500, 500, 496,
                                                   496, 492, 484, 488, 480, 404, 960, 408, 964, 412,
                                                   968, 384, 388, 392, 396, 904, 912, 908, 996, 2452};

// The rows fill this by position, so the order of the fields is part of the tests: {484, 37, 5, 1}
// is type 484, CCSID 37, precision 5, scale 1, and {384, 37, 0, 0, 5, 1} is format 5 with
// separator 1. A swapped pair of fields would still compile and change the rows silently.
struct Host {
    int32_t type;
    uint16_t ccsid = 37;
    uint16_t precision = 0;
    uint16_t scale = 0;
    uint16_t format = 0;
    uint16_t separator = 0;
};

struct Options {
    uint8_t pad = 0;
    uint16_t outputSeparator = 0;
    uint16_t textCcsid = 1252;
    uint32_t rounding = 0;
    uint16_t clientCcsid = 1252;
};

struct Call {
    uint32_t code;
    uint32_t outLength;
    Bytes target;
};

// Builds both descriptors, makes one conversion and hands back its code, the length it reported
// and the whole target. The 0xDEAD in outLength stays visible if the converter never sets it, and
// fill does the same for target bytes that were not written.
Call toHost(int32_t clientType, const Host& host, const Bytes& source, uint32_t targetLength, Options o = {},
            uint8_t fill = 0xEE) {
    SqlFieldDesc client{};
    client.ccsid = o.clientCcsid;
    SqlFieldDesc hostDesc{};
    hostDesc.ccsid = host.ccsid;
    hostDesc.precision = host.precision;
    hostDesc.scale = host.scale;
    hostDesc.dateTimeFormat = host.format;
    hostDesc.dateTimeSeparator = host.separator;
    ConvertOptions options{};
    options.padFlag = o.pad;
    options.outputSeparator = o.outputSeparator;
    options.textCcsid = o.textCcsid;
    options.rounding = o.rounding;
    // The four extra bytes take the length field that stands before the data of some host types,
    // two bytes for VARCHAR and four for BLOB. targetLength does not count it: a BLOB of 2 bytes
    // writes 00 00 00 02 and then its data, 6 bytes in all.
    Call call{0, 0xDEAD, Bytes(targetLength + 4, fill)};
    Bytes data = source;
    data.push_back(0);  // the zero-ended sources
    // The length passed is that of source, not of data, so the added zero lies just behind the
    // counted bytes.
    call.code = ConvertCToHost(clientType, host.type, data.data(), call.target.data(),
                               static_cast<uint32_t>(source.size()), targetLength, &client, &hostDesc, &call.outLength,
                               nullptr, &options);
    call.target.resize(targetLength + 4);
    return call;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes wide(const std::u16string& s) {
    Bytes b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}

template <typename T>
Bytes valueBytes(T value) {
    // The bytes are copied in the machine's own order, as a client program's variable would hold
    // them. T has to be trivially copyable for this.
    Bytes b(sizeof value);
    std::memcpy(b.data(), &value, sizeof value);
    return b;
}

// There is no check against the target's size, so n may not be larger than it. With n = 0 the
// result is empty, so an edge case with an empty written list is checked for its code and length
// only.
Bytes head(const Call& call, size_t n) { return Bytes(call.target.begin(), call.target.begin() + n); }

TEST(ClientToHostMatrix, OnlyItsDashesAreUnsupported) {
    // The client-to-host matrix, one line per client type, one column per host row (S2, S4, S8
    // written 2, 4, 8).
    const char* const matrix[kClientTypeCount] = {
        "CCCCCCIJIJIPZFX-C-C-TTTCCCCD-", "CCCCCCIJIJIPZFX-C-C-TTTCCCCD-", "NNNNNNIIIIIPZF--N-N----NNNND-",
        "NNNNNNIJIJIPZF--N-N----NNNND-", "NNNNNNIJIJIPZF--N-N----NNNND-", "NNNNNNIJIJIPZF--N-N----NNNND-",
        "NNNNNNIJIJIPZF--N-N----NNNND-", "NNNNNN2JIJIPZF--N-N----NNNND-", "NNNNNNIJIJIPZF-LNLNL---NNNNDL",
        "NNNNNNIJ4JIPZF-LNLNL---NNNNDL", "NNNNNNIJIJ8PZF--N-N----NNNND-", "NNNNNNIJIJIPZF--N-N----NNNND-",
        "NNNNNNIJIJIPZF--N-N----NNNND-", "NNNNNNIJIJIPZF--N-N----NNNND-", "BBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
        "TTTTTT----------T-T-T-TTTTT--", "TTTTTT----------T-T--TTTTTT--", "TTTTTT----------T-T-TTTTTTT--",
        "-BB-BB22448-Z--L-L-L---------",
    };
    // Types and rows are numbered from 1 and the strings from 0, hence the two subtractions. Only
    // dash or no dash is compared; the letters are not checked against the cells.
    for (uint32_t type = 1; type <= kClientTypeCount; ++type) {
        for (uint32_t row = 1; row <= kHostRowCount; ++row) {
            bool dash = matrix[type - 1][row - 1] == '-';
            EXPECT_EQ(clientToHostCell(type, static_cast<HostSqlRow>(row)) == convertUnsupported, dash)
                << "type " << type << " row " << row;
        }
    }
}

TEST(ClientToHostMatrix, SameWidthIntegersIntoScaledRowsAreScaled) {
    // i16 into SMALLINT and i32 into INTEGER swap bytes; with a host scale they are multiplied.
    EXPECT_EQ(toHost(8, {500}, valueBytes<int16_t>(123), 2).target[1], 123);
    // 123 with scale 2 is stored as 12300, which is 0x300C, high byte first. 400 would become
    // 40000, above the 32767 of a SMALLINT, so the range is checked after the scaling and not
    // before.
    Call smallint = toHost(10, {500, 37, 0, 2}, valueBytes<int32_t>(123), 2);
    EXPECT_EQ(smallint.code, 0u);
    EXPECT_EQ(head(smallint, 2), (Bytes{0x30, 0x0C}));
    EXPECT_EQ(toHost(10, {500, 37, 0, 2}, valueBytes<int32_t>(400), 2).code, kConvOutOfRange);
    // The scaling keeps the sign: -12 with scale 1 is -120, or FF 88. In the next call 7 with
    // scale 3 is 7000, or 00 00 1B 58.
    Call i16 = toHost(8, {500, 37, 0, 1}, valueBytes<int16_t>(-12), 2);
    EXPECT_EQ(head(i16, 2), (Bytes{0xFF, 0x88}));
    Call i32 = toHost(10, {496, 37, 0, 3}, valueBytes<int32_t>(7), 4);
    EXPECT_EQ(head(i32, 4), (Bytes{0, 0, 0x1B, 0x58}));
    // A bit is not scaled.
    EXPECT_EQ(head(toHost(3, {500, 37, 0, 2}, {5}, 2), 2), (Bytes{0, 1}));
}

// Tests with this fixture run with the shipped conversion tables installed. The plain TEST cases
// of ClientToHostMatrix run without that step.
class ClientValuesToHost : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        hlx::test::installShippedTables();
    }
};

TEST(ClientToHostMatrix, DecFloatRoundingCodes) {
    const int32_t expected[] = {kTallixRoundHalfEven, kTallixRoundHalfUp, kTallixRoundDown, kTallixRoundCeiling,
                                kTallixRoundFloor,    kTallixRoundHalfDown, kTallixRoundUp,  kTallixRound05Up,
                                kTallixRound05Up};
    // Codes 0 to 7 each have their own mode. Code 8 and the largest value share the mode of code
    // 7, so an unknown code ends there and not in half-even.
    for (uint32_t code = 0; code < 9; ++code) EXPECT_EQ(decFloatRoundingFor(code), expected[code]) << code;
    EXPECT_EQ(decFloatRoundingFor(0xFFFFFFFF), kTallixRound05Up);
}

// outLength is the length the converter reports, which need not be the number of bytes written: it
// leaves out length fields and blanks. Text "AB" into VARCHAR reports 2 and writes 00 02 C1 C2.
struct EdgeCase {
    const char* name;
    int32_t clientType;
    Host host;
    Bytes source;
    uint32_t targetLength;
    Options options;
    uint32_t code;
    uint32_t outLength;
    Bytes written;  // the target's first bytes
};

// All checks are EXPECT and carry the row's name, so one failing row does not hide the ones after
// it.
void runCases(const std::vector<EdgeCase>& cases) {
    for (const EdgeCase& c : cases) {
        Call call = toHost(c.clientType, c.host, c.source, c.targetLength, c.options);
        EXPECT_EQ(call.code, c.code) << c.name;
        EXPECT_EQ(call.outLength, c.outLength) << c.name;
        EXPECT_EQ(head(call, c.written.size()), c.written) << c.name;
    }
}

// A date or time that is recognised reports length 6 whatever the width of the field. A text
// passed on to the host unparsed reports its own length: 29.02.2004 gives 10 and 2004-02 gives 7.
// An escape that breaks off early is an error and writes nothing.
TEST_F(ClientValuesToHost, TextSources) {
    Options pad;
    pad.pad = 1;
    // With CCSID 65535 the text is read as hexadecimal digits, so "4142" gives the two bytes 41 42
    // and then blanks. 12.345 with scale 2 is cut to 1234, or 04 D2, and reports the loss. 1E999
    // becomes infinity, but 1E300 into four bytes is out of range. Packed 12.5 at precision 5 is
    // 00 12 5F, with the sign in the last half byte; zoned -5 is F0 F0 D5, with the sign in the
    // last byte's high half.
    runCases({
        {"hex text into binary CHAR", 1, {452, 65535}, text("4142"), 4, {}, 0, 2, {0x41, 0x42, 0x40, 0x40}},
        {"invalid hex digit", 1, {452, 65535}, text("41G2"), 4, {}, kConvInvalidData, 2, {}},
        {"1E999 is infinity", 1, {480}, text("1E999"), 8, {}, 0, 8, {0x7F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"-1E999 single", 1, {480}, text("-1E999"), 4, {}, 0, 4, {0xFF, 0x80, 0, 0}},
        {"1E9 double", 1, {480}, text("1E9"), 8, {}, 0, 8, {0x41, 0xCD, 0xCD, 0x65, 0, 0, 0, 0}},
        {"1E300 single overflows", 1, {480}, text("1E300"), 4, {}, kConvOutOfRange, 4, {}},
        {"not a float", 1, {480}, text("x1"), 8, {}, kConvInvalidData, 8, {0xEE}},
        {"12.345 scale 2", 1, {500, 37, 0, 2}, text("12.345"), 2, {}, kConvValueCut, 2, {0x04, 0xD2}},
        {"400 scale 2", 1, {500, 37, 0, 2}, text("400"), 2, {}, kConvIntegerOutOfRange, 2, {0xEE}},
        {"text into SMALLINT", 1, {500}, text("-2"), 2, {}, 0, 2, {0xFF, 0xFE}},
        {"text into BIGINT", 1, {492}, text("1"), 8, {}, 0, 8, {0, 0, 0, 0, 0, 0, 0, 1}},
        {"text into DECIMAL", 1, {484, 37, 5, 1}, text("12.5"), 3, {}, 0, 3, {0x00, 0x12, 0x5F}},
        {"text into NUMERIC", 1, {488, 37, 3, 0}, text("-5"), 3, {}, 0, 3, {0xF0, 0xF0, 0xD5}},
        {"d escape, format 1", 1, {384, 37, 0, 0, 1}, text("{d '2004-02-29'}"), 8, {}, 0, 6,
         {0xF0, 0xF2, 0x61, 0xF2, 0xF9, 0x61, 0xF0, 0xF4}},
        {"plain ISO date", 1, {384, 37, 0, 0, 5, 1}, text("2004-02-29"), 10, {}, 0, 6,
         {0xF2, 0xF0, 0xF0, 0xF4, 0x60, 0xF0, 0xF2, 0x60, 0xF2, 0xF9}},
        {"ts escape into DATE", 1, {384, 37, 0, 0, 5, 1}, text("{ts '2004-02-29 10:00:00.000000'}"), 10, {},
         kConvPartLost, 6, {0xF2, 0xF0, 0xF0, 0xF4, 0x60}},
        {"other date text to the host", 1, {384, 37}, text("29.02.2004"), 10, {}, 0, 10,
         {0xF2, 0xF9, 0x4B, 0xF0, 0xF2}},
        {"short d escape", 1, {384, 37}, text("{d '2004"), 10, {}, kConvInvalidData, 0, {0xEE}},
        {"short ts escape", 1, {384, 37}, text("{ts '2004-02-29 10"), 10, {}, kConvInvalidData, 0, {0xEE}},
        {"short date-like text goes to the host", 1, {384, 37}, text("2004-02"), 10, {}, 0, 7, {0xF2, 0xF0}},
        {"t escape", 1, {388, 37, 0, 0, 0, 0}, text("{t '14:05:09'}"), 8, {}, 0, 6,
         {0xF1, 0xF4, 0x7A, 0xF0, 0xF5, 0x7A, 0xF0, 0xF9}},
        {"short time", 1, {388, 37}, text("14:05"), 8, {}, kConvInvalidData, 0, {0xEE}},
        {"timestamp text", 1, {392, 37}, text("2004-02-29 10:00:00"), 26, {}, 0, 26,
         {0xF2, 0xF0, 0xF0, 0xF4, 0x60, 0xF0, 0xF2, 0x60, 0xF2, 0xF9, 0x60, 0xF1, 0xF0, 0x4B}},
        {"timestamp into a short field", 1, {392, 37}, text("2004-02-29 10:00:00"), 20, {}, kConvValueCut, 26, {}},
        {"blob from hex text", 1, {404}, text("0aFF"), 2, {}, 0, 2, {0, 0, 0, 2, 0x0A, 0xFF}},
        {"blob text too long", 1, {404}, text("0aFF01"), 2, {}, kConvValueCut, 2, {0, 0, 0, 2, 0x0A, 0xFF}},
        {"wide hex into BLOB", 2, {404}, wide(u"0aFF"), 2, {}, 0, 2, {0, 0, 0, 2, 0x0A, 0xFF}},
        {"wide 12.5 into DECIMAL", 2, {484, 37, 5, 1}, wide(u"12.5"), 3, {}, 0, 3, {0x00, 0x12, 0x5F}},
        {"wide text into DATE", 2, {384, 37, 0, 0, 5, 1}, wide(u"{d '2004-02-29'}"), 10, {}, 0, 6, {0xF2, 0xF0}},
        {"text into DECFLOAT(16)", 1, {996, 37, 16}, text("1.5"), 8, {}, 0, 8, {0x22, 0x34, 0, 0, 0, 0, 0, 0x15}},
        {"bad DECFLOAT text", 1, {996, 37, 16}, text("1.5x"), 8, {}, kConvNotPossible, 8, {}},
        {"char text into VARCHAR", 1, {448, 37}, text("AB"), 5, pad, 0, 2, {0, 2, 0xC1, 0xC2}},
        {"char text into CHAR padded", 1, {452, 37}, text("AB"), 4, pad, 0, 2, {0xC1, 0xC2, 0x40, 0x40}},
        {"char text into CLOB", 1, {408, 37}, text("AB"), 4, {}, 0, 2, {0, 0, 0, 2, 0xC1, 0xC2}},
    });
}

TEST_F(ClientValuesToHost, NumberSources) {
    Options comma;
    comma.outputSeparator = 1;
    // The record holds precision 5, scale 2, a sign byte and then the unscaled number, lowest byte
    // first. 12345 is 0x3039, so the bytes 39 30 stand for -123.45. Into INTEGER that leaves -123,
    // or FF FF FF 85, with the cut reported.
    Bytes record(19, 0);
    record[0] = 5;
    record[1] = 2;
    record[2] = 0;  // negative
    record[3] = 12345 & 0xFF;
    record[4] = 12345 >> 8;
    // The code for a value that does not fit depends on the source: 40000 into SMALLINT gives
    // kConvOutOfRange from u16 but kConvIntegerOutOfRange from u32. A double is rounded into
    // DECIMAL, 2.26 to 2.3, yet a float is cut towards zero into INTEGER, -2.7 to -2, both with
    // code 0. VARGRAPHIC counts characters in its length field but bytes in outLength, so "-1"
    // gives 2 and 4. A scaled u64 too large for 64 bits must be refused, not wrapped.
    runCases({
        {"i8 -5 into CHAR(4) 37", 6, {452, 37}, valueBytes<int8_t>(-5), 4, {}, 0, 2, {0x60, 0xF5, 0x40, 0x40}},
        {"i8 -5 into CHAR(4) 1208", 6, {452, 1208}, valueBytes<int8_t>(-5), 4, {}, 0, 2, {0x2D, 0x35, 0x20, 0x20}},
        {"u16 40000 into SMALLINT", 7, {500}, valueBytes<uint16_t>(40000), 2, {}, kConvOutOfRange, 2, {}},
        {"u32 40000 into SMALLINT", 9, {500}, valueBytes<uint32_t>(40000), 2, {}, kConvIntegerOutOfRange, 2, {}},
        {"u32 into INTEGER", 9, {496}, valueBytes<uint32_t>(3000000000u), 4, {}, kConvIntegerOutOfRange, 4, {}},
        {"u64 into BIGINT", 12, {492}, valueBytes<uint64_t>(1ull << 63), 8, {}, kConvOutOfRange, 8, {}},
        {"i64 into INTEGER", 11, {496}, valueBytes<int64_t>(-5), 4, {}, 0, 4, {0xFF, 0xFF, 0xFF, 0xFB}},
        {"u64 max into FLOAT", 12, {480}, valueBytes<uint64_t>(UINT64_MAX), 8, {}, 0, 8,
         {0x43, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"2.26 into DECIMAL(5,1)", 14, {484, 37, 5, 1}, valueBytes<double>(2.26), 3, {}, 0, 3, {0x00, 0x02, 0x3F}},
        {"5 into DECIMAL(5,2)", 5, {484, 37, 5, 2}, valueBytes<uint8_t>(5), 3, {}, 0, 3, {0x00, 0x50, 0x0F}},
        {"i16 -1 into VARGRAPHIC 13488", 8, {464, 13488}, valueBytes<int16_t>(-1), 10, {}, 0, 4,
         {0, 2, 0, 0x2D, 0, 0x31}},
        {"i16 -1 into VARGRAPHIC 835", 8, {464, 835}, valueBytes<int16_t>(-1), 10, {}, kConvNotPossible, 0, {0, 0}},
        {"record into CHAR(7) with comma", 4, {452, 37}, record, 7, comma, 0, 7,
         {0x60, 0xF1, 0xF2, 0xF3, 0x6B, 0xF4, 0xF5}},
        {"record into INTEGER", 4, {496}, record, 4, {}, kConvValueCut, 4, {0xFF, 0xFF, 0xFF, 0x85}},
        {"bit 7 into VARCHAR", 3, {448, 37}, {7}, 5, {}, 0, 1, {0, 1, 0xF1}},
        {"bit into CHAR(0)", 3, {452, 37}, {1}, 0, {}, kConvOutOfRange, 1, {0xEE}},
        {"bit into GRAPHIC(1)", 3, {468, 13488}, {1}, 1, {}, kConvValueCut, 2, {0xEE}},
        {"bit into VARGRAPHIC(1)", 3, {464, 13488}, {1}, 1, {}, kConvOutOfRange, 2, {0, 0, 0xEE}},
        {"1e300 into SMALLINT", 14, {500}, valueBytes<double>(1e300), 2, {}, kConvOutOfRange, 2, {}},
        {"float 1e10 into SMALLINT is range-checked", 13, {500}, valueBytes<float>(1e10f), 2, {}, kConvOutOfRange, 2,
         {}},
        {"float -2.7 into INTEGER", 13, {496}, valueBytes<float>(-2.7f), 4, {}, 0, 4, {0xFF, 0xFF, 0xFF, 0xFE}},
        {"double 2^63 into BIGINT", 14, {492}, valueBytes<double>(9223372036854775808.0), 8, {}, kConvOutOfRange, 8,
         {}},
        {"NaN into scaled", 14, {496, 37, 0, 2}, valueBytes<double>(std::numeric_limits<double>::quiet_NaN()), 4, {},
         kConvOutOfRange, 4, {}},
        {"u64 scaled overflow", 12, {496, 37, 0, 9}, valueBytes<uint64_t>(UINT64_MAX / 5), 4, {}, kConvOutOfRange, 4,
         {}},
        {"double into DECFLOAT(16)", 14, {996, 37, 16}, valueBytes<double>(1.5), 8, {}, 0, 8,
         {}},
        {"1e300 into DECIMAL text is measured", 14, {484, 37, 31, 2}, valueBytes<double>(1e300), 16, {},
         kConvIntegerOutOfRange, 16, {}},
        {"%G into CHAR", 14, {452, 1208}, valueBytes<double>(0.5), 4, {}, 0, 3, {'0', '.', '5', ' '}},
    });
}

TEST_F(ClientValuesToHost, BinaryDateTimeAndHostFormSources) {
    Options pad;
    pad.pad = 1;
    DateRecord leap{2004, 2, 29};
    DateRecord early{1939, 12, 31};
    TimeRecord afternoon{14, 5, 9};
    // Two timestamps of the same day differ only in the time. Going into DATE, ten o'clock loses
    // something and reports kConvPartLost, while midnight loses nothing and gives 0.
    TimestampRecord tenOClock{2004, 2, 29, 10, 0, 0, 0};
    TimestampRecord midnight{2004, 2, 29, 0, 0, 0, 0};
    // Binary data is not translated, but its filling follows the target: 40 for CHAR, 00 for
    // VARBINARY, and 00 20 for GRAPHIC 13488, where an odd third byte is first completed with 00
    // and the reported length becomes 4. Without the pad flag the rest of the field is left alone.
    // Client type 19 already holds host bytes: characters are copied, a SMALLINT is still swapped
    // from 12 34 to 34 12, and a locator is taken over unchanged.
    runCases({
        {"binary into CHAR padded", 15, {452, 37}, {1, 2, 3}, 5, pad, 0, 3, {1, 2, 3, 0x40, 0x40}},
        {"binary into CHAR unpadded", 15, {452, 37}, {1, 2, 3}, 5, {}, 0, 3, {1, 2, 3, 0xEE, 0xEE}},
        {"binary into GRAPHIC 13488", 15, {468, 13488}, {1, 2, 3}, 6, pad, 0, 4, {1, 2, 3, 0, 0, 0x20}},
        {"binary into VARBINARY", 15, {908}, {1, 2, 3}, 5, pad, 0, 3, {0, 3, 1, 2, 3, 0, 0}},
        {"binary too long", 15, {452}, {1, 2, 3}, 2, {}, kConvValueCut, 2, {1, 2}},
        {"3 bytes into SMALLINT", 15, {500}, {1, 2, 3}, 2, {}, kConvValueCut, 2, {1, 2}},
        {"binary into DBCLOB", 15, {412, 13488}, {0, 0x41, 0, 0x42}, 8, {}, 0, 4, {0, 0, 0, 2, 0, 0x41}},
        {"date format 4", 16, {384, 37, 0, 0, 4, 0}, valueBytes(leap), 10, {}, 0, 6,
         {0xF0, 0xF2, 0x61, 0xF2, 0xF9, 0x61, 0xF2, 0xF0, 0xF0, 0xF4}},
        {"1939 with format 1", 16, {384, 37, 0, 0, 1, 0}, valueBytes(early), 10, {}, kConvYearOutOfRange, 8,
         {0xEE}},
        {"time format 1", 17, {388, 37, 0, 0, 1, 0}, valueBytes(afternoon), 8, {}, 0, 6,
         {0xF0, 0xF2, 0x7A, 0xF0, 0xF5, 0x40, 0xD7, 0xD4}},
        {"timestamp with a time into DATE", 18, {384, 37, 0, 0, 5, 1}, valueBytes(tenOClock), 10, {}, kConvPartLost,
         6, {0xF2, 0xF0, 0xF0, 0xF4}},
        {"midnight timestamp into DATE", 18, {384, 37, 0, 0, 5, 1}, valueBytes(midnight), 10, {}, 0, 6, {0xF2}},
        {"date into VARGRAPHIC 1200", 16, {464, 1200, 0, 0, 5, 1}, valueBytes(leap), 40, {}, 0, 20,
         {0, 10, 0, '2', 0, '0', 0, '0', 0, '4', 0, '-'}},
        {"date into GRAPHIC 835", 16, {468, 835, 0, 0, 5, 1}, valueBytes(leap), 40, {}, kConvNotPossible, 0, {0xEE}},
        {"date into TIMESTAMP", 16, {392, 37}, valueBytes(leap), 26, {}, 0, 26,
         {0xF2, 0xF0, 0xF0, 0xF4, 0x60, 0xF0, 0xF2, 0x60, 0xF2, 0xF9, 0x60, 0xF0, 0xF0}},
        {"0u into NUMERIC(3)", 19, {488, 37, 3}, text("0u"), 3, {}, 0, 3, {0xF0, 0xF0, 0xD5}},
        {"host form VARCHAR", 19, {448}, {0xC1, 0xC2}, 4, {}, 0, 2, {0, 2, 0xC1, 0xC2}},
        {"host form SMALLINT", 19, {500}, {0x12, 0x34}, 2, {}, 0, 2, {0x34, 0x12}},
        {"locator copy", 19, {960}, {1, 2, 3, 4}, 4, {}, 0, 4, {1, 2, 3, 4}},
        {"u32 into XML locator", 9, {2452}, {1, 2, 3, 4}, 4, {}, 0, 4, {1, 2, 3, 4}},
    });
}

TEST_F(ClientValuesToHost, CharacterTextMatchesIconv) {
    // Every byte from 0x20 up is sent in a single call, except the control character 0x7F, so
    // result byte i belongs to all[i] as long as the conversion is one byte to one byte.
    Bytes all;
    for (int i = 0x20; i < 0x100; ++i)
        if (i != 0x7F) all.push_back(static_cast<uint8_t>(i));
    for (auto [ccsid, name] : {std::pair<uint16_t, const char*>{37, "IBM037"}}) {
        hlx::test::Iconv peer(name, "CP1252");
        Options pad;
        pad.pad = 1;
        for (const Options& options : {Options{}, pad}) {
            for (int32_t hostType : {452, 448}) {
                // VARCHAR, 448, has two length bytes before its text and CHAR, 452, has none, so
                // every comparison below is shifted by the prefix.
                uint32_t prefix = hostType == 448 ? 2 : 0;
                // The ten bytes beyond the text give the check of the tail something to look at.
                Call call = toHost(1, {hostType, ccsid}, all, static_cast<uint32_t>(all.size()) + 10, options);
                // Characters that CCSID 37 lacks are substituted (6107).
                EXPECT_TRUE(call.code == 0 || call.code == 6107) << name << " " << hostType << " " << call.code;
                EXPECT_EQ(call.outLength, all.size()) << name;
                for (size_t i = 0; i < all.size(); ++i) {
                    char in = static_cast<char>(all[i]), out = 0;
                    // A byte that the peer cannot turn into exactly one byte is left out, for
                    // instance 0x80, the euro sign, which CCSID 37 lacks. What the converter puts
                    // there is not compared.
                    if (peer.convert(&in, 1, &out, 1) != 1) continue;
                    EXPECT_EQ(call.target[prefix + i], static_cast<uint8_t>(out)) << name << " byte " << int(all[i]);
                }
                uint8_t tail = call.target[prefix + all.size()];
                // The first byte behind the text tells whether the field was filled: a blank with
                // the pad flag, the untouched 0xEE without it. This holds for VARCHAR as well as
                // for CHAR.
                EXPECT_EQ(tail, options.pad ? 0x40 : 0xEE) << name << " " << hostType;
            }
        }
    }
}

TEST_F(ClientValuesToHost, AFailedAllocationGivesNotEnoughMemory) {
    if (!kArrayNewReplaced) GTEST_SKIP() << "allocations cannot be refused under AddressSanitizer";
    // A number text of 150 characters needs a heap buffer.
    std::string digits(150, '1');
    // The flag is up for this one call only and goes down before the first check, so that no array
    // allocation of the test framework is refused.
    failArrayAllocations = true;
    Call call = toHost(1, {484, 37, 31, 0}, text(digits), 16);
    failArrayAllocations = false;
    EXPECT_EQ(call.code, 8u);
    // 16 bytes and the four extra ones still hold the filler, so the failure was noticed before
    // anything was written.
    EXPECT_EQ(call.target, Bytes(20, 0xEE));
    // The same call with memory available fails for another reason, 150 digits against a precision
    // of 31. That shows the code 8 came from the refused allocation and not from the value.
    EXPECT_EQ(toHost(1, {484, 37, 31, 0}, text(digits), 16).code, kConvIntegerOutOfRange);
}

// The text-to-bytes cases of the decimal64 and decimal128 encoding tests (precision 16 or 34,
// rounding half-even: code 0), through ConvertCToHost into DECFLOAT.
TEST(ClientToHostMatrix, DecFloatTextsEncodeAsTheReferenceCases) {
    // The precision also fixes the size of the result: 16 digits take 8 bytes and 34 digits take
    // 16.
    for (auto [file, precision] : {std::pair<const char*, uint16_t>{"ddEncode", 16}, {"dqEncode", 34}}) {
        std::filesystem::path path = std::filesystem::path(hlx::test::decTestDirectory()) / (std::string(file) + ".decTest");
        // GTEST_SKIP leaves the whole test and not just this round, so a missing first file means
        // that the second one is not read either.
        if (hlx::test::decTestDirectory().empty() || !std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
        std::ifstream in(path);
        std::string line;
        int compared = 0;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string id, op, operand, arrow, result, extra;
            // Only lines of the form "id apply operand -> result" are used. Comments, directives
            // and other operations fail one of these tests and are passed over.
            if (!(words >> id >> op >> operand >> arrow >> result) || op != "apply" || arrow != "->") continue;
            // The result has to be a # and two hexadecimal digits per byte, 17 characters for 8
            // bytes and 33 for 16. An operand that begins with # is an encoded value and not a
            // text, so it is no input for this conversion.
            if (result.size() != 1 + 2u * (precision == 16 ? 8 : 16) || result[0] != '#' || operand[0] == '#') continue;
            if (words >> extra) continue;  // cases with conditions
            // Quotes around an operand belong to the test file's notation and not to the number,
            // so '1.5' is passed on as 1.5.
            if (operand.front() == '\'') operand = operand.substr(1, operand.size() - 2);
            Bytes expected;
            for (size_t i = 1; i + 1 < result.size(); i += 2)
                expected.push_back(static_cast<uint8_t>(std::stoul(result.substr(i, 2), nullptr, 16)));
            Call call = toHost(1, {996, 37, precision}, text(operand), static_cast<uint32_t>(expected.size()));
            EXPECT_EQ(call.code, 0u) << id;
            EXPECT_EQ(head(call, expected.size()), expected) << id << " " << operand;
            ++compared;
        }
        // A file whose lines all failed the filters would compare nothing and still pass, so a
        // minimum number of compared cases is demanded.
        EXPECT_GT(compared, 50) << file;
    }
}

// Each value to host and back through ConvertHostToC: the value again, or its normal form.
TEST_F(ClientValuesToHost, RoundTripsGiveTheValueBack) {
    struct Trip {
        const char* name;
        int32_t clientType;
        Host host;
        Bytes value;
        uint32_t hostLength;
        int32_t backType;
        Bytes back;  // what comes back, when it is not the value
    };
    DateRecord date{2004, 2, 29};
    TimeRecord time{14, 5, 9};
    TimestampRecord stamp{2004, 2, 29, 10, 11, 12, 123456000};
    // An empty last field means that the value itself must come back. Only the DECIMAL text needs
    // another form, since its leading zero is not kept: -012.50 returns as -12.50. The scaled i32
    // is stored as -123400 and has to be divided again on the way back.
    const Trip trips[] = {
        {"i16", 8, {500}, valueBytes<int16_t>(-1234), 2, 8, {}},
        {"i32 scaled", 10, {496, 37, 0, 2}, valueBytes<int32_t>(-1234), 4, 10, {}},
        {"i64", 11, {492}, valueBytes<int64_t>(INT64_MIN), 8, 11, {}},
        {"u16 into INTEGER", 7, {496}, valueBytes<uint16_t>(65535), 4, 7, {}},
        {"double", 14, {480}, valueBytes<double>(-0.1), 8, 14, {}},
        {"float", 13, {480}, valueBytes<float>(3.5f), 4, 13, {}},
        {"text into DECIMAL", 1, {484, 37, 7, 2}, text("-012.50"), 4, 1, text("-12.50")},
        {"text into NUMERIC", 1, {488, 37, 5, 1}, text("7.2"), 5, 1, text("7.2")},
        {"text into VARCHAR", 1, {448, 37}, text("Hello, 1!"), 20, 1, text("Hello, 1!")},
        {"text into DECFLOAT", 1, {996, 37, 34}, text("-1.50E+10"), 16, 1, text("-1.50E+10")},
        {"date", 16, {384, 37, 0, 0, 5, 1}, valueBytes(date), 10, 16, {}},
        {"time", 17, {388, 37, 0, 0, 0, 0}, valueBytes(time), 8, 17, {}},
        {"timestamp", 18, {392, 37}, valueBytes(stamp), 26, 18, {}},
    };
    for (const Trip& t : trips) {
        Call host = toHost(t.clientType, t.host, t.value, t.hostLength);
        // A failed first half ends the test, because the way back would otherwise read filler
        // bytes as a host value.
        ASSERT_EQ(host.code, 0u) << t.name;
        // These fields must match what toHost passed for the same host. With another scale or date
        // format the way back would misread bytes that were written correctly.
        SqlFieldDesc hostDesc{};
        hostDesc.ccsid = t.host.ccsid;
        hostDesc.precision = t.host.precision;
        hostDesc.scale = t.host.scale;
        hostDesc.dateTimeFormat = t.host.format;
        hostDesc.dateTimeSeparator = t.host.separator;
        SqlFieldDesc client{};
        client.ccsid = 1252;
        ConvertOptions options{};
        Bytes back(64, 0);
        uint32_t outLength = 0;
        // On the way to the host the length left out the two length bytes of a VARCHAR; as a
        // source they are counted, so a field of 20 is passed as 22.
        uint32_t sourceLength = t.hostLength + (t.host.type == 448 ? 2 : 0);
        uint32_t code = ConvertHostToC(t.host.type, t.backType, host.target.data(), back.data(), sourceLength,
                                       static_cast<uint32_t>(back.size()), &hostDesc, &client, &outLength, nullptr,
                                       &options);
        EXPECT_EQ(code, 0u) << t.name;
        const Bytes& expected = t.back.empty() ? t.value : t.back;
        // The Call is only a wrapper so that head can be used. Just the first expected.size()
        // bytes are compared, and the reported length is not.
        EXPECT_EQ(head(Call{0, 0, back}, expected.size()), expected) << t.name;
    }
}

hlx::os::WallTime justAfterMidnightUtc() { return {1078012800 + 30, 0}; }  // 2004-02-29 00:00:30 UTC

TEST_F(ClientValuesToHost, TimeIntoTimestampTakesTodayInLocalTime) {
    auto previous = hlx::os::setWallClockForTesting(justAfterMidnightUtc);
    const char* oldTz = std::getenv("TZ");
    // The text is copied because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    std::string saved = oldTz ? oldTz : "";
    TimeRecord time{14, 5, 9};
    // The time of day comes from the value and only the date from the clock. A TZ offset counts
    // westwards, so JST-9 lies nine hours ahead: there it is 09:00:30 on the 29th. In EST5 it is
    // still 19:00:30 on the 28th, hence the earlier date.
    const std::pair<const char*, const char*> zones[] = {{"UTC0", "2004-02-29-14.05.09.000000"},
                                                         {"JST-9", "2004-02-29-14.05.09.000000"},
                                                         {"EST5", "2004-02-28-14.05.09.000000"}};
    for (auto [zone, expected] : zones) {
        setenv("TZ", zone, 1);
        tzset();
        // CCSID 1208 is UTF-8, so the host bytes can be compared directly with the expected ASCII
        // text.
        Call call = toHost(17, {392, 1208}, valueBytes(time), 26);
        EXPECT_EQ(call.code, 0u) << zone;
        EXPECT_EQ(std::string(call.target.begin(), call.target.begin() + 26), expected) << zone;
    }
    // The zone and the clock belong to the whole process. A variable that was not set before has
    // to be removed again, since an empty TZ is not the same as none, and tzset must follow for
    // the restored zone to take effect.
    if (oldTz) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    hlx::os::setWallClockForTesting(previous);
}

}  // namespace
