// PiByteBuffer: a byte buffer that either owns its memory or borrows the caller's.
//
// It never grows: an operation that does not fit is refused (false) and changes nothing, and the caller
// checks the result. Invariants after every successful operation: length <= capacity, position <=
// capacity; without memory every field is 0. Reads are bounded by the capacity, not by the length.
#pragma once

#include <cstdint>
#include <vector>

#include "os/win_types.h"

class HLX_EXPORT PiByteBuffer {
public:
    enum Ownership : uint32_t { kNone = 0, kAttached = 1, kOwned = 2 };

    PiByteBuffer() = default;
    // Allocates the source's capacity and copies all of it, with its length and position; an empty
    // source, or an allocation that fails, gives an empty buffer.
    PiByteBuffer(const PiByteBuffer& other);
    PiByteBuffer(PiByteBuffer&& other) noexcept;
    ~PiByteBuffer();
    PiByteBuffer& operator=(const PiByteBuffer&) = delete;  // assign() says whether it worked

    // Frees owned memory and allocates size bytes (zeroed; length and position 0). Refused for size 0,
    // for attached memory and when the allocation fails (the old memory is kept then).
    bool allocate(uint32_t size);
    // Releases, then borrows the caller's memory (never freed here). Null memory leaves the buffer empty.
    bool attach(void* memory, uint32_t size);
    // Copies the other's bytes in use, its length and position. Refused for itself, an empty other, a
    // buffer sharing this one's memory, and when the other does not fit attached memory (owned memory
    // is re-allocated to the other's capacity).
    bool assign(const PiByteBuffer& other);
    // Copies count bytes to offset; position = offset + count, and the length grows to the position.
    // Refused without memory or when the bytes do not fit the capacity.
    bool write(const void* source, uint32_t count, uint32_t offset);
    // Copies count bytes from offset out; position = offset + count. The same refusals as write.
    bool read(void* target, uint32_t count, uint32_t offset);
    bool setLength(uint32_t length);      // refused beyond the capacity
    bool setPosition(uint32_t position);  // refused beyond the capacity or without memory
    // Frees owned memory; every field 0.
    void release();

    // The lengths are equal and so are the bytes in use.
    bool sameContent(const PiByteBuffer& other) const;
    // The ownership kinds are equal and sameContent holds.
    bool operator==(const PiByteBuffer& other) const;

    uint8_t* data() const { return data_; }
    uint32_t capacity() const { return capacity_; }
    uint32_t length() const { return length_; }
    uint32_t position() const { return position_; }
    Ownership ownership() const { return ownership_; }

private:
    // count bytes at offset lie inside the capacity (without wrapping in 32 bits).
    bool fits(uint32_t count, uint32_t offset) const { return count <= capacity_ && offset <= capacity_ - count; }

    uint8_t* data_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t length_ = 0;
    uint32_t position_ = 0;
    Ownership ownership_ = kNone;
};

// A list of byte buffers that a datastream object hands to the transport to send or to fill.
using PiByteBufferList = std::vector<PiByteBuffer*>;
