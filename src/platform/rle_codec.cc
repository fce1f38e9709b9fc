/*
 * Shrinks and restores data in which a two-byte unit repeats. Both directions share one loop,
 * which passes a Coder to a piece function until the input is used up or a piece returns false.
 * Each piece reserves its whole output before writing and advances the input last, so a call that
 * ends early stops between pieces and its two lengths agree.
 */
#include "platform/rle_codec.h"

#include <cstring>

#include "os/win_errors.h"

namespace {

// Five equal units are 10 bytes and become a 5-byte record; four stay as 8 literal bytes.
constexpr uint32_t kMinRun = 5;
// The largest count that the record's two count bytes can hold.
constexpr uint32_t kMaxRun = 65535;
constexpr uint32_t kRecordSize = 5;

// One call: the input read so far, the output written so far, and how the call ended.
struct Coder {
    const uint8_t* in;
    uint32_t inLength;
    uint8_t* out;
    uint32_t outCapacity;
    uint32_t pos = 0;
    uint32_t produced = 0;
    uint32_t rc = 0;
    uint32_t needed = 0;

    // Room for the next piece of output; when there is none, the call ends with 111 and the piece's size.
    bool reserve(uint32_t size) {
        // produced never exceeds outCapacity, so this subtraction cannot wrap, whereas adding size
        // to produced could.
        if (size <= outCapacity - produced) return true;
        rc = hlx::os::err::kBufferOverflow;
        needed = size;
        return false;
    }
    void put(uint8_t byte) { out[produced++] = byte; }
    void copy(const uint8_t* bytes, uint32_t count) {
        std::memcpy(out + produced, bytes, count);
        produced += count;
    }
    bool truncated() {
        rc = hlx::os::err::kHandleEof;
        return false;
    }
    uint32_t finish(uint32_t* sourceLength, uint32_t* targetLength, uint32_t* neededOut) const {
        *sourceLength = pos;
        *targetLength = produced;
        if (neededOut != nullptr) *neededOut = needed;
        return rc;
    }
};

// The number of equal 16-bit units from the current position on, whole units only, at most kMaxRun.
uint32_t runLength(const Coder& c) {
    // The caller has checked that a whole unit is left. For the 7 bytes 41 42 41 42 41 42 41 the
    // count is 3, and the odd last byte is left for a later piece.
    uint32_t count = 1;
    while (count < kMaxRun && c.pos + 2 * count + 1 < c.inLength && c.in[c.pos + 2 * count] == c.in[c.pos] &&
           c.in[c.pos + 2 * count + 1] == c.in[c.pos + 1]) {
        ++count;
    }
    return count;
}

// Compresses the next piece; false when the call ends.
bool compressPiece(Coder& c, uint8_t escape) {
    const uint8_t byte = c.in[c.pos];
    if (byte == escape) {
        if (!c.reserve(2)) return false;
        c.put(escape);
        c.put(escape);
        // Just one byte is consumed, so the following units may start at an odd offset.
        c.pos += 1;
    } else if (c.pos + 1 == c.inLength) {
        if (!c.reserve(1)) return false;
        c.put(byte);
        c.pos += 1;
    } else if (c.in[c.pos + 1] == escape) {
        if (!c.reserve(3)) return false;
        c.put(byte);
        c.put(escape);
        c.put(escape);
        c.pos += 2;
    } else {
        // Neither byte of the unit is the escape here, so literal copies need no doubling, and a
        // record's second byte cannot make it look like an escaped literal.
        const uint32_t count = runLength(c);
        if (count >= kMinRun) {
            if (!c.reserve(kRecordSize)) return false;
            c.put(escape);
            c.put(byte);
            c.put(c.in[c.pos + 1]);
            // High byte first: a count of 300 is written as 01 2C.
            c.put(static_cast<uint8_t>(count >> 8));
            c.put(static_cast<uint8_t>(count));
        } else {
            if (!c.reserve(2 * count)) return false;
            c.copy(c.in + c.pos, 2 * count);
        }
        c.pos += 2 * count;
    }
    return true;
}

// Decompresses the next piece: literal bytes up to the next escape, or one escape sequence.
bool decompressPiece(Coder& c, uint8_t escape) {
    const uint32_t rest = c.inLength - c.pos;
    const uint8_t* here = c.in + c.pos;
    const void* found = std::memchr(here, escape, rest);
    const uint32_t literal = found == nullptr ? rest : static_cast<uint32_t>(static_cast<const uint8_t*>(found) - here);
    if (literal != 0) {
        // A literal stretch is copied whole or not at all: 100 bytes with room for 60 end the call
        // with 100 as the needed size.
        if (!c.reserve(literal)) return false;
        c.copy(here, literal);
        c.pos += literal;
        return true;
    }
    if (rest < 2) return c.truncated();
    if (c.in[c.pos + 1] == escape) {
        if (!c.reserve(1)) return false;
        c.put(escape);
        c.pos += 2;
        return true;
    }
    if (rest < kRecordSize) return c.truncated();
    const uint8_t first = c.in[c.pos + 1];
    const uint8_t second = c.in[c.pos + 2];
    const uint32_t count = (static_cast<uint32_t>(c.in[c.pos + 3]) << 8) | c.in[c.pos + 4];
    // At most 2 x 65535 = 131070 bytes, so the product cannot overflow. A count of 0 writes
    // nothing but still consumes the record.
    if (!c.reserve(2 * count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        c.put(first);
        c.put(second);
    }
    // The record is skipped by its size, so an escape value among its count bytes is not taken for
    // a new sequence.
    c.pos += kRecordSize;
    return true;
}

template <bool (*piece)(Coder&, uint8_t)>
uint32_t run(const uint8_t* source, uint32_t* sourceLength, uint8_t* target, uint32_t* targetLength, uint32_t* needed,
             uint8_t escape) {
    if (source == nullptr || target == nullptr || sourceLength == nullptr || targetLength == nullptr) {
        return hlx::os::err::kInvalidParameter;
    }
    // The target's capacity is read here, before finish overwrites it with the bytes produced.
    Coder c{source, *sourceLength, target, *targetLength};
    // Each successful piece consumes at least one byte, so the loop ends; empty input skips it and
    // returns 0.
    while (c.pos < c.inLength && piece(c, escape)) {
    }
    return c.finish(sourceLength, targetLength, needed);
}

}  // namespace

uint32_t rleCompress(const uint8_t* source, uint32_t* sourceLength, uint8_t* target, uint32_t* targetLength,
                     uint32_t* needed, uint8_t escape) {
    return run<compressPiece>(source, sourceLength, target, targetLength, needed, escape);
}

uint32_t rleDecompress(const uint8_t* source, uint32_t* sourceLength, uint8_t* target, uint32_t* targetLength,
                       uint32_t* needed, uint8_t escape) {
    return run<decompressPiece>(source, sourceLength, target, targetLength, needed, escape);
}
