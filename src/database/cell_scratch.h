// A byte buffer for the intermediate text of a conversion cell: up to 100 bytes in place, and heap
// storage of length + 1 bytes for longer data, freed with the buffer.
#ifndef HLX_DATABASE_CELL_SCRATCH_H
#define HLX_DATABASE_CELL_SCRATCH_H

#include <cstdint>
#include <memory>

class CellScratch {
public:
    static constexpr uint32_t kInPlace = 100;

    // Room for `length` bytes and a terminating zero; the contents are zero-filled.
    explicit CellScratch(uint32_t length)
        : heap_(length < kInPlace ? nullptr : std::make_unique<uint8_t[]>(static_cast<size_t>(length) + 1)),
          size_(length < kInPlace ? kInPlace : length + 1) {}

    uint8_t* data() { return heap_ ? heap_.get() : inPlace_; }
    uint32_t size() const { return size_; }

private:
    uint8_t inPlace_[kInPlace] = {};
    std::unique_ptr<uint8_t[]> heap_;
    uint32_t size_;
};

#endif
