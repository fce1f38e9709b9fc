// The double-byte routines: host mixed text to and from UCS-2 and PC mixed text against glibc iconv
// over tables written from iconv itself (so the routines alone are under test: shift states, runs,
// the single-byte component), and the defined edges: room rules, cut characters, the reverse solidus
// per CCSID, substitutes, surrogate units, the byte order of 1202, text without shift codes.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "nls/convert/converter_fixture.h"
#include "nls/convert/dbcs_table_writer.h"
#include "nls/convert/nl_convert_codes.h"

namespace {

using hlx::test::Bytes;
using hlx::test::ConverterTest;
using hlx::test::dbcsTableImage;
using hlx::test::hostEncoding;
using hlx::test::iconvBytes;
using hlx::test::oneUnit;

using hlx::test::HostCcsid;
using hlx::test::randomHostText;
using hlx::test::randomUnitText;
using hlx::test::ucs2;
// Several tests write tables for kHost[0] and then ask for 930 by number, so 930 must stay the
// first entry of this list.
constexpr const auto& kHost = hlx::test::kHostMixedCcsids;

// Tests work on table files: a test writes the files of its pair into dir() and only then asks
// get() for the converter that reads them.
class DbcsRoutines : public ConverterTest {
  protected:
    std::string dir() const { return hlx::test::commonDirectory(); }

    // The single-byte part to 13488 (256 big-endian units), from iconv's host converter.
    Bytes singleUnits(const char* name) {
        Bytes map;
        // The unit of byte 0x00 fills the entry of each byte that has no unit of its own. The map
        // so keeps its 256 entries of two bytes, and such entries equal entry 0.
        const uint16_t mark = oneUnit(name, {0x00}).value_or(0);
        for (int b = 0; b < 256; ++b) {
            std::optional<uint16_t> u;
            // The two shift codes are left out because alone they only change iconv's state and
            // give no character; they receive the mark.
            if (b != 0x0E && b != 0x0F) u = oneUnit(name, {static_cast<uint8_t>(b)});
            const uint16_t v = u.value_or(mark);
            map.push_back(static_cast<uint8_t>(v >> 8)), map.push_back(static_cast<uint8_t>(v));
        }
        return map;
    }
    // host -> 13488 and 13488 -> host, and the component sbcsPart -> 13488.
    // Some CCSIDs share a single-byte part: each test of a CCSID starts with empty caches.
    void writeHostTables(const HostCcsid& h) {
        nlConverterCacheClear();
        nlTableCacheClear();
        const char* name = h.iconvName;
        const Bytes units = singleUnits(name);
        ASSERT_TRUE(hlx::test::writeTableFile(dir(), h.ccsid, 13488,
                                              dbcsTableImage(
                                                  h.ccsid, 13488,
                                                  [&](uint8_t l, uint8_t t) {
                                                      // iconvBytes opens a new descriptor for each call,
                                                      // which starts in the single-byte state. The pair
                                                      // therefore needs its own shift-out and shift-in, or
                                                      // it would be read as two single bytes.
                                                      return oneUnit(name, {0x0E, l, t, 0x0F});
                                                  },
                                                  units)));
        // The way back is indexed by the unit itself, its high byte as the lead and its low byte
        // as the trail. It carries no related single-byte map, as the last argument is empty.
        ASSERT_TRUE(
            hlx::test::writeTableFile(dir(), 13488, h.ccsid,
                                      dbcsTableImage(13488, h.ccsid,
                                                     [&](uint8_t hi, uint8_t lo) -> std::optional<uint16_t> {
                                                         const auto e = hostEncoding(name, (hi << 8) | lo);
                                                         // A unit that iconv writes as one single byte gets
                                                         // no value here, so its entry becomes the substitute
                                                         // of the host CCSID. Its byte has to come from the
                                                         // single-byte table written below.
                                                         if (e && e->dbcs) return e->value;
                                                         return std::nullopt;
                                                     },
                                                     {})));
        Bytes sbcs(6, 0);
        // The single-byte file is a header of 6 bytes and 256 entries of 2 bytes: 6 + 512 = 518.
        // The length is stored low byte first, while the 0x0004 in bytes 4 and 5 is stored high
        // byte first.
        hlx::platform::put32le(sbcs.data(), 518);
        sbcs[5] = 0x04;
        sbcs.insert(sbcs.end(), units.begin(), units.end());
        // The file name is made from the single-byte part and not from h.ccsid, so two CCSIDs with
        // the same part write the same file, one over the other.
        ASSERT_TRUE(hlx::test::writeTableFile(dir(), nlCcsidDescriptor(h.ccsid)->sbcsPart, 13488, sbcs));
    }

    // With room 0 the output is cut to the converted length after success or substitution only.
    // With a given room it keeps that size, so that pads can be compared; bytes the routine did
    // not write still hold 0xEE.
    static uint32_t convert(const PiNlConverter* c, const Bytes& in, Bytes* out, NlConvertResult* r,
                            uint32_t room = 0) {
        return hlx::test::convertInto(c, in, out, r, room);
    }
};

TEST_F(DbcsRoutines, HostMixedTextToUcs2IsIconvs) {
    // The fixed seed makes a failing round number repeatable with the same build.
    std::mt19937 rng(930);
    for (const HostCcsid& h : kHost) {
        writeHostTables(h);
        PiNlConverter* c = get(h.ccsid, 13488);
        ASSERT_TRUE(c->isValid()) << h.ccsid;
        ASSERT_EQ(c->type(), 10u);
        std::vector<uint8_t> singles;
        for (int b = 1; b < 256; ++b) {
            // Only bytes that iconv decodes to one unit are used, since iconv has to accept the
            // whole text for there to be an expected result.
            if (b != 0x0E && b != 0x0F && oneUnit(h.iconvName, {static_cast<uint8_t>(b)}))
                singles.push_back(b);
        }
        std::vector<std::pair<uint8_t, uint8_t>> doubles;
        for (const auto& p : hlx::test::rangePairs(nlCcsidDescriptor(h.ccsid))) {
            const auto u = oneUnit(h.iconvName, {0x0E, p.first, p.second, 0x0F});
            // A pair that decodes to U+FFFD is dropped: its table entry would equal the
            // substitute, and the conversions below must return 0.
            if (u && *u != 0xFFFD) doubles.push_back(p);
        }
        // A short list would let the rounds pass while testing almost nothing, for instance if
        // iconv refused most pairs.
        ASSERT_GT(doubles.size(), 1000u) << h.ccsid;
        for (int round = 0; round < 200; ++round) {
            const Bytes text = randomHostText(rng, singles, doubles);
            const auto expected = iconvBytes(h.iconvName, "UTF-16BE", text);
            ASSERT_TRUE(expected) << h.ccsid;
            Bytes out;
            NlConvertResult r;
            ASSERT_EQ(convert(c, text, &out, &r), 0u) << h.ccsid;
            ASSERT_EQ(out, *expected) << h.ccsid << " round " << round;
        }
    }
}

TEST_F(DbcsRoutines, Ucs2ToHostMixedTextIsIconvs) {
    std::mt19937 rng(939);
    for (const HostCcsid& h : kHost) {
        writeHostTables(h);
        PiNlConverter* c = get(13488, h.ccsid);
        ASSERT_TRUE(c->isValid()) << h.ccsid;
        ASSERT_EQ(c->type(), 17u);
        // The same units that went into the single-byte table, needed below to find which byte a
        // search from 0 upwards meets first.
        const Bytes units = singleUnits(h.iconvName);
        // Units iconv writes as one character that the routine's rules give the same: the single-byte
        // character the first of equal entries, and not U+005C (whose byte is fixed per CCSID).
        // 13488's ranges of high bytes (no CJK extension A, no surrogates) bound what can convert.
        std::set<uint8_t> highs;
        for (const auto& p : hlx::test::rangePairs(nlCcsidDescriptor(13488))) highs.insert(p.first);
        std::vector<uint16_t> chars;
        // Each unit below 0x3000 is tried, then every seventh (0x3000, 0x3007, 0x300E), as each
        // try costs an iconv conversion. The ascending order matters: randomUnitText draws every
        // fifth unit from the first 96 entries and expects single-byte characters there.
        for (uint32_t u = 0x20; u < 0x10000; u += (u < 0x3000 ? 1 : 7)) {
            if (u == 0x5C || highs.count(static_cast<uint8_t>(u >> 8)) == 0) continue;
            const auto e = hostEncoding(h.iconvName, static_cast<uint16_t>(u));
            // 0xFEFE is also what the routine writes for a unit it cannot convert, so a character
            // with that value could not be told from an error.
            if (!e || (e->dbcs && e->value == 0xFEFE)) continue;
            if (!e->dbcs) {
                uint32_t first = 0;
                while (first < 256 && static_cast<uint32_t>((units[2 * first] << 8) | units[2 * first + 1]) != u) ++first;
                // If two bytes share a unit and iconv picks the higher one, the unit is dropped. A
                // unit found nowhere ends with first at 256, which no single byte equals, and is
                // dropped as well.
                if (first != e->value) continue;
            }
            chars.push_back(static_cast<uint16_t>(u));
        }
        // Besides giving the rounds enough variety, this keeps the list longer than the 96 entries
        // that randomUnitText indexes without a check.
        ASSERT_GT(chars.size(), 1000u) << h.ccsid;
        for (int round = 0; round < 200; ++round) {
            const std::vector<uint16_t> text = randomUnitText(rng, chars);
            const auto expected = iconvBytes("UTF-16BE", h.iconvName, ucs2(text));
            ASSERT_TRUE(expected) << h.ccsid;
            Bytes out;
            NlConvertResult r;
            // firstErrorIndex counts source bytes, so half of it is the index of the unit named in
            // the message.
            ASSERT_EQ(convert(c, ucs2(text), &out, &r), 0u)
                << h.ccsid << " unit " << std::hex << text[r.firstErrorIndex / 2];
            ASSERT_EQ(out, *expected) << h.ccsid << " round " << round;
        }
    }
}

// 943 to and from 930: glibc's 943 decoder and 930 encoder, through the PC mixed routines.
class PcHostRoutines : public DbcsRoutines {
  protected:
    void SetUp() override {
        DbcsRoutines::SetUp();
        // Goes from the 943 pair to its unit and from there to the 930 pair. If either step fails,
        // or 930 holds the character as a single byte, there is no value and the table gets the
        // substitute of 930.
        auto pcToHost = [](uint8_t l, uint8_t t) -> std::optional<uint16_t> {
            const auto u = oneUnit("IBM943", {l, t});
            if (!u) return std::nullopt;
            const auto e = hostEncoding("IBM930", *u);
            if (e && e->dbcs) return e->value;
            return std::nullopt;
        };
        // The same path the other way. PC mixed text has no shift codes, so the length of the
        // result alone tells a pair (2 bytes) from a single byte.
        auto hostToPc = [](uint8_t l, uint8_t t) -> std::optional<uint16_t> {
            const auto u = oneUnit("IBM930", {0x0E, l, t, 0x0F});
            if (!u) return std::nullopt;
            const auto b = iconvBytes("UTF-16BE", "IBM943", ucs2({*u}));
            if (b && b->size() == 2) return static_cast<uint16_t>(((*b)[0] << 8) | (*b)[1]);
            return std::nullopt;
        };
        Bytes pcSingles(256), hostSingles(256);
        for (int b = 0; b < 256; ++b) {
            const auto u = oneUnit("IBM943", {static_cast<uint8_t>(b)});
            const auto e = u ? hostEncoding("IBM930", *u) : std::nullopt;
            // 0 marks a byte whose character has no single-byte form on the other side. Byte 0x00
            // cannot be told from that mark, which is why the tests below take no byte with a 0
            // entry.
            pcSingles[b] = e && !e->dbcs ? static_cast<uint8_t>(e->value) : 0;
            const auto v =
                b != 0x0E && b != 0x0F ? oneUnit("IBM930", {static_cast<uint8_t>(b)}) : std::nullopt;
            const auto p = v ? iconvBytes("UTF-16BE", "IBM943", ucs2({*v})) : std::nullopt;
            hostSingles[b] = p && p->size() == 1 ? (*p)[0] : 0;
        }
        ASSERT_TRUE(
            hlx::test::writeTableFile(dir(), 943, 930, dbcsTableImage(943, 930, pcToHost, pcSingles)));
        ASSERT_TRUE(
            hlx::test::writeTableFile(dir(), 930, 943, dbcsTableImage(930, 943, hostToPc, hostSingles)));
        // The maps are kept so that tests can choose bytes that convert, and can look up the
        // expected result of a lone lead byte.
        pcSingles_ = pcSingles;
        hostSingles_ = hostSingles;
    }
    Bytes pcSingles_, hostSingles_;
};

TEST_F(PcHostRoutines, PcMixedToHostMixedAndBackAreIconvs) {
    PiNlConverter* toHost = get(943, 930);
    PiNlConverter* toPc = get(930, 943);
    ASSERT_EQ(toHost->type(), 5u);
    ASSERT_EQ(toPc->type(), 9u);
    std::vector<uint8_t> singles;
    for (int b = 0x20; b < 0xE0; ++b) {
        // Takes 0x20 to 0x7F without 0x5C and 0x7E, and 0xA1 to 0xDF. The bytes between, and those
        // from 0xE0 up, are avoided because a lead byte of 943 would swallow the byte after it.
        if (b < 0x80 ? b != 0x5C && b != 0x7E : b >= 0xA1) {
            if (pcSingles_[b] != 0) singles.push_back(static_cast<uint8_t>(b));
        }
    }
    std::vector<std::pair<uint8_t, uint8_t>> doubles;
    for (const auto& p : hlx::test::rangePairs(nlCcsidDescriptor(943))) {
        const auto u = oneUnit("IBM943", {p.first, p.second});
        const auto e = u ? hostEncoding("IBM930", *u) : std::nullopt;
        // Only pairs that are double-byte on both sides are kept, so the converted text must have
        // no substitutes and return 0.
        if (e && e->dbcs && e->value != 0xFEFE) doubles.push_back(p);
    }
    ASSERT_GT(doubles.size(), 5000u);
    std::mt19937 rng(943);
    for (int round = 0; round < 300; ++round) {
        Bytes text;
        const int n = std::uniform_int_distribution<int>(1, 30)(rng);
        for (int i = 0; i < n; ++i) {
            // About one character in three is a single byte, so a text usually has several runs
            // and the routine must write shift codes of its own that the PC text does not have.
            if ((rng() % 3) == 0) {
                text.push_back(singles[rng() % singles.size()]);
            } else {
                const auto& p = doubles[rng() % doubles.size()];
                text.push_back(p.first), text.push_back(p.second);
            }
        }
        const auto wide = iconvBytes("IBM943", "UTF-16BE", text);
        ASSERT_TRUE(wide);
        // The expected host text is made in two steps through UTF-16BE, the same way the table
        // entries were made one by one.
        const auto host = iconvBytes("UTF-16BE", "IBM930", *wide);
        ASSERT_TRUE(host);
        Bytes out, back;
        NlConvertResult r;
        ASSERT_EQ(convert(toHost, text, &out, &r), 0u);
        ASSERT_EQ(out, *host) << "round " << round;
        // Back through glibc's 930 decoder and 943 encoder (943 holds some characters twice).
        const auto pc = iconvBytes("UTF-16BE", "IBM943", *iconvBytes("IBM930", "UTF-16BE", out));
        ASSERT_TRUE(pc);
        // The source is the converter's own host output, so this direction reads the shift codes
        // that the first one wrote.
        ASSERT_EQ(convert(toPc, out, &back, &r), 0u);
        ASSERT_EQ(back, *pc) << "round " << round;
    }
}

TEST_F(PcHostRoutines, ShortTargetsCountEveryByteOfTheMixedText) {
    PiNlConverter* c = get(943, 930);
    const Bytes text = {0x41, 0x88, 0x9F, 0x42};  // A, a kanji, B
    Bytes out;
    NlConvertResult r;
    ASSERT_EQ(convert(c, text, &out, &r), 0u);
    // One byte for A, then shift-out, two bytes for the kanji and shift-in, then one byte for B: 1
    // + 4 + 1 = 6.
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0], 0xC1);
    EXPECT_EQ(out[1], 0x0E);
    EXPECT_EQ(out[4], 0x0F);
    EXPECT_EQ(out[5], 0xC2);
    // With room 4, two bytes are left after 0xC1 and the shift-out, but the kanji and its shift-in
    // need three. The run is closed empty and the last byte becomes the blank 0x40. With room 5
    // the kanji fits exactly. With room 2 there is no place for both shift codes, so no run is
    // opened.
    struct Case {
        uint32_t room;
        Bytes bytes;
    } cases[] = {
        {4, {0xC1, 0x0E, 0x0F, 0x40}},
        {5, {0xC1, 0x0E, out[2], out[3], 0x0F}},
        {3, {0xC1, 0x0E, 0x0F}},  // the character needs room for its shift-in behind it
        {2, {0xC1, 0x40}},
        {1, {0xC1}},
    };
    for (const Case& k : cases) {
        Bytes cut;
        EXPECT_EQ(convert(c, text, &cut, &r, k.room), kNlTargetTooSmall) << k.room;
        // The length is what the whole text needs and does not depend on the room, so a caller can
        // use it to size a second try.
        EXPECT_EQ(r.targetLength, 6u) << k.room;
        EXPECT_EQ(cut, k.bytes) << k.room;
    }
    // Room for the character and its shift-in, but not the final byte.
    Bytes cut;
    EXPECT_EQ(convert(c, {0x88, 0x9F, 0x42}, &cut, &r, 4), kNlTargetTooSmall);
    // The run takes 4 bytes and the single byte behind it is still counted: 4 + 1 = 5.
    EXPECT_EQ(r.targetLength, 5u);
    EXPECT_EQ(cut, (Bytes{0x0E, out[2], out[3], 0x0F}));
}

TEST_F(PcHostRoutines, AConvertedTextPadsAndALoneLeadByteIsSingle) {
    PiNlConverter* padded = get(943, 930, kNlPadEbcdicBlank);
    Bytes out;
    NlConvertResult r;
    ASSERT_EQ(convert(padded, {0x41}, &out, &r, 4), 0u);
    // The length covers the converted byte only; the three blanks behind it are not counted.
    EXPECT_EQ(r.targetLength, 1u);
    EXPECT_EQ(out, (Bytes{0xC1, 0x40, 0x40, 0x40}));
    // A lead byte at the end of the text goes through the single-byte map (0x88 has no single
    // character: the map's mark, at the last byte, is no error).
    ASSERT_EQ(convert(get(943, 930), {0x41, 0x88}, &out, &r), 0u);
    EXPECT_EQ(out, (Bytes{0xC1, pcSingles_[0x88]}));
}

TEST_F(PcHostRoutines, HostMixedToPcCountsTheCutCharacter) {
    PiNlConverter* c = get(930, 943);
    Bytes out;
    NlConvertResult r;
    EXPECT_EQ(convert(c, {0xC1, 0x0E, 0x45, 0x41, 0x0F, 0xC2}, &out, &r, 2), kNlTargetTooSmall);
    // The shift codes vanish in PC text: one byte, one pair and one byte make 4. Room 2 holds the
    // first byte but not the pair, which is counted all the same.
    EXPECT_EQ(r.targetLength, 4u);
    EXPECT_EQ(out[0], 0x41);
    EXPECT_EQ(convert(c, {0x0E, 0x45}, &out, &r), kNlDbcsCut);
    EXPECT_EQ(r.errorCount, 1u);
    // The index is that of the single byte left after the shift-out, not of the shift-out before
    // it.
    EXPECT_EQ(r.firstErrorIndex, 1u);
}

TEST_F(DbcsRoutines, HostMixedTextEndingInsideARun) {
    writeHostTables(kHost[0]);
    PiNlConverter* c = get(930, 13488, kNlPadUcs2BlankBigEndian);
    Bytes out;
    NlConvertResult r;
    // The length counts target bytes, two for each unit. In the first case 0xC1 and the pair 0x45
    // 0x41 give 4, and the error index 4 is the source offset of the byte left over. A missing
    // shift-in is no error; a missing trail byte is.
    struct Case {
        Bytes text;
        uint32_t rc, errors, index, length;
    } cases[] = {
        {{0xC1, 0x0E, 0x45, 0x41, 0x45}, kNlDbcsCut, 1, 4, 4},  // shift-out and one byte
        {{0xC1, 0x0E}, 0, 0, 0, 2},                             // shift-out and no more bytes
        {{0xC1, 0x0E, 0x45, 0x41}, 0, 0, 0, 4},                 // no closing shift-in
        {{0x0E, 0x0F, 0xC1}, 0, 0, 0, 2},                       // an empty run
    };
    // Room 8 is more than any of the lengths, so there is always a whole blank to look at behind
    // the converted text.
    for (const Case& k : cases) {
        EXPECT_EQ(convert(c, k.text, &out, &r, 8), k.rc);
        EXPECT_EQ(r.errorCount, k.errors);
        EXPECT_EQ(r.firstErrorIndex, k.index);
        EXPECT_EQ(r.targetLength, k.length);
        if (k.rc == 0) {
            // Padded with the UCS-2 blank from the converted length.
            EXPECT_EQ(out[k.length], 0x00);
            EXPECT_EQ(out[k.length + 1], 0x20);
        }
    }
}

TEST_F(DbcsRoutines, UnconvertibleDoubleByteCharactersAreSubstitutedAndCounted) {
    writeHostTables(kHost[0]);
    PiNlConverter* c = get(930, 13488);
    Bytes out;
    NlConvertResult r;
    // 0x41 0x40 lies in the ranges but has no character; 0x80 0x41 has a lead outside them.
    EXPECT_EQ(convert(c, {0xC1, 0x0E, 0x41, 0x40, 0x80, 0x41, 0x0F}, &out, &r), kNlSubstituted);
    // A pair is consumed as two bytes even when its lead is outside the ranges. Otherwise 0x80 and
    // 0x41 would count as two errors and the output would be longer.
    EXPECT_EQ(out, ucs2({0x0041, 0xFFFD, 0xFFFD}));
    EXPECT_EQ(r.errorCount, 2u);
    // Offset 2 is the lead byte of the first bad pair, behind 0xC1 and the shift-out; the second
    // bad pair does not move it.
    EXPECT_EQ(r.firstErrorIndex, 2u);
}

TEST_F(DbcsRoutines, ReverseSolidusHasTheByteOfTheTargetCcsid) {
    for (const auto& [ccsid, byte] :
         std::vector<std::pair<uint32_t, uint8_t>>{{930, 0x5B}, {937, 0xE0}, {939, 0xB2}}) {
        for (const HostCcsid& h : kHost) {
            // Writes the tables of this CCSID alone and empties the caches, so the converter asked
            // for below is built from these files.
            if (h.ccsid == ccsid) writeHostTables(h);
        }
        Bytes out;
        NlConvertResult r;
        EXPECT_EQ(convert(get(13488, ccsid), ucs2({0x0041, 0x005C}), &out, &r), 0u) << ccsid;
        // Two bytes for two units show that both were written as single bytes, without shift
        // codes.
        ASSERT_EQ(out.size(), 2u) << ccsid;
        EXPECT_EQ(out[1], byte) << ccsid;
    }
}

TEST_F(DbcsRoutines, UnmappableUnitsKeepTheirShiftState) {
    writeHostTables(kHost[0]);
    PiNlConverter* c = get(13488, 930);
    const auto kanji = hostEncoding("IBM930", 0x4E00);
    // The expected runs below are built from this pair, so U+4E00 has to be a double-byte
    // character in 930.
    ASSERT_TRUE(kanji && kanji->dbcs);
    const uint8_t k1 = static_cast<uint8_t>(kanji->value >> 8), k2 = static_cast<uint8_t>(kanji->value);
    Bytes out;
    NlConvertResult r;
    // Between two double-byte characters: the double-byte substitute inside the run.
    EXPECT_EQ(convert(c, ucs2({0x4E00, 0x0E01, 0x4E00}), &out, &r), kNlSubstituted);
    // Using the single-byte substitute here would need a shift-in before it and a shift-out after
    // it. The expected bytes hold just one run.
    EXPECT_EQ(out, (Bytes{0x0E, k1, k2, 0xFE, 0xFE, k1, k2, 0x0F}));
    EXPECT_EQ(r.firstErrorIndex, 2u);
    // Outside a run: 0x6F. A surrogate unit has no lead index in 13488's ranges: one substitute each.
    EXPECT_EQ(convert(c, ucs2({0x0041, 0xD83D, 0xDE00, 0x0041}), &out, &r), kNlSubstituted);
    EXPECT_EQ(out, (Bytes{0xC1, 0x6F, 0x6F, 0xC1}));
    EXPECT_EQ(r.errorCount, 2u);
    EXPECT_EQ(r.firstErrorIndex, 2u);
    // Low byte first for 1202, and an odd last byte ignored.
    EXPECT_EQ(convert(get(1202, 930), {0x00, 0x4E, 0x41, 0x00, 0x41}, &out, &r), 0u);
    // The first two bytes are U+4E00 and the next two U+0041, each low byte first. The fifth byte
    // makes no unit and adds neither output nor an error.
    EXPECT_EQ(out, (Bytes{0x0E, k1, k2, 0x0F, 0xC1}));
}

TEST_F(DbcsRoutines, Ucs2ToHostMixedIntoShortTargets) {
    writeHostTables(kHost[0]);
    PiNlConverter* c = get(13488, 930);
    Bytes out;
    NlConvertResult r;
    EXPECT_EQ(convert(c, ucs2({0x0041, 0x4E00, 0x0042}), &out, &r, 4), kNlTargetTooSmall);
    // The full text is 0xC1, a run of 4 bytes and the byte of B, so 6. Room 4 ends in the same way
    // as in the 943 to 930 direction: an empty run and a blank.
    EXPECT_EQ(r.targetLength, 6u);
    EXPECT_EQ(out, (Bytes{0xC1, 0x0E, 0x0F, 0x40}));
    EXPECT_EQ(convert(c, ucs2({0x4E00}), &out, &r, 3), kNlTargetTooSmall);
    EXPECT_EQ(r.targetLength, 4u);
    // One kanji alone needs 4 bytes. With 3 the run is opened and closed without it, and the byte
    // left over is a blank.
    EXPECT_EQ(out, (Bytes{0x0E, 0x0F, 0x40}));
}

TEST_F(DbcsRoutines, DoubleByteTextWithoutShiftCodes) {
    writeHostTables(kHost[0]);
    const auto kanji = hostEncoding("IBM930", 0x4E00);
    const uint8_t k1 = static_cast<uint8_t>(kanji->value >> 8), k2 = static_cast<uint8_t>(kanji->value);
    Bytes out;
    NlConvertResult r;
    PiNlConverter* toUcs2 = get(930, 13488, 0, 0);
    // With 0 as the last argument the same pair of CCSIDs gives another routine: type 13 instead
    // of the 10 of mixed text. Its source is pairs from the first byte on.
    ASSERT_EQ(toUcs2->type(), 13u);
    EXPECT_EQ(convert(toUcs2, {k1, k2, 0x41, 0x40}, &out, &r), kNlSubstituted);
    EXPECT_EQ(out, ucs2({0x4E00, 0xFFFD}));
    // Without a shift-out at the front, the second pair starts at source offset 2.
    EXPECT_EQ(r.firstErrorIndex, 2u);
    PiNlConverter* toLe = get(930, 1202, 0, 0);
    EXPECT_EQ(convert(toLe, {k1, k2}, &out, &r), 0u);
    EXPECT_EQ(out, (Bytes{0x00, 0x4E}));
    PiNlConverter* fromUcs2 = get(13488, 930, 6, 0);
    ASSERT_EQ(fromUcs2->type(), 18u);
    // A surrogate unit converts to the substitute, one per unit; padded with the double-byte blank.
    EXPECT_EQ(convert(fromUcs2, ucs2({0x4E00, 0xD800, 0xDC00}), &out, &r, 8), kNlSubstituted);
    // Three units give 6 bytes without shift codes, which leaves 2 of the 8 for one double-byte
    // blank.
    EXPECT_EQ(out, (Bytes{k1, k2, 0xFE, 0xFE, 0xFE, 0xFE, 0x40, 0x40}));
    EXPECT_EQ(r.errorCount, 2u);
    EXPECT_EQ(r.firstErrorIndex, 2u);
    EXPECT_EQ(convert(get(1202, 930, 0, 0), {0x00, 0x4E}, &out, &r), 0u);
    EXPECT_EQ(out, (Bytes{k1, k2}));
}

TEST_F(DbcsRoutines, HostToHostDoubleByteKeepsTooSmallOverErrors) {
    // A hand-made 930 -> 939 table: every character to itself but 0x45 0x41.
    ASSERT_TRUE(hlx::test::writeTableFile(dir(), 930, 939,
                                          dbcsTableImage(930, 939,
                                                         [](uint8_t l, uint8_t t) -> std::optional<uint16_t> {
                                                             // The entry without a value is filled with the
                                                             // substitute of 939, which comes out below as 0xFE
                                                             // 0xFE.
                                                             if (l == 0x45 && t == 0x41) return std::nullopt;
                                                             return static_cast<uint16_t>((l << 8) | t);
                                                         },
                                                         {})));
    PiNlConverter* c = get(930, 939, 0, 0);
    ASSERT_EQ(c->type(), 12u);
    Bytes out;
    NlConvertResult r;
    // Room 4 holds two of the three pairs. The first is substituted and counted, yet the return
    // code reports the short target; the substitution shows only in errorCount.
    EXPECT_EQ(convert(c, {0x45, 0x41, 0x45, 0x42, 0x45, 0x43}, &out, &r, 4), kNlTargetTooSmall);
    EXPECT_EQ(r.targetLength, 6u);
    EXPECT_EQ(r.errorCount, 1u);
    EXPECT_EQ(out, (Bytes{0xFE, 0xFE, 0x45, 0x42}));
    // With enough room the same bad pair does decide the return code.
    EXPECT_EQ(convert(c, {0x45, 0x42, 0x45, 0x41}, &out, &r), kNlSubstituted);
    EXPECT_EQ(r.firstErrorIndex, 2u);
}

TEST_F(DbcsRoutines, UnicodeToUnicodeSwapsOrMapsTheKoreanForm) {
    Bytes out;
    NlConvertResult r;
    PiNlConverter* swap = get(13488, 1202);
    ASSERT_EQ(swap->type(), 19u);
    EXPECT_EQ(convert(swap, {0x00, 0x41, 0x30, 0x42}, &out, &r), 0u);
    EXPECT_EQ(out, (Bytes{0x41, 0x00, 0x42, 0x30}));
    EXPECT_EQ(convert(get(1202, 13488), {0x41, 0x00, 0x42, 0x30}, &out, &r, 2), kNlTargetTooSmall);
    // Each unit stays two bytes in a swap, so the needed length equals the source length.
    EXPECT_EQ(r.targetLength, 4u);
    EXPECT_EQ(out, (Bytes{0x00, 0x41}));
    // No 61952 data exist: a hand-made table that moves each unit it holds up by one.
    ASSERT_TRUE(hlx::test::writeTableFile(
        dir(), 61952, 13488,
        dbcsTableImage(61952, 13488,
                       [](uint8_t h, uint8_t l) { return static_cast<uint16_t>(((h << 8) | l) + 1); }, {})));
    PiNlConverter* korean = get(61952, 13488);
    // The type is the same as that of the plain swap above, so only the converted bytes can show
    // that the table was used.
    ASSERT_EQ(korean->type(), 19u);
    // 0x05 and 0xD8 lie outside 61952's lead ranges: copied; the unconvertible result is no error.
    EXPECT_EQ(convert(korean, {0x00, 0x41, 0x05, 0x00, 0xD8, 0x00, 0x4E, 0x00}, &out, &r), 0u);
    // 0x0041 and 0x4E00 are in the table and move up by one; the two units between them come out
    // unchanged.
    EXPECT_EQ(out, (Bytes{0x00, 0x42, 0x05, 0x00, 0xD8, 0x00, 0x4E, 0x01}));
    EXPECT_EQ(r.errorCount, 0u);
}

}  // namespace
