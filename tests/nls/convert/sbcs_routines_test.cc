// The single-byte routines over the shipped tables, every byte and random text against glibc iconv
// (with the committed differences), and their conventions: errors and their index, short targets,
// padding, the byte order of 1202.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "nls/convert/converter_fixture.h"
#include "nls/convert/nl_convert_codes.h"
#include "nls/convert/table_reference.h"

namespace {

using Bytes = std::vector<uint8_t>;
using hlx::test::ConverterTest;
using hlx::test::referenceCharacters;

// The tests that loop over this list expect type 2 towards 13488 and type 15 back, so an added
// CCSID must be single-byte and have both a shipped table and a reference.
constexpr uint32_t kCcsids[] = {37, 273, 500, 1140, 1252, 437, 850};

Bytes allBytes() {
    Bytes b(256);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int i = 0; i < 256; ++i) b[i] = static_cast<uint8_t>(i);
    return b;
}

TEST_F(ConverterTest, EveryByteToUcs2IsTheReferenceCharacter) {
    for (uint32_t ccsid : kCcsids) {
        const auto reference = referenceCharacters(ccsid);
        PiNlConverter* c = get(ccsid, 13488);
        ASSERT_TRUE(c->isValid()) << ccsid;
        EXPECT_EQ(c->type(), 2u);
        for (int b = 1; b < 256; ++b) {
            // The 0x40 keeps the tested byte from being the last one. The target of 4 bytes holds
            // both units, and only the first is checked.
            uint32_t rc = 0;
            const Bytes out = run(c, {static_cast<uint8_t>(b), 0x40}, 4, &rc);
            // 13488 has the high byte first, so 0x00 0x41 is read as 0x0041.
            const uint16_t value = static_cast<uint16_t>((out[0] << 8) | out[1]);
            if (reference[b]) {
                EXPECT_EQ(value, *reference[b]) << ccsid << " byte " << b;
                EXPECT_EQ(rc, 0u) << ccsid << " byte " << b;
            } else {
                EXPECT_EQ(rc, kNlSubstituted) << ccsid << " byte " << b;
            }
        }
    }
}

TEST_F(ConverterTest, EveryCharacterFromUcs2IsTheReferenceByte) {
    for (uint32_t ccsid : kCcsids) {
        const auto reference = referenceCharacters(ccsid);
        PiNlConverter* c = get(13488, ccsid);
        ASSERT_TRUE(c->isValid()) << ccsid;
        EXPECT_EQ(c->type(), 15u);
        for (int b = 0; b < 256; ++b) {
            // Bytes without a reference character have no unit to convert back.
            if (!reference[b]) continue;
            const char16_t unit = *reference[b];
            uint32_t rc = 0;
            const Bytes out = run(c, {static_cast<uint8_t>(unit >> 8), static_cast<uint8_t>(unit)}, 1, &rc);
            EXPECT_EQ(rc, 0u) << ccsid << " U+" << std::hex << uint32_t{unit};
            // The first byte of the character: a character of two bytes maps back to the lower.
            int first = 0;
            while (reference[first] != unit) ++first;
            EXPECT_EQ(out[0], first) << ccsid << " U+" << std::hex << uint32_t{unit};
        }
    }
}

TEST_F(ConverterTest, SingleBytePairsMatchTheReferenceThroughUnicode) {
    const uint32_t pairs[][2] = {{37, 1252}, {1252, 37}, {37, 437}, {437, 37}, {37, 850}, {850, 37}};
    for (const auto& pair : pairs) {
        const auto from = referenceCharacters(pair[0]);
        const auto to = referenceCharacters(pair[1]);
        PiNlConverter* c = get(pair[0], pair[1]);
        ASSERT_TRUE(c->isValid());
        EXPECT_EQ(c->type(), 1u);
        uint32_t rc = 0;
        // The return code is not checked, because the text holds 0x00 before its end and so always
        // includes a substitution.
        const Bytes out = run(c, allBytes(), 256, &rc);
        for (int b = 1; b < 256; ++b) {
            int expected = -1;
            // The test of from[b] keeps expected at -1 when the source byte has no character.
            // Without it, two empty optionals would compare equal and any unassigned target byte
            // would pass as a match.
            for (int t = 0; t < 256 && expected < 0 && from[b]; ++t) {
                if (to[t] == from[b]) expected = t;
            }
            // out[0] serves as the substitution mark, since the leading 0x00 is itself
            // unconvertible. That is why the loop starts at 1.
            if (expected >= 0) EXPECT_EQ(out[b], expected) << pair[0] << "->" << pair[1] << " byte " << b;
            else EXPECT_EQ(out[b], out[0]) << pair[0] << "->" << pair[1] << " byte " << b << " is not the mark";
        }
    }
}

TEST_F(ConverterTest, RandomTextRoundTripsThroughUcs2) {
    // The fixed seed gives the same text on every run, so a failing index can be reproduced.
    std::mt19937 random(12345);
    for (uint32_t ccsid : kCcsids) {
        const auto reference = referenceCharacters(ccsid);
        Bytes text;
        while (text.size() < 4096) {
            const auto b = static_cast<uint8_t>(random());
            // Leaving out 0x00 and bytes without a character makes every byte convertible, so both
            // directions must return 0.
            if (b != 0 && reference[b]) text.push_back(b);
        }
        uint32_t rc = 0;
        const Bytes wide = run(get(ccsid, 13488), text, 8192, &rc);
        ASSERT_EQ(rc, 0u);
        for (size_t i = 0; i < text.size(); ++i) {
            ASSERT_EQ((wide[2 * i] << 8) | wide[2 * i + 1], *reference[text[i]]) << ccsid << " at " << i;
        }
        const Bytes back = run(get(13488, ccsid), wide, 4096, &rc);
        ASSERT_EQ(rc, 0u);
        for (size_t i = 0; i < text.size(); ++i) {
            // Where two bytes share one character, the way back yields the lower, so the round
            // trip is compared with that byte and not with the original. The search ends at
            // text[i] at the latest.
            int first = 0;
            while (reference[first] != reference[text[i]]) ++first;
            ASSERT_EQ(back[i], first) << ccsid << " at " << i;
        }
    }
}

TEST_F(ConverterTest, UnconvertibleCharactersGiveTheirFirstIndex) {
    // In the last row the units are 0041, 4E00, 0042 and 4E01. Two of them are missing from 37,
    // and the first has index 1, where a byte offset would be 2.
    struct Case {
        uint32_t source, target;
        Bytes text;
        uint32_t count, index;
    } cases[] = {
        {37, 13488, {0xC1, 0x00, 0xC2, 0x00}, 1, 1},             // 0x00 before the end; a last 0x00 is none
        {1252, 13488, {0x41, 0x42, 0x81, 0x43}, 0, 0},           // 0x81 has its control in the table
        {37, 1252, {0xC1, 0x00, 0xC1, 0x00, 0xC1}, 2, 1},
        {13488, 37, {0x00, 0x41, 0x4E, 0x00, 0x00, 0x42, 0x4E, 0x01}, 2, 1},  // units, not bytes
    };
    for (const Case& c : cases) {
        NlConvertResult result{};
        uint32_t rc = 0;
        // 64 bytes are more than any row needs, so a short target can't affect the return code.
        run(get(c.source, c.target), c.text, 64, &rc, &result);
        EXPECT_EQ(rc, c.count ? kNlSubstituted : 0u) << c.source << "->" << c.target;
        EXPECT_EQ(result.errorCount, c.count);
        // The index is 0 when nothing failed as well as when the first character did, so it means
        // something only with a nonzero count.
        EXPECT_EQ(result.firstErrorIndex, c.index);
    }
}

TEST_F(ConverterTest, SubstituteByteFollowsTheTargetFamily) {
    uint32_t rc = 0;
    EXPECT_EQ(run(get(13488, 37), {0x00, 0x41}, 1, &rc)[0], 0xC1);
    // The mark depends on the target: 0x3F for 37, but 0x7F for 437 below.
    EXPECT_EQ(run(get(13488, 37), {0x4E, 0x00}, 1, &rc)[0], 0x3F);
    EXPECT_EQ(rc, kNlSubstituted);
    EXPECT_EQ(run(get(13488, 437), {0x4E, 0x00}, 1, &rc)[0], 0x7F);
    // An odd last byte is no unit.
    NlConvertResult result{};
    run(get(13488, 37), {0x00, 0x41, 0x00}, 4, &rc, &result);
    EXPECT_EQ(result.targetLength, 1u);
}

TEST_F(ConverterTest, ShortTargetsHoldTheLeadingPartAndTellTheSizeNeeded) {
    // needed is the size of the full result, not of the part written. In the second row the return
    // code reports just the substitution, and only needed 3 against a target of 2 shows that text
    // was cut. In the third, 3 bytes hold one and a half units, so a cut can fall inside a
    // character.
    struct Case {
        uint32_t source, target;
        Bytes text;
        uint32_t targetLength, rc, needed;
        Bytes expected;
    } cases[] = {
        {37, 1252, {0xC1, 0xC2, 0xC3}, 2, kNlTargetTooSmall, 3, {0x41, 0x42}},
        {37, 1252, {0xC1, 0x00, 0xC3}, 2, kNlSubstituted, 3, {0x41, 0x00}},  // 6107 wins over 111
        {37, 13488, {0xC1, 0xC2}, 3, kNlTargetTooSmall, 4, {0x00, 0x41, 0x00}},
        {37, 1202, {0xC1, 0xC2}, 3, kNlTargetTooSmall, 4, {0x41, 0x00, 0x42}},
        {13488, 37, {0x00, 0x41, 0x00, 0x42}, 1, kNlTargetTooSmall, 2, {0xC1}},
        {1202, 37, {0x41, 0x00, 0x42, 0x00}, 2, 0, 2, {0xC1, 0xC2}},
        {37, 37, {1, 2, 3}, 2, kNlTargetTooSmall, 3, {1, 2}},
    };
    for (const Case& c : cases) {
        NlConvertResult result{};
        uint32_t rc = 0;
        const Bytes out = run(get(c.source, c.target), c.text, c.targetLength, &rc, &result);
        EXPECT_EQ(rc, c.rc) << c.source << "->" << c.target;
        EXPECT_EQ(result.targetLength, c.needed) << c.source << "->" << c.target;
        EXPECT_EQ(out, c.expected) << c.source << "->" << c.target;
    }
}

TEST_F(ConverterTest, EachPadCodeFillsTheRest) {
    // Padding works on the bytes left over. With code 7 and one byte in a target of 6, five bytes
    // remain: two pairs 0x00 0x20 fit and the fifth keeps its earlier 0xEE. Code 0 leaves the
    // whole rest untouched. Code 3 puts single 0x20 bytes even into a 13488 target, where two of
    // them read as the unit 0x2020.
    struct Case {
        uint32_t source, target, pad;
        Bytes text;
        uint32_t targetLength;
        Bytes expected;
    } cases[] = {
        {37, 37, 4, {1, 2, 3}, 6, {1, 2, 3, 0x40, 0x40, 0x40}},
        {37, 37, 7, {1}, 6, {1, 0x00, 0x20, 0x00, 0x20, 0xEE}},  // an odd last byte stays
        {37, 37, 0, {1}, 3, {1, 0xEE, 0xEE}},
        {37, 1252, 6, {0xC1}, 3, {0x41, 0x40, 0x40}},             // single-byte padding: the first byte
        {37, 1252, 5, {0xC1}, 3, {0x41, 0x20, 0x20}},
        {37, 13488, 7, {0xC1}, 7, {0x00, 0x41, 0x00, 0x20, 0x00, 0x20, 0xEE}},
        {37, 13488, 3, {0xC1}, 4, {0x00, 0x41, 0x20, 0x20}},
        {13488, 37, 4, {0x00, 0x41}, 3, {0xC1, 0x40, 0x40}},
        {13488, 37, 2, {0x00, 0x41}, 2, {0xC1, 0x00}},
    };
    for (const Case& c : cases) {
        uint32_t rc = 0;
        const Bytes out = run(get(c.source, c.target, c.pad), c.text, c.targetLength, &rc);
        // Filling the rest is a normal outcome and does not change the return code.
        EXPECT_EQ(rc, 0u);
        EXPECT_EQ(out, c.expected) << c.source << "->" << c.target << " pad " << c.pad;
    }
}

TEST_F(ConverterTest, MixedSourcesConvertTheirSingleBytePart) {
    // 930's single-byte part is 290: 930 -> 290 is a copy; shift codes count as errors in type 8.
    EXPECT_EQ(get(930, 290)->type(), kNlTypeCopy);
}

}  // namespace
