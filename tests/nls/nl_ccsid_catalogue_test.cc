// The CCSID catalogue: its records against glibc iconv where iconv knows the CCSID (the double-byte
// ranges, the framing of host text, the pad and substitute characters of the Unicode forms), the
// range expansion and index maps, the code-page mappings, the target-length estimate, and the two
// settings-driven switches (bidirectional transform, administrator's CCSID override).
#include "nls/convert/nl_ccsid_catalogue.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

#include "config/registry_values.h"
#include "nls/pi_nl_cfg.h"
#include "support/test_root.h"

namespace {

// Checks the CCSID catalogue partly against fixed numbers and partly against the bytes that iconv
// produces. encode turns a short text into iconv's bytes and inRanges tells whether a byte falls
// in a record's list; the host and PC tests join the two, and the Unicode test compares pad and
// substitute directly. Further tests fix the expansion of the ranges, the mappings and the length
// estimate. The last group writes settings under this key and the next, and has to reset the
// cached values whenever a new setting is to be seen.
const std::u16string kUserNls = u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\NLS";
const std::u16string kMachineNls = u"Software\\VYR\\Velmora\\CurrentVersion\\NLS";

// The bytes of one UTF-16 text in the iconv encoding, or nothing when iconv cannot convert it.
std::optional<std::string> encode(const char* encoding, const std::u16string& text) {
    // The source encoding is named with its byte order, so iconv expects no byte order mark and
    // the loop below can lay out the bytes itself.
    iconv_t cd = iconv_open(encoding, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string in;
    for (char16_t u : text) {
        // Low byte first, to match UTF-16LE whatever the byte order of the machine.
        in.push_back(static_cast<char>(u & 0xFF));
        in.push_back(static_cast<char>(u >> 8));
    }
    // Room for the short texts used here; a longer result would make iconv fail and count as not
    // convertible.
    std::string out(64, '\0');
    char* inp = in.data();
    size_t inLeft = in.size();
    char* outp = out.data();
    size_t outLeft = out.size();
    size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    // The end of the text returns a stateful encoding to its initial state (a host shift-in).
    if (rc != static_cast<size_t>(-1)) rc = iconv(cd, nullptr, nullptr, &outp, &outLeft);
    // Closed before the result is judged, so that both ways out release the descriptor.
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return std::nullopt;
    // outLeft is the unused room, so this cuts the string to the bytes written.
    out.resize(out.size() - outLeft);
    return out;
}

// The list is a count followed by pairs of first and last byte, both ends included. In {2, 0x81,
// 0x9F, 0xE0, 0xFC} the byte 0xE5 is found with i = 1, between list[3] and list[4]. The list must
// not be null, as it is for single-byte records, so callers check the record's form first.
bool inRanges(const uint8_t* list, uint8_t b) {
    for (uint32_t i = 0; i < list[0]; ++i) {
        if (b >= list[1 + 2 * i] && b <= list[2 + 2 * i]) return true;
    }
    return false;
}

// Ideographs, kana, hangul, full-width forms and punctuation: characters that every double-byte set
// of the catalogue holds some of.
const std::u16string kDoubleByteSamples = u"\u3000\u3001\u3002\u300C\u3041\u30A2\u30FC\u4E00\u4E8C\u5927\u65E5\u6F22"
                                          u"\u9F8D\uAC00\uB098\uD55C\uFF01\uFF21\uFF41";

TEST(CcsidCatalogueTest, RecordsAndTheDefault) {
    // None of these gives a null pointer: the lookup answers with a single-byte record. Some lie
    // right beside double-byte CCSIDs, so a search that settles for a near match would fail here.
    for (uint32_t ccsid : {37u, 0u, 65535u, 836u, 929u, 945u, 1201u}) {
        const NlCcsidDesc* d = nlCcsidDescriptor(ccsid);
        EXPECT_EQ(d->kind, kNlKindSingle) << ccsid;
        EXPECT_EQ(d->tableSize, 256u) << ccsid;
        EXPECT_EQ(d->leadRanges, nullptr) << ccsid;
    }
    struct Case {
        uint32_t ccsid, kind, form, leadCount, trailCount, tableSize, sbcs, dbcs;
    };
    // The table size follows from the counts, two bytes for each pair of lead and trail: for 300
    // it is 2 * 51 * 191 = 19482.
    const Case cases[] = {
        {300, 1, 1, 51, 191, 19482, 290, 300},   {931, 1, 1, 51, 191, 19482, 37, 300},
        {301, 1, 0, 60, 188, 22560, 1041, 301},  {1200, 3, 2, 188, 256, 96256, 1200, 1200},
        {61952, 3, 2, 145, 256, 74240, 61952, 61952}, {1208, 3, 3, 188, 256, 96256, 1208, 1208},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ccsid);
        const NlCcsidDesc* d = nlCcsidDescriptor(c.ccsid);
        EXPECT_EQ(d->ccsid, c.ccsid);
        EXPECT_EQ(d->kind, c.kind);
        EXPECT_EQ(d->form, c.form);
        EXPECT_EQ(d->leadCount, c.leadCount);
        EXPECT_EQ(d->trailCount, c.trailCount);
        EXPECT_EQ(d->tableSize, c.tableSize);
        EXPECT_EQ(d->sbcsPart, c.sbcs);
        EXPECT_EQ(d->dbcsPart, c.dbcs);
    }
    size_t count = 0;
    const NlCcsidDesc* all = nlCcsidCatalogue(&count);
    // A record added to the catalogue or taken from it needs this number changed too.
    EXPECT_EQ(count, 49u);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(all[i].secondSubstitute, all[i].substitute) << all[i].ccsid;
        EXPECT_EQ(all[i].tableSize, 2u * all[i].leadCount * all[i].trailCount) << all[i].ccsid;
        // Compares addresses, so the lookup has to return the catalogue's own record. A CCSID
        // listed twice would fail here for one of its two records.
        EXPECT_EQ(nlCcsidDescriptor(all[i].ccsid), &all[i]);
    }
}

// Host mixed CCSIDs: a double-byte character stands between shift-out and shift-in, its bytes within
// the record's ranges; the pad is the ideographic space.
TEST(CcsidCatalogueTest, HostMixedRecordsAgreeWithIconv) {
    for (uint32_t ccsid : {930u, 933u, 935u, 937u, 939u, 1364u, 1371u, 1388u, 1399u}) {
        SCOPED_TRACE(ccsid);
        const std::string name = "IBM" + std::to_string(ccsid);
        const NlCcsidDesc* d = nlCcsidDescriptor(ccsid);
        ASSERT_EQ(d->form, kNlFormHost);
        int doubles = 0;
        for (char16_t c : kDoubleByteSamples) {
            std::optional<std::string> bytes = encode(name.c_str(), std::u16string(1, c));
            // Shift-out, two bytes and shift-in make 4. Samples that the CCSID lacks, or that come
            // out in another length, are passed over.
            if (!bytes || bytes->size() != 4) continue;
            ++doubles;
            EXPECT_EQ(static_cast<uint8_t>((*bytes)[0]), 0x0E) << std::hex << static_cast<uint32_t>(c);
            EXPECT_EQ(static_cast<uint8_t>((*bytes)[3]), 0x0F) << std::hex << static_cast<uint32_t>(c);
            EXPECT_TRUE(inRanges(d->leadRanges, static_cast<uint8_t>((*bytes)[1]))) << std::hex << static_cast<uint32_t>(c);
            EXPECT_TRUE(inRanges(d->trailRanges, static_cast<uint8_t>((*bytes)[2]))) << std::hex << static_cast<uint32_t>(c);
        }
        // Keeps the loop from passing for lack of evidence, with nearly every sample skipped.
        EXPECT_GT(doubles, 3);
        std::optional<std::string> blank = encode(name.c_str(), u"\u3000");
        ASSERT_TRUE(blank.has_value());
        // The ideographic space has to come out as the record's pad, high byte first, between the
        // two shift bytes.
        EXPECT_EQ(*blank, std::string("\x0E") + static_cast<char>(d->pad >> 8) + static_cast<char>(d->pad & 0xFF) + "\x0F");
        // The single-byte part is a single-byte set: "A" is one byte, also in the mixed CCSID.
        EXPECT_EQ(encode(name.c_str(), u"A")->size(), 1u);
    }
    // The single-byte parts that iconv knows are single-byte sets and uncatalogued.
    for (uint32_t part : {nlCcsidDescriptor(930)->sbcsPart, nlCcsidDescriptor(931)->sbcsPart}) {
        EXPECT_EQ(nlCcsidDescriptor(part)->kind, kNlKindSingle);
        for (int b = 0x41; b <= 0x5A; ++b) {
            // iconv need not know the part under this name; then there is nothing to compare.
            const std::optional<std::string> bytes = encode(("IBM" + std::to_string(part)).c_str(), std::u16string(1, char16_t(b)));
            if (bytes) {
                EXPECT_EQ(bytes->size(), 1u) << part;
            }
        }
    }
}

// PC mixed CCSIDs: a double-byte character is a lead byte of the record and a trail byte; an ASCII
// character is one byte that is no lead byte.
TEST(CcsidCatalogueTest, PcMixedRecordsAgreeWithIconv) {
    // For some CCSIDs iconv is asked under another encoding name. That serves here because only
    // the byte ranges are tested, not the characters behind them.
    const std::pair<uint32_t, const char*> cases[] = {{943, "IBM943"}, {932, "IBM932"}, {1386, "GBK"},
                                                      {1363, "CP949"}, {950, "BIG5"}, {1381, "GB2312"}};
    for (const auto& [ccsid, name] : cases) {
        SCOPED_TRACE(ccsid);
        const NlCcsidDesc* d = nlCcsidDescriptor(ccsid);
        ASSERT_EQ(d->form, kNlFormPc);
        int doubles = 0;
        for (char16_t c : kDoubleByteSamples) {
            std::optional<std::string> bytes = encode(name, std::u16string(1, c));
            if (!bytes || bytes->size() != 2) continue;
            ++doubles;
            EXPECT_TRUE(inRanges(d->leadRanges, static_cast<uint8_t>((*bytes)[0]))) << std::hex << static_cast<uint32_t>(c);
            EXPECT_TRUE(inRanges(d->trailRanges, static_cast<uint8_t>((*bytes)[1]))) << std::hex << static_cast<uint32_t>(c);
        }
        EXPECT_GT(doubles, 3);
        for (char16_t c : std::u16string(u"Az09 ")) {
            std::optional<std::string> bytes = encode(name, std::u16string(1, c));
            ASSERT_TRUE(bytes && bytes->size() == 1);
            // Were such a byte also a lead byte, a reader of mixed text would take the next
            // character's byte as its trail byte.
            EXPECT_FALSE(inRanges(d->leadRanges, static_cast<uint8_t>((*bytes)[0])));
        }
    }
}

// The Unicode forms: pad and substitute are the ideographic space and U+FFFD in the form's byte order.
TEST(CcsidCatalogueTest, UnicodeRecordsAgreeWithIconv) {
    const std::pair<uint32_t, const char*> cases[] = {{1200, "UTF-16BE"}, {13488, "UCS-2BE"}, {1202, "UTF-16LE"}};
    for (const auto& [ccsid, name] : cases) {
        SCOPED_TRACE(ccsid);
        const NlCcsidDesc* d = nlCcsidDescriptor(ccsid);
        // The high half of the value is the byte that comes first in the text. The pad of 1202 is
        // therefore 0x0030, giving the bytes 00 30, while for 1200 it is 0x3000.
        const std::string pad{static_cast<char>(d->pad >> 8), static_cast<char>(d->pad & 0xFF)};
        const std::string sub{static_cast<char>(d->substitute >> 8), static_cast<char>(d->substitute & 0xFF)};
        EXPECT_EQ(encode(name, u"\u3000"), pad);
        EXPECT_EQ(encode(name, u"\uFFFD"), sub);
    }
}

TEST(CcsidCatalogueTest, ExpansionAndIndexMaps) {
    const NlCcsidDesc* d300 = nlCcsidDescriptor(300);
    // Four bytes more than the table, to show a write past its end.
    std::vector<uint8_t> buffer(19482 + 4, 0xAA);
    EXPECT_TRUE(NlDbcsRanges::expand(d300, buffer.data(), 19482, 0));
    EXPECT_EQ(buffer[0], 0x40);
    EXPECT_EQ(buffer[1], 0x40);
    EXPECT_EQ(buffer[2], 0x40);
    EXPECT_EQ(buffer[3], 0x41);
    // Each lead byte has 191 trail bytes, 0x40 to 0xFE. Entry 190 is thus the last one of lead
    // 0x40, and entry 191 starts lead 0x41.
    EXPECT_EQ(buffer[2 * 190], 0x40);
    EXPECT_EQ(buffer[2 * 190 + 1], 0xFE);
    EXPECT_EQ(buffer[2 * 191], 0x41);
    EXPECT_EQ(buffer[2 * 191 + 1], 0x40);
    // The last pair: lead bytes run from 0x40 to 0x72, which makes 51.
    EXPECT_EQ(buffer[19480], 0x72);
    EXPECT_EQ(buffer[19481], 0xFE);
    EXPECT_EQ(buffer[19482], 0xAA) << "nothing beyond the table";
    // The room must equal the table size exactly; nothing is written otherwise.
    std::vector<uint8_t> other(19490, 0xAA);
    // What counts is the size less the offset: 19490 - 7 leaves one byte too many. In the last
    // pair the offset lies beyond the size, where an unsigned subtraction would wrap round.
    for (const auto& [size, offset] : {std::pair<uint32_t, uint32_t>{19483, 0}, {19481, 0}, {19490, 7}, {10, 11}}) {
        EXPECT_FALSE(NlDbcsRanges::expand(d300, other.data(), size, offset)) << size << " " << offset;
    }
    EXPECT_EQ(std::count(other.begin(), other.end(), 0xAA), 19490);
    // 19490 - 8 is exactly 19482, so this one is accepted and starts at byte 8.
    EXPECT_TRUE(NlDbcsRanges::expand(d300, other.data(), 19490, 8));
    EXPECT_EQ(other[7], 0xAA);
    EXPECT_EQ(other[8], 0x40);
    // A single-byte record has no ranges to expand.
    EXPECT_FALSE(NlDbcsRanges::expand(nlCcsidDescriptor(37), other.data(), 19490, 8));

    uint8_t map[256];
    // The last argument selects the map: 1 for lead bytes, 2 for trail bytes.
    ASSERT_TRUE(NlDbcsRanges::indexMap(nlCcsidDescriptor(301), map, 1));
    EXPECT_EQ(map[0x81], 0);
    // Indexes run on across a gap between ranges: 0x81 to 0x9F take 0 to 30, and 0xE0 follows with
    // 31.
    EXPECT_EQ(map[0x9F], 30);
    EXPECT_EQ(map[0xE0], 31);
    EXPECT_EQ(map[0xFC], 59);
    // 0xFF marks a byte that is in no range.
    for (int b = 0; b <= 0x80; ++b) EXPECT_EQ(map[b], 0xFF) << b;
    EXPECT_EQ(map[0xA0], 0xFF);
    ASSERT_TRUE(NlDbcsRanges::indexMap(nlCcsidDescriptor(301), map, 2));
    EXPECT_EQ(map[0x40], 0);
    EXPECT_EQ(map[0x7E], 62);
    EXPECT_EQ(map[0x7F], 0xFF);
    // 0x7F is left out, so 0x80 takes the number right after that of 0x7E.
    EXPECT_EQ(map[0x80], 63);
}

TEST(CcsidCatalogueTest, CodePageMappingsAndBidiList) {
    const std::pair<uint32_t, uint32_t> pages[] = {{949, 1363}, {932, 943}, {936, 1386}, {1252, 1252}, {37, 37}};
    for (const auto& [page, ccsid] : pages) {
        EXPECT_EQ(nlCodePageToCcsid(page), ccsid);
        EXPECT_EQ(nlCcsidToCodePage(ccsid), page);
    }
    for (uint32_t ccsid : {420u, 424u, 1255u, 1256u, 62208u, 62251u}) EXPECT_TRUE(nlIsBidiCcsid(ccsid)) << ccsid;
    // 62212 and 62237 lie between members, so the list cannot be replaced by one span from 62208
    // to 62251.
    for (uint32_t ccsid : {37u, 421u, 62212u, 62237u, 62252u}) EXPECT_FALSE(nlIsBidiCcsid(ccsid)) << ccsid;
}

TEST(CcsidCatalogueTest, TargetLengthEstimate) {
    struct Case {
        uint32_t source, target, length, expected;
    };
    // The expected lengths show the factors: 3 from single-byte or mixed text to 1208, 2 for pairs
    // such as 37 to 1200 or 1200 to 1208, and 1 for pairs such as 1208 to 37. They are estimates
    // by kind of CCSID, without a look at the text.
    const Case cases[] = {
        {37, 1208, 10, 30},  {13488, 930, 10, 20}, {1208, 37, 10, 10},   {37, 930, 10, 10},
        {37, 1200, 10, 20},  {943, 930, 10, 20},   {943, 1200, 10, 20},  {943, 1208, 10, 30},
        {943, 37, 10, 10},   {1200, 1200, 10, 10}, {1200, 1208, 10, 20}, {1208, 1200, 10, 20},
        {1208, 1208, 10, 10}, {930, 1208, 10, 30}, {930, 943, 10, 10},
        // The product saturates instead of wrapping round to a small length.
        {37, 1208, 0x60000000, 0xFFFFFFFF}, {1200, 930, 0x80000000, 0xFFFFFFFF}, {37, 1208, 0x55555555, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        // 0x60000000 * 3 and 0x80000000 * 2 both exceed 32 bits and are held at 0xFFFFFFFF.
        // 0x55555555 * 3 is exactly 0xFFFFFFFF and reaches that value without being cut.
        EXPECT_EQ(nlEstimateTargetLength(c.source, c.target, c.length), c.expected) << c.source << " " << c.target;
    }
}

class CcsidSettingsTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        // The settings and the bidirectional switch are cached separately, so each needs its own
        // reset.
        nlResetSettingsForTest();
        nlResetBidiSwitchForTest();
    }
    void TearDown() override {
        nlResetSettingsForTest();
        nlResetBidiSwitchForTest();
        TestRoot::TearDown();
    }
};

TEST_F(CcsidSettingsTest, OverrideListIsReadOncePerProcess) {
    struct Case {
        const char16_t* list;  // null: no value
        uint32_t ccsid;
        uint32_t expected;
    };
    // The list is read as pairs of source and replacement. In "500,37,37,273" the first 37 is a
    // replacement, so 37 becomes 273; of two pairs for 37 the first wins. "037" does not match 37,
    // and a replacement that is missing, 0, negative or no number leaves the CCSID as it is.
    const Case cases[] = {
        {nullptr, 37, 37},        {u"37,1140", 37, 1140},   {u"37,1140", 1140, 1140}, {u"37,0", 37, 37},
        {u"37,abc", 37, 37},      {u"37", 37, 37},          {u"500,37,37,273", 37, 273},
        {u"037,1140", 37, 37},    {u"37,1140,37,273", 37, 1140}, {u"37,-1", 37, 37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list != nullptr ? std::string(c.list, c.list + std::char_traits<char16_t>::length(c.list)) : "none");
        // Without this the list of the case before would still be in force.
        nlResetSettingsForTest();
        if (c.list != nullptr) hlx::test::putString(hlx::test::kLocalMachine, kMachineNls, u"CCSID-OverRide", c.list);
        EXPECT_EQ(nlCcsidOverride(c.ccsid), c.expected);
        // A change of the value while the process runs changes nothing.
        hlx::test::putString(hlx::test::kLocalMachine, kMachineNls, u"CCSID-OverRide", u"37,285,1140,285");
        // The new list would turn both 37 and 1140 into 285, and these are the only CCSIDs asked
        // for, so a second read would show in every case.
        EXPECT_EQ(nlCcsidOverride(c.ccsid), c.expected);
        hlx::os::HKEY key = 0;
        ASSERT_EQ(hlx::os::regOpenKeyExW(hlx::test::kLocalMachine, kMachineNls.c_str(), 0, hlx::os::reg::kAllAccess, &key), 0u);
        // Removes the value again, so that a case with a null list finds none wherever it stands
        // in the table.
        hlx::os::regDeleteValueW(key, u"CCSID-OverRide");
        hlx::os::regCloseKey(key);
    }
}

TEST_F(CcsidSettingsTest, BidiSwitchTakesTheOverrideElseTheSettingOnce) {
    // Unset: off, and 0 is stored back.
    EXPECT_FALSE(nlBidiTransformOn(420));
    // Four zero bytes are the number 0 as a 32-bit registry value.
    EXPECT_EQ(hlx::test::getValue(hlx::test::kCurrentUser, kUserNls, u"Bidi Transform")->bytes, std::string(4, '\0'));

    nlResetSettingsForTest();
    // Clearing the settings alone would not do, since the switch keeps the answer of the first
    // query.
    nlResetBidiSwitchForTest();
    hlx::test::putDword(hlx::test::kCurrentUser, kUserNls, u"Bidi Transform", 2);
    // Pairs of CCSID and flag: 420 is off and 424 is on, whatever the general setting says.
    hlx::test::putString(hlx::test::kCurrentUser, kUserNls, u"BIDI Transform Override", u"420,0,424,1");
    theNlCfg.load();
    EXPECT_FALSE(nlBidiTransformOn(420)) << "the override wins";
    EXPECT_TRUE(nlBidiTransformOn(424));
    // 1255 is not in the override list, so the general setting of 2 decides.
    EXPECT_TRUE(nlBidiTransformOn(1255)) << "any non-zero setting is on";
    // Taken once per process.
    hlx::test::putDword(hlx::test::kCurrentUser, kUserNls, u"Bidi Transform", 0);
    // Both the stored value and the loaded one are now 0, so an answer of on can only come from
    // the switch taken earlier.
    theNlCfg.setBidiTransform(0);
    EXPECT_TRUE(nlBidiTransformOn(1255));
}

}  // namespace
