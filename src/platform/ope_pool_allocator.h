// The block format of an ope pool and its first-fit allocator.
//
// A pool is an array of 16-byte units divided into blocks that follow each other without gaps. Each
// block begins with a 16-byte header unit, little-endian: tag "FREE" or "USED" (4 ASCII bytes), block
// size in units with the header (u32), unit index of the next block (u32, 0xFFFFFFFF none), unit index
// of the previous block (u32, 0xFFFFFFFF none). A block's data begins at the unit after its header; users
// know a block by that data unit index. A new pool is one free block of the whole pool.
//
// The pool is memory that other processes write, so nothing in it is trusted: every index is bounded by
// the unit count of the mapping (from its real size), every link is checked against the block sizes,
// and the walk is capped at the unit count. What does not hold is reported, never followed.
#pragma once

#include <cstdint>

namespace hlx::platform::ope {

inline constexpr uint32_t kUnitSize = 16;
inline constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
inline constexpr uint32_t kPoolCorrupt = 0xFFFFFFFEu;  // from opeMalloc: the chain does not hold

inline constexpr uint32_t kTagOffset = 0;
inline constexpr uint32_t kSizeOffset = 4;
inline constexpr uint32_t kNextOffset = 8;
inline constexpr uint32_t kPreviousOffset = 12;

struct BlockHeader {
    bool used = false;
    bool free = false;  // neither: not a block header
    uint32_t size = 0;
    uint32_t next = kNoBlock;
    uint32_t previous = kNoBlock;
};

BlockHeader readBlockHeader(const unsigned char* pool, uint32_t unit);
void writeBlockHeader(unsigned char* pool, uint32_t unit, const BlockHeader& header);

// Writes the single free block of a new pool of `units` units.
void formatPool(unsigned char* pool, uint32_t units);

}  // namespace hlx::platform::ope

// First fit, carving from the top of the first free block that is larger than needed. Returns the
// data unit index, kNoBlock when nothing fits, kPoolCorrupt when the chain does not hold.
uint32_t opeMalloc(unsigned char* pool, uint32_t units, uint32_t bytes);

// Frees the block whose data begins at `dataUnit`, merging it with free neighbours. Returns 0, 87 when
// the index names no used block (outside the pool, a free block: a double free), 13 when the chain
// around it does not hold. Nothing is written unless everything it touches was checked.
uint32_t opeFree(unsigned char* pool, uint32_t units, uint32_t dataUnit);
