#include "nls/convert/nl_reverse_index.h"

#include <new>

std::unique_ptr<NlReverseIndex> NlReverseIndex::build(const uint8_t* map, uint8_t substitute) {
    std::unique_ptr<NlReverseIndex> index(new (std::nothrow) NlReverseIndex);
    if (index == nullptr) return nullptr;
    const auto unitOf = [map](uint32_t byte) { return static_cast<uint16_t>((map[2 * byte] << 8) | map[2 * byte + 1]); };
    // The storage is sized once, before any page pointer is taken into it.
    std::array<int32_t, 256> pageOf;
    pageOf.fill(-1);
    int32_t used = 0;
    for (uint32_t byte = 0; byte < 256; ++byte) {
        int32_t& page = pageOf[unitOf(byte) >> 8];
        if (page < 0) page = used++;
    }
    try {
        index->storage_.resize(static_cast<size_t>(used) + 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const uint16_t miss = static_cast<uint16_t>(kMissing | substitute);
    for (Page& page : index->storage_) page.fill(miss);
    for (uint32_t high = 0; high < 256; ++high) {
        index->pages_[high] = index->storage_[pageOf[high] < 0 ? static_cast<size_t>(used) : static_cast<size_t>(pageOf[high])].data();
    }
    // Descending bytes, each overwriting: the lowest byte that holds a unit is the one left.
    for (uint32_t byte = 256; byte-- > 0;) {
        const uint16_t unit = unitOf(byte);
        index->storage_[static_cast<size_t>(pageOf[unit >> 8])][unit & 0xFF] = static_cast<uint16_t>(byte);
    }
    return index;
}
