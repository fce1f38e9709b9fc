// NlReverseIndex: the first-match index from a UCS-2 unit back to the byte of a single-byte to UCS-2
// map, so that converting UCS-2 to a single-byte CCSID is one lookup per unit instead of a search of
// the 256 entries.
//
// It gives exactly what the search from entry 0 upwards gives: for a unit held by several entries,
// the lowest byte; for a unit held by none, no byte. Units are grouped in pages by their high byte;
// only the pages that some entry uses are allocated (a few for every single-byte table), and every
// other high byte shares one page of misses, so a lookup is two loads and no search.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class NlReverseIndex {
  public:
    // A slot: the byte in the low 8 bits, or kMissing with the substitute byte given at build.
    static constexpr uint16_t kMissing = 0x100;

    // Built over a map of 256 two-byte entries, high byte first; misses carry `substitute`. Null when
    // memory cannot be had.
    static std::unique_ptr<NlReverseIndex> build(const uint8_t* map, uint8_t substitute);

    uint16_t slot(uint16_t unit) const { return pages_[unit >> 8][unit & 0xFF]; }
    // The lowest byte whose entry equals the unit, or -1.
    int32_t find(uint16_t unit) const {
        const uint16_t s = slot(unit);
        return (s & kMissing) != 0 ? -1 : static_cast<int32_t>(s);
    }

    NlReverseIndex(const NlReverseIndex&) = delete;
    NlReverseIndex& operator=(const NlReverseIndex&) = delete;

  private:
    NlReverseIndex() = default;
    using Page = std::array<uint16_t, 256>;
    std::array<const uint16_t*, 256> pages_{};
    // The pages in use, then the shared page of misses (last).
    std::vector<Page> storage_;
};
