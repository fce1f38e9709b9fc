// The pool allocator over pool bytes that another process may have written: the first part of the
// input is the pool (whole 16-byte units, in a heap block of exactly that size so that any read or write
// outside it is caught), the rest a list of operations (allocate n bytes, free a data unit index).
// Whatever the bytes, the allocator must stay inside the pool and end its walk.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ope_pool_allocator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t units = data[0] % 64;  // up to 63 units of pool
    ++data;
    --size;
    if (units == 0 || size < units * 16) return 0;
    std::vector<unsigned char> pool(units * 16);
    std::memcpy(pool.data(), data, units * 16);
    data += units * 16;
    size -= units * 16;
    unsigned char* base = pool.data();
    // Also a pool that starts formatted, so that the operations reach deep states.
    if (size > 0 && (data[0] & 0x80) != 0) hlx::platform::ope::formatPool(base, static_cast<uint32_t>(units));
    while (size >= 5) {
        uint32_t value;
        std::memcpy(&value, data + 1, 4);
        if ((data[0] & 1) == 0) {
            uint32_t unit = opeMalloc(base, static_cast<uint32_t>(units), value % 2048);
            bool named = unit == hlx::platform::ope::kNoBlock || unit == hlx::platform::ope::kPoolCorrupt;
            if (!named && (unit == 0 || unit > units)) __builtin_trap();  // a block outside the pool
        } else {
            opeFree(base, static_cast<uint32_t>(units), value % (units + 2));
        }
        data += 5;
        size -= 5;
    }
    return 0;
}
