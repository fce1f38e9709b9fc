// The double-byte lookup of the routines over a double-byte table (layout in nl_table_file_layout.h):
// a character (first byte, second byte) is the array entry at lead index x trail count + trail
// index, high byte first; a byte outside the source's ranges (index 0xFF) gives the target's
// substitute. A result equal to the substitute or the second substitute is unconvertible. The UCS-2
// sources, whose trail range holds every byte, index their trail bytes directly, so that the units
// U+xxFF convert too.
//
// The table cache took the file only when its maps and counts are the ones this client builds from
// the catalogue, so every index the maps give lies inside the array; debug builds check it.
#pragma once

#include <cassert>
#include <cstdint>

#include "nls/convert/nl_ccsids.h"
#include "nls/convert/nl_table_file_layout.h"
#include "nls/convert/pi_nl_conversion_table.h"
#include "nls/convert/pi_nl_converter.h"
#include "platform/byte_order.h"

namespace hlx::nls {

inline constexpr uint8_t kShiftOut = 0x0E;
inline constexpr uint8_t kShiftIn = 0x0F;
inline constexpr uint8_t kEbcdicBlank = 0x40;

class DbcsLookup {
  public:
    explicit DbcsLookup(const PiNlConverter& c)
        : lead_(c.leadIndexMap()),
          trail_(c.trailIndexMap()),
          array_(c.dbcsArray()),
          trailCount_(hlx::platform::get16le(c.tableData() + table::kHdrTrailCount)),
          substitute_(hlx::platform::get16le(c.tableData() + table::kHdrTargetSubstitute)),
          substitute2_(hlx::platform::get16le(c.tableData() + table::kHdrTargetSubstitute2)),
          entries_((c.table()->tableLength() - table::kDbcsArray) / 2) {}

    uint16_t operator()(uint8_t first, uint8_t second) const {
        const uint32_t li = lead_[first];
        // A trail range of all 256 bytes (the UCS-2 sources) numbers byte 0xFF 255, which its map
        // cannot tell from "outside the ranges": there every byte is its own index.
        const uint32_t ti = trailCount_ == 256 ? second : trail_[second];
        if (li == 0xFF || (ti == 0xFF && trailCount_ != 256)) return substitute_;
        const uint32_t index = li * trailCount_ + ti;
        assert(index < entries_);
        return static_cast<uint16_t>((array_[2 * index] << 8) | array_[2 * index + 1]);
    }
    bool hasLead(uint8_t first) const { return lead_[first] != 0xFF; }
    bool unconvertible(uint16_t value) const { return value == substitute_ || value == substitute2_; }
    uint16_t substitute() const { return substitute_; }

  private:
    const uint8_t* lead_;
    const uint8_t* trail_;
    const uint8_t* array_;
    uint32_t trailCount_;
    uint16_t substitute_;
    uint16_t substitute2_;
    uint32_t entries_;
};

// Swaps each byte pair of the first `length` bytes (an odd last byte stays).
inline void swapPairs(uint8_t* bytes, uint32_t length) {
    for (uint32_t i = 0; i + 1 < length; i += 2) {
        const uint8_t b = bytes[i];
        bytes[i] = bytes[i + 1];
        bytes[i + 1] = b;
    }
}

}  // namespace hlx::nls
