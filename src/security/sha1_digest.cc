/*
 * Computes SHA-1 by collecting message bytes in a 64-byte block and folding each full block into
 * five state words. update() counts and buffers the bytes and calls compress() whenever the block
 * fills. finish() sends its padding through update() as well, so the last block is compressed the
 * same way before the state is written out. sha1() runs that sequence over a list of pieces with
 * one context.
 */
#include "security/sha1_digest.h"
#include "platform/wiped_bytes.h"

#include <algorithm>
#include <cstring>

namespace hlx::security {
namespace {

// The count must lie between 1 and 31, since a shift by 32 is undefined; the callers pass 1, 5 and
// 30.
uint32_t rotl(uint32_t value, unsigned count) { return (value << count) | (value >> (32 - count)); }

}  // namespace

Sha1Digest::Sha1Digest() : state_{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0}, block_{} {}

Sha1Digest::~Sha1Digest() {
    hlx::platform::wipe(state_, sizeof state_);
    hlx::platform::wipe(block_, sizeof block_);
}

void Sha1Digest::compress(const uint8_t block[64]) {
    uint32_t w[80];
    for (unsigned t = 0; t < 16; ++t) {
        w[t] = (uint32_t{block[4 * t]} << 24) | (uint32_t{block[4 * t + 1]} << 16) |
               (uint32_t{block[4 * t + 2]} << 8) | uint32_t{block[4 * t + 3]};
    }
    for (unsigned t = 16; t < 80; ++t) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    for (unsigned t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t next = rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = next;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    // The schedule starts with the block's own bytes, so it is wiped like the block.
    hlx::platform::wipe(w, sizeof w);
}

void Sha1Digest::update(const uint8_t* data, size_t length) {
    messageBytes_ += length;
    // An empty piece skips the loop, so its pointer, which may be null, does not reach memcpy.
    while (length > 0) {
        const size_t take = std::min<size_t>(length, sizeof block_ - blockUsed_);
        std::memcpy(block_ + blockUsed_, data, take);
        blockUsed_ += static_cast<uint32_t>(take);
        data += take;
        length -= take;
        if (blockUsed_ == sizeof block_) {
            compress(block_);
            blockUsed_ = 0;
        }
    }
}

void Sha1Digest::finish(uint8_t digest[kDigestSize]) {
    // Taken before the padding, because update() adds the padding bytes to messageBytes_ too.
    const uint64_t messageBits = messageBytes_ * 8;
    // Padding: a one bit, zeros up to 56 bytes of the last block, the message length in bits.
    const uint8_t one = 0x80;
    // A 3-byte message gets this byte, 52 zeros and the 8 length bytes, 64 in all. With 60 bytes,
    // three zeros complete the block and 56 more open another.
    update(&one, 1);
    const uint8_t zero = 0;
    while (blockUsed_ != 56) update(&zero, 1);
    uint8_t length[8];
    for (unsigned i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(messageBits >> (56 - 8 * i));
    update(length, sizeof length);
    for (unsigned i = 0; i < 5; ++i) {
        digest[4 * i] = static_cast<uint8_t>(state_[i] >> 24);
        digest[4 * i + 1] = static_cast<uint8_t>(state_[i] >> 16);
        digest[4 * i + 2] = static_cast<uint8_t>(state_[i] >> 8);
        digest[4 * i + 3] = static_cast<uint8_t>(state_[i]);
    }
}

void sha1(std::initializer_list<std::span<const uint8_t>> pieces, uint8_t digest[Sha1Digest::kDigestSize]) {
    Sha1Digest context;
    for (std::span<const uint8_t> piece : pieces) context.update(piece.data(), piece.size());
    context.finish(digest);
}

}  // namespace hlx::security
