#include "platform/byte_swap.h"

#include <algorithm>
#include <cstring>

void byteSwap(const void* source, void* target, uint32_t count) {
    if (count == 0) return;
    // Moved first and reversed in place, so that an in-place swap (the usual case for 16-bit text) and
    // overlapping buffers come out right.
    auto* out = static_cast<uint8_t*>(target);
    std::memmove(out, source, count);
    std::reverse(out, out + count);
}

void byteSwap8(const void* source, void* target) { byteSwap(source, target, 8); }

uint32_t reverseBits32(uint32_t value) {
    value = ((value >> 1) & 0x55555555u) | ((value & 0x55555555u) << 1);
    value = ((value >> 2) & 0x33333333u) | ((value & 0x33333333u) << 2);
    value = ((value >> 4) & 0x0F0F0F0Fu) | ((value & 0x0F0F0F0Fu) << 4);
    value = ((value >> 8) & 0x00FF00FFu) | ((value & 0x00FF00FFu) << 8);
    return (value >> 16) | (value << 16);
}
