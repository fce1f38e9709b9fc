// NlScratchBuffer: the work buffer of the conversion routines and of string conversion.
//
// Up to 256 bytes live inline (with room for a terminating byte); a larger size takes n + 1 bytes
// from the heap. Growing to a larger size takes a new block of n + 1 bytes, copies the old contents
// and frees an old heap block. When memory cannot be had, data() is null and the routine answers 8.
// The bytes are not cleared: every user writes what it reads (clearing the inline block cost a
// short string conversion more than the conversion itself).
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

class NlScratchBuffer {
public:
    static constexpr uint32_t kInlineSize = 256;

    explicit NlScratchBuffer(uint32_t size) {
        if (size > kInlineSize) {
            data_ = new (std::nothrow) uint8_t[static_cast<size_t>(size) + 1];
            capacity_ = data_ != nullptr ? size : 0;
        }
    }
    ~NlScratchBuffer() {
        if (data_ != inline_) delete[] data_;
    }
    NlScratchBuffer(const NlScratchBuffer&) = delete;
    NlScratchBuffer& operator=(const NlScratchBuffer&) = delete;

    // False (the old block kept) when memory cannot be had.
    bool grow(uint32_t size) {
        if (data_ != nullptr && size <= capacity_) return true;
        auto* block = new (std::nothrow) uint8_t[static_cast<size_t>(size) + 1];
        if (block == nullptr) return false;
        if (data_ != nullptr) std::memcpy(block, data_, capacity_ + 1);
        if (data_ != inline_) delete[] data_;
        data_ = block;
        capacity_ = size;
        return true;
    }

    uint8_t* data() { return data_; }
    uint32_t capacity() const { return capacity_; }
    bool onHeap() const { return data_ != inline_; }

private:
    uint8_t inline_[kInlineSize + 1];
    uint8_t* data_ = inline_;
    uint32_t capacity_ = kInlineSize;
};
