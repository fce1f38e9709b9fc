// The shipped double-byte tables (the build's generated ones, made from ICU) through the host mixed
// routines against glibc iconv, an independent reference: random host mixed text with shift runs to
// 13488 and random UCS-2 text back. The reviewed differences of the table generator are left out
// (data/nltables/glibc_dbcs_differences.txt for the double-byte parts, glibc_differences.txt for the
// single-byte parts), and so is U+005C, whose byte is fixed per CCSID.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "nls/convert/converter_fixture.h"
#include "nls/convert/dbcs_table_writer.h"
#include "nls/convert/nl_ccsid_catalogue.h"
#include "nls/convert/nl_convert_codes.h"

namespace {

using hlx::test::Bytes;
using hlx::test::hostEncoding;
using hlx::test::iconvBytes;
using hlx::test::oneUnit;

using hlx::test::HostCcsid;
using hlx::test::randomHostText;
using hlx::test::randomUnitText;
using hlx::test::ucs2;

// (CCSID, code) pairs of the reviewed lists: double-byte codes of host -> 13488 and units of
// 13488 -> host, and single-byte codes of the single-byte parts.
struct Reviewed {
    std::set<std::pair<uint32_t, uint32_t>> hostCodes, units, singleBytes;
};

const Reviewed& reviewed() {
    static const Reviewed r = [] {
        Reviewed out;
        auto lines = [](const char* file, auto take) {
            std::ifstream in(std::string(HLX_SOURCE_DIR) + "/data/nltables/" + file);
            EXPECT_TRUE(in.good()) << file;
            for (std::string line; std::getline(in, line);) {
                if (line.empty() || line[0] == '#') continue;
                std::istringstream fields(line);
                take(fields);
            }
        };
        lines("glibc_dbcs_differences.txt", [&](std::istringstream& f) {
            uint32_t source = 0, target = 0, code = 0;
            f >> source >> target >> std::hex >> code;
            if (source == 13488) out.units.insert({target, code});
            else out.hostCodes.insert({source, code});
        });
        lines("glibc_differences.txt", [&](std::istringstream& f) {
            uint32_t ccsid = 0, byte = 0;
            f >> ccsid >> std::hex >> byte;
            out.singleBytes.insert({ccsid, byte});
        });
        // 1371's single-byte part is 28709 (the catalogue), which has no euro sign: glibc's 1371 has
        // it at 0x9F.
        out.singleBytes.insert({28709, 0x9F});
        out.units.insert({1371, 0x20AC});
        return out;
    }();
    return r;
}

using ShippedDbcsTables = hlx::test::ConverterTest;
using hlx::test::convertInto;

TEST_F(ShippedDbcsTables, HostMixedTextToUcs2IsIconvs) {
    std::mt19937 rng(1399);
    for (const HostCcsid& h : hlx::test::kHostMixedCcsids) {
        PiNlConverter* c = get(h.ccsid, 13488);
        ASSERT_TRUE(c != nullptr && c->isValid()) << h.ccsid;
        const uint32_t sbcsPart = nlCcsidDescriptor(h.ccsid)->sbcsPart;
        std::vector<uint8_t> singles;
        for (int b = 1; b < 256; ++b) {
            if (b == 0x0E || b == 0x0F || reviewed().singleBytes.count({sbcsPart, b})) continue;
            const auto u = oneUnit(h.iconvName, {static_cast<uint8_t>(b)});
            // glibc reads a few bytes without a character (0xCE of 1399, for one) as U+001A.
            if (u && *u != 0x5C && (*u != 0x1A || b == 0x3F)) singles.push_back(static_cast<uint8_t>(b));
        }
        std::vector<std::pair<uint8_t, uint8_t>> doubles;
        for (const auto& p : hlx::test::rangePairs(nlCcsidDescriptor(h.ccsid))) {
            if (reviewed().hostCodes.count({h.ccsid, (p.first << 8) | p.second})) continue;
            const auto u = oneUnit(h.iconvName, {0x0E, p.first, p.second, 0x0F});
            if (u && *u != 0xFFFD && *u != 0x5C) doubles.push_back(p);
        }
        ASSERT_GT(doubles.size(), 1000u) << h.ccsid;
        for (int round = 0; round < 300; ++round) {
            const Bytes text = randomHostText(rng, singles, doubles);
            const auto expected = iconvBytes(h.iconvName, "UTF-16BE", text);
            ASSERT_TRUE(expected) << h.ccsid;
            Bytes out;
            NlConvertResult r;
            ASSERT_EQ(convertInto(c, text, &out, &r), 0u)
                << h.ccsid << " at " << r.firstErrorIndex << ": " << std::hex << int(text[r.firstErrorIndex]) << " "
                << int(text[r.firstErrorIndex + 1]);
            ASSERT_EQ(out, *expected) << h.ccsid << " round " << round;
        }
    }
}

TEST_F(ShippedDbcsTables, Ucs2ToHostMixedTextIsIconvs) {
    std::mt19937 rng(930);
    for (const HostCcsid& h : hlx::test::kHostMixedCcsids) {
        PiNlConverter* c = get(13488, h.ccsid);
        ASSERT_TRUE(c != nullptr && c->isValid()) << h.ccsid;
        const uint32_t sbcsPart = nlCcsidDescriptor(h.ccsid)->sbcsPart;
        // Units that iconv writes as one character and decodes back to themselves (a round trip in
        // glibc), outside the reviewed lists.
        std::set<uint8_t> highs;
        for (const auto& p : hlx::test::rangePairs(nlCcsidDescriptor(13488))) highs.insert(p.first);
        std::vector<uint16_t> chars;
        for (uint32_t u = 0x20; u < 0x10000; u += (u < 0x3000 ? 1 : 5)) {
            if (u == 0x5C || highs.count(static_cast<uint8_t>(u >> 8)) == 0) continue;
            if (reviewed().units.count({h.ccsid, u})) continue;
            const auto e = hostEncoding(h.iconvName, static_cast<uint16_t>(u));
            if (!e || (e->dbcs && e->value == 0xFEFE)) continue;
            if (!e->dbcs && reviewed().singleBytes.count({sbcsPart, e->value})) continue;
            const Bytes encoded = e->dbcs ? Bytes{0x0E, static_cast<uint8_t>(e->value >> 8),
                                                  static_cast<uint8_t>(e->value), 0x0F}
                                          : Bytes{static_cast<uint8_t>(e->value)};
            if (oneUnit(h.iconvName, encoded) != static_cast<uint16_t>(u)) continue;
            chars.push_back(static_cast<uint16_t>(u));
        }
        ASSERT_GT(chars.size(), 1000u) << h.ccsid;
        for (int round = 0; round < 300; ++round) {
            const std::vector<uint16_t> text = randomUnitText(rng, chars);
            const auto expected = iconvBytes("UTF-16BE", h.iconvName, ucs2(text));
            ASSERT_TRUE(expected) << h.ccsid;
            Bytes out;
            NlConvertResult r;
            ASSERT_EQ(convertInto(c, ucs2(text), &out, &r), 0u)
                << h.ccsid << " unit " << std::hex << text[r.firstErrorIndex / 2];
            ASSERT_EQ(out, *expected) << h.ccsid << " round " << round;
        }
    }
}

}  // namespace
