/*
 * Keeps a block of bytes with a length in use and a position, and an ownership kind that decides
 * whether the block is freed. allocate and attach supply the memory, and both go through release,
 * the one place that frees it. write and read take an explicit offset; the position only records
 * where the last of them ended and is never used as a default offset.
 */
#include "platform/pi_byte_buffer.h"

#include <cstdlib>
#include <cstring>

// The fields are filled only once the block exists, so a failed allocation leaves the empty
// defaults. The copy is owned even when the source only borrows its memory; operator== between the
// two is then false although sameContent holds.
PiByteBuffer::PiByteBuffer(const PiByteBuffer& other) {
    if (other.capacity_ == 0 || other.data_ == nullptr) return;
    auto* block = static_cast<uint8_t*>(std::malloc(other.capacity_));
    if (block == nullptr) return;
    std::memcpy(block, other.data_, other.capacity_);
    data_ = block;
    capacity_ = other.capacity_;
    length_ = other.length_;
    position_ = other.position_;
    ownership_ = kOwned;
}

PiByteBuffer::PiByteBuffer(PiByteBuffer&& other) noexcept
    : data_(other.data_),
      capacity_(other.capacity_),
      length_(other.length_),
      position_(other.position_),
      ownership_(other.ownership_) {
    // The source must let go of the block, or its destructor would free memory that this buffer
    // now owns.
    other.data_ = nullptr;
    other.capacity_ = other.length_ = other.position_ = 0;
    other.ownership_ = kNone;
}

PiByteBuffer::~PiByteBuffer() { release(); }

bool PiByteBuffer::allocate(uint32_t size) {
    if (size == 0 || ownership_ == kAttached) return false;
    // Zeroed, so that a read within the capacity never hands out what the heap held before.
    auto* block = static_cast<uint8_t*>(std::calloc(size, 1));
    if (block == nullptr) return false;
    release();
    data_ = block;
    capacity_ = size;
    ownership_ = kOwned;
    return true;
}

bool PiByteBuffer::attach(void* memory, uint32_t size) {
    release();
    if (memory == nullptr) return true;
    data_ = static_cast<uint8_t*>(memory);
    capacity_ = size;
    ownership_ = kAttached;
    return true;
}

bool PiByteBuffer::assign(const PiByteBuffer& other) {
    if (&other == this || other.length_ == 0 || other.data_ == data_) return false;
    // The other's position must fit as well, so that the invariant position <= capacity holds.
    if (other.length_ > capacity_ || other.position_ > capacity_) {
        // With capacity 8, an other of length 4, position 10 and capacity 16 fails on its position
        // alone, and an owned buffer gets a fresh 16-byte block.
        if (ownership_ == kAttached || !allocate(other.capacity_)) return false;
    }
    std::memcpy(data_, other.data_, other.length_);
    length_ = other.length_;
    position_ = other.position_;
    return true;
}

bool PiByteBuffer::write(const void* source, uint32_t count, uint32_t offset) {
    if (ownership_ == kNone || !fits(count, offset)) return false;
    if (count != 0) std::memcpy(data_ + offset, source, count);
    position_ = offset + count;
    // Writing 4 bytes at offset 0 into a buffer of length 10 leaves the length at 10 and the
    // position at 4.
    if (length_ < position_) length_ = position_;
    return true;
}

bool PiByteBuffer::read(void* target, uint32_t count, uint32_t offset) {
    if (ownership_ == kNone || !fits(count, offset)) return false;
    if (count != 0) std::memcpy(target, data_ + offset, count);
    position_ = offset + count;
    return true;
}

bool PiByteBuffer::setLength(uint32_t length) {
    if (length > capacity_) return false;
    length_ = length;
    return true;
}

bool PiByteBuffer::setPosition(uint32_t position) {
    if (position > capacity_ || ownership_ == kNone) return false;
    position_ = position;
    return true;
}

void PiByteBuffer::release() {
    if (ownership_ == kOwned) std::free(data_);
    // Clearing the fields lets the destructor run after an explicit release without freeing the
    // block twice.
    data_ = nullptr;
    capacity_ = length_ = position_ = 0;
    ownership_ = kNone;
}

bool PiByteBuffer::sameContent(const PiByteBuffer& other) const {
    if (length_ != other.length_) return false;
    // The test for 0 comes first because data_ may be null in an empty buffer, and memcmp must not
    // be given null.
    return length_ == 0 || std::memcmp(data_, other.data_, length_) == 0;
}

bool PiByteBuffer::operator==(const PiByteBuffer& other) const {
    return ownership_ == other.ownership_ && sameContent(other);
}
