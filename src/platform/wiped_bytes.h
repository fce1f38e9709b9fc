// WipedBytes: a fixed-size byte array on the stack for secret working values (passwords, tokens,
// keys), wiped on every way out of its scope.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hlx::security {

template <size_t N>
struct WipedBytes {
    uint8_t bytes[N] = {};

    WipedBytes() = default;
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    ~WipedBytes() { explicit_bzero(bytes, N); }

    operator uint8_t*() { return bytes; }
    operator const uint8_t*() const { return bytes; }
};

}  // namespace hlx::security
