// Wiping secret working values (passwords, tokens, keys, digests of them): wipe() is the one routine
// that clears them, in a way the compiler may not drop, and WipedBytes is a fixed-size byte array on
// the stack that is wiped on every way out of its scope.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hlx::platform {

inline void wipe(void* data, size_t size) {
    if (data != nullptr && size != 0) explicit_bzero(data, size);
}

// Wipes a string's or vector's characters (not its capacity beyond them).
template <class Text>
void wipeText(Text& text) {
    if (!text.empty()) wipe(text.data(), text.size() * sizeof(text[0]));
}

template <size_t N>
struct WipedBytes {
    uint8_t bytes[N] = {};

    WipedBytes() = default;
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    ~WipedBytes() { wipe(bytes, N); }

    operator uint8_t*() { return bytes; }
    operator const uint8_t*() const { return bytes; }
};

}  // namespace hlx::platform
