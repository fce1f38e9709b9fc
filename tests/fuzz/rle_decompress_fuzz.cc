// Fuzzes rleDecompress with arbitrary input: it never writes past its target, reports consumed and
// produced lengths within bounds, and decompressing what rleCompress made gives the input back.
//
// Input: the escape byte, two bytes of target capacity (big-endian), then at least one compressed byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/rle_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t escape = data[0];
    const uint32_t capacity = (static_cast<uint32_t>(data[1]) << 8) | data[2];
    const uint8_t* input = data + 3;
    const uint32_t inputLength = static_cast<uint32_t>(size - 3);

    // Exactly the capacity, on the heap, so that the address sanitizer sees any byte written past it.
    std::vector<uint8_t> source(input, input + inputLength);
    auto* target = static_cast<uint8_t*>(std::malloc(capacity == 0 ? 1 : capacity));
    uint32_t consumed = inputLength;
    uint32_t produced = capacity;
    uint32_t needed = 0;
    uint32_t rc = rleDecompress(source.data(), &consumed, target, &produced, &needed, escape);
    if (consumed > inputLength || produced > capacity) std::abort();
    if (rc != 0 && rc != 38 && rc != 111) std::abort();
    if (rc == 0 && consumed != inputLength) std::abort();
    if (rc == 111 && needed <= capacity - produced) std::abort();
    std::free(target);

    // The same bytes, compressed and back.
    std::vector<uint8_t> packed(2 * static_cast<size_t>(inputLength) + 2);
    uint32_t packedLength = static_cast<uint32_t>(packed.size());
    consumed = inputLength;
    if (rleCompress(source.data(), &consumed, packed.data(), &packedLength, nullptr, escape) != 0) std::abort();
    std::vector<uint8_t> back(inputLength);
    uint32_t backLength = inputLength;
    consumed = packedLength;
    if (rleDecompress(packed.data(), &consumed, back.data(), &backLength, nullptr, escape) != 0)
        std::abort();
    if (backLength != inputLength || std::memcmp(back.data(), source.data(), inputLength) != 0) std::abort();
    return 0;
}
