// The reverse index gives what the search of the 256 entries from 0 upwards gives, for every unit.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "nls/convert/converter_fixture.h"
#include "nls/convert/nl_reverse_index.h"

namespace {

// The plain search that the index is measured against. An entry is two bytes, high byte first, so
// the map must hold 512 bytes. The lowest byte wins among equal entries, and -1 means that no
// entry holds the unit.
int32_t search(const std::vector<uint8_t>& map, uint16_t unit) {
    for (int32_t byte = 0; byte < 256; ++byte) {
        if (((map[2 * byte] << 8) | map[2 * byte + 1]) == unit) return byte;
    }
    return -1;
}

void expectEveryUnitAsTheSearch(const NlReverseIndex* index, const std::vector<uint8_t>& map, uint8_t substitute,
                                const char* what) {
    ASSERT_NE(index, nullptr);
    // All 65536 units are tried, so units on pages that no entry uses are covered too.
    for (uint32_t unit = 0; unit < 0x10000; ++unit) {
        const int32_t expected = search(map, static_cast<uint16_t>(unit));
        ASSERT_EQ(index->find(static_cast<uint16_t>(unit)), expected) << what << " unit " << unit;
        if (expected < 0) {
            // For a missing unit find gives -1, while slot gives the substitute byte together with
            // the kMissing flag.
            ASSERT_EQ(index->slot(static_cast<uint16_t>(unit)), NlReverseIndex::kMissing | substitute);
        }
    }
}

void expectEveryUnitAsTheSearch(const std::vector<uint8_t>& map, const char* what) {
    // The index is owned by a temporary that lives to the end of this statement, so the pointer
    // from get() stays valid only while the call is part of it.
    expectEveryUnitAsTheSearch(NlReverseIndex::build(map.data(), 0x3F).get(), map, 0x3F, what);
}

// The parameter is a plain function pointer, so the lambdas passed in cannot capture anything.
std::vector<uint8_t> mapOf(uint16_t (*entry)(uint32_t byte)) {
    std::vector<uint8_t> map(512);
    for (uint32_t byte = 0; byte < 256; ++byte) {
        map[2 * byte] = static_cast<uint8_t>(entry(byte) >> 8);
        map[2 * byte + 1] = static_cast<uint8_t>(entry(byte));
    }
    return map;
}

TEST(ReverseIndex, FirstMatchForEveryUnitOfHandMadeMaps) {
    // Every entry alike (only byte 0 is found), every entry on its own page (256 pages), duplicates
    // spread over the map with the lower byte winning, and units in page 0xFF.
    expectEveryUnitAsTheSearch(mapOf([](uint32_t) -> uint16_t { return 0x001A; }), "all alike");
    expectEveryUnitAsTheSearch(mapOf([](uint32_t b) -> uint16_t { return static_cast<uint16_t>(b << 8 | 0x41); }),
                               "a page per entry");
    // The map holds just 17 units, 0x0300 to 0x0310. Byte 17 repeats the unit of byte 0, for which
    // 0 must be found.
    expectEveryUnitAsTheSearch(mapOf([](uint32_t b) -> uint16_t { return static_cast<uint16_t>(0x0300 + b % 17); }),
                               "duplicates");
    expectEveryUnitAsTheSearch(mapOf([](uint32_t b) -> uint16_t { return static_cast<uint16_t>(0xFF00 | (255 - b)); }),
                               "top page");
    std::mt19937 random(7);
    std::vector<uint8_t> noise(512);
    // At least about a quarter of the bytes are 0, which makes entries with a zero high or low
    // byte common.
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random() % 4 == 0 ? 0 : random());
    expectEveryUnitAsTheSearch(noise, "random");
}

using hlx::test::ConverterTest;

TEST_F(ConverterTest, ShippedSingleByteTablesIndexLikeTheirSearch) {
    for (const uint32_t ccsid : {37u, 273u, 500u, 1140u, 1252u, 437u, 850u}) {
        PiNlConverter* converter = get(13488, ccsid);
        ASSERT_NE(converter, nullptr);
        ASSERT_EQ(converter->type(), 15u) << ccsid;
        const std::vector<uint8_t> map(converter->sbcsMap(), converter->sbcsMap() + 512);
        // The routine's substitute: 0x7F where byte 0x20 is U+0020 (the ASCII-based targets).
        const uint8_t substitute = map[0x40] == 0 && map[0x41] == 0x20 ? 0x7F : 0x3F;
        // Checks the substitute derived from the map against the known ASCII-based targets, so a
        // wrong map cannot quietly change what is expected below.
        EXPECT_EQ(substitute, ccsid == 1252 || ccsid == 437 || ccsid == 850 ? 0x7F : 0x3F) << ccsid;
        expectEveryUnitAsTheSearch(converter->reverseIndex(), map, substitute, std::to_string(ccsid).c_str());
    }
}

}  // namespace
