// Little-endian words in memory that other processes read and write at the same time (shared blocks
// without a lock).
//
// Each access is one atomic load, store or exchange of the whole word, so a reader never sees a torn
// value; stores release and loads acquire, so a reader that sees a word also sees what its writer
// stored before it. The address must be aligned to the word's width. The words are little-endian in
// memory whatever the host's order.
#pragma once

#include <bit>
#include <cstdint>

namespace hlx::platform {

namespace shared_detail {

// The memory may be typed as anything (a byte array, a mapping): these types may alias it.
using Word16 __attribute__((may_alias)) = uint16_t;
using Word32 __attribute__((may_alias)) = uint32_t;
using Word64 __attribute__((may_alias)) = uint64_t;

template <typename T>
constexpr T littleEndian(T value) {
    if constexpr (std::endian::native == std::endian::big) {
        if constexpr (sizeof(T) == 2) return static_cast<T>(__builtin_bswap16(value));
        if constexpr (sizeof(T) == 4) return static_cast<T>(__builtin_bswap32(value));
        if constexpr (sizeof(T) == 8) return static_cast<T>(__builtin_bswap64(value));
    }
    return value;
}

}  // namespace shared_detail

inline uint16_t loadShared16le(const void* p) {
    return shared_detail::littleEndian(__atomic_load_n(static_cast<const shared_detail::Word16*>(p), __ATOMIC_ACQUIRE));
}
inline uint32_t loadShared32le(const void* p) {
    return shared_detail::littleEndian(__atomic_load_n(static_cast<const shared_detail::Word32*>(p), __ATOMIC_ACQUIRE));
}
inline uint64_t loadShared64le(const void* p) {
    return shared_detail::littleEndian(__atomic_load_n(static_cast<const shared_detail::Word64*>(p), __ATOMIC_ACQUIRE));
}

inline void storeShared16le(void* p, uint16_t v) {
    __atomic_store_n(static_cast<shared_detail::Word16*>(p), shared_detail::littleEndian(v), __ATOMIC_RELEASE);
}
inline void storeShared32le(void* p, uint32_t v) {
    __atomic_store_n(static_cast<shared_detail::Word32*>(p), shared_detail::littleEndian(v), __ATOMIC_RELEASE);
}
inline void storeShared64le(void* p, uint64_t v) {
    __atomic_store_n(static_cast<shared_detail::Word64*>(p), shared_detail::littleEndian(v), __ATOMIC_RELEASE);
}

// Stores v and returns the word it replaced, as one step.
inline uint64_t exchangeShared64le(void* p, uint64_t v) {
    return shared_detail::littleEndian(
        __atomic_exchange_n(static_cast<shared_detail::Word64*>(p), shared_detail::littleEndian(v), __ATOMIC_ACQ_REL));
}

}  // namespace hlx::platform
