#include "platform/ope_pool_allocator.h"

#include <cstring>

#include "platform/byte_order.h"
#include "os/win_errors.h"

namespace hlx::platform::ope {

namespace {

constexpr unsigned char kFree[4] = {'F', 'R', 'E', 'E'};
constexpr unsigned char kUsed[4] = {'U', 'S', 'E', 'D'};

unsigned char* unitAt(unsigned char* pool, uint32_t unit) { return pool + static_cast<uint64_t>(unit) * kUnitSize; }

}  // namespace

BlockHeader readBlockHeader(const unsigned char* pool, uint32_t unit) {
    const unsigned char* p = pool + static_cast<uint64_t>(unit) * kUnitSize;
    BlockHeader header;
    header.used = std::memcmp(p + kTagOffset, kUsed, 4) == 0;
    header.free = std::memcmp(p + kTagOffset, kFree, 4) == 0;
    header.size = get32le(p + kSizeOffset);
    header.next = get32le(p + kNextOffset);
    header.previous = get32le(p + kPreviousOffset);
    return header;
}

void writeBlockHeader(unsigned char* pool, uint32_t unit, const BlockHeader& header) {
    unsigned char* p = unitAt(pool, unit);
    std::memcpy(p + kTagOffset, header.used ? kUsed : kFree, 4);
    put32le(p + kSizeOffset, header.size);
    put32le(p + kNextOffset, header.next);
    put32le(p + kPreviousOffset, header.previous);
}

void formatPool(unsigned char* pool, uint32_t units) {
    BlockHeader whole;
    whole.free = true;
    whole.size = units;
    writeBlockHeader(pool, 0, whole);
}

namespace {

// A header that can be a block at `unit` of a pool of `units`: a known tag, a size that stays inside
// the pool, a next link that is the unit right after it (or none when it ends the pool).
bool sound(const BlockHeader& h, uint32_t unit, uint32_t units) {
    if (!h.used && !h.free) return false;
    if (h.size == 0 || h.size > units - unit) return false;
    uint32_t end = unit + h.size;
    return end == units ? h.next == kNoBlock : h.next == end;
}

}  // namespace

}  // namespace hlx::platform::ope

using namespace hlx::platform::ope;

uint32_t opeMalloc(unsigned char* pool, uint32_t units, uint32_t bytes) {
    uint64_t needed = (static_cast<uint64_t>(bytes) + 15) / 16 + 1;
    uint32_t previous = kNoBlock;
    uint32_t unit = 0;
    // Each step moves forward by a block of at least one unit, so the walk ends within `units` steps.
    for (uint32_t steps = 0; unit != kNoBlock; ++steps) {
        if (unit >= units || steps >= units) return kPoolCorrupt;
        BlockHeader h = readBlockHeader(pool, unit);
        if (!sound(h, unit, units) || h.previous != previous) return kPoolCorrupt;
        if (h.free && h.size == needed) {
            h.used = true;
            h.free = false;
            writeBlockHeader(pool, unit, h);
            return unit + 1;
        }
        if (h.free && h.size > needed) {
            uint32_t carved = unit + h.size - static_cast<uint32_t>(needed);
            BlockHeader block;
            block.used = true;
            block.size = static_cast<uint32_t>(needed);
            block.next = h.next;
            block.previous = unit;
            if (h.next != kNoBlock) {
                BlockHeader after = readBlockHeader(pool, h.next);
                if (!sound(after, h.next, units) || after.previous != unit) return kPoolCorrupt;
                after.previous = carved;
                writeBlockHeader(pool, h.next, after);
            }
            writeBlockHeader(pool, carved, block);
            h.size -= static_cast<uint32_t>(needed);
            h.next = carved;
            writeBlockHeader(pool, unit, h);
            return carved + 1;
        }
        previous = unit;
        unit = h.next;
    }
    return kNoBlock;
}

uint32_t opeFree(unsigned char* pool, uint32_t units, uint32_t dataUnit) {
    if (dataUnit == 0 || dataUnit > units) return hlx::os::err::kInvalidParameter;
    uint32_t unit = dataUnit - 1;
    BlockHeader h = readBlockHeader(pool, unit);
    if (!h.used) return hlx::os::err::kInvalidParameter;
    if (!sound(h, unit, units)) return hlx::os::err::kInvalidData;

    // Check both neighbours before anything is written.
    BlockHeader next, afterNext, previous;
    if (h.next != kNoBlock) {
        next = readBlockHeader(pool, h.next);
        if (!sound(next, h.next, units) || next.previous != unit) return hlx::os::err::kInvalidData;
        if (next.free && next.next != kNoBlock) {
            afterNext = readBlockHeader(pool, next.next);
            if (!sound(afterNext, next.next, units) || afterNext.previous != h.next) return hlx::os::err::kInvalidData;
        }
    }
    if (h.previous != kNoBlock) {
        if (h.previous >= unit) return hlx::os::err::kInvalidData;
        previous = readBlockHeader(pool, h.previous);
        if (!sound(previous, h.previous, units) || previous.next != unit) return hlx::os::err::kInvalidData;
    }

    h.used = false;
    h.free = true;
    writeBlockHeader(pool, unit, h);  // tagged free even when a neighbour absorbs it: freed twice is caught
    if (h.next != kNoBlock && next.free) {  // absorb the free block after it
        h.size += next.size;
        h.next = next.next;
    }
    uint32_t owner = unit;
    if (h.previous != kNoBlock && previous.free) {  // the free block before absorbs it
        previous.size += h.size;
        previous.next = h.next;
        writeBlockHeader(pool, h.previous, previous);
        owner = h.previous;
    } else {
        writeBlockHeader(pool, unit, h);
    }
    if (h.next != kNoBlock) {  // the block that follows now (checked above) points back at the owner
        BlockHeader following = readBlockHeader(pool, h.next);
        following.previous = owner;
        writeBlockHeader(pool, h.next, following);
    }
    return 0;
}
