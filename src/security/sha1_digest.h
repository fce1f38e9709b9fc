// Sha1Digest: the SHA-1 message digest of FIPS PUB 180-4 (the same function as in FIPS PUB 180-1),
// a 20-byte digest of a byte message, written big-endian as the standard writes it.
//
// Feed the message in any number of pieces, then take the digest once; the object wipes its state
// (which holds message bytes, here passwords and tokens) when destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace hlx::security {

class Sha1Digest {
public:
    static constexpr uint32_t kDigestSize = 20;

    Sha1Digest();
    Sha1Digest(const Sha1Digest&) = delete;
    Sha1Digest& operator=(const Sha1Digest&) = delete;
    ~Sha1Digest();

    void update(const uint8_t* data, size_t length);
    // Writes the digest of everything fed; the object is then spent (a new message needs a new one).
    void finish(uint8_t digest[kDigestSize]);

private:
    void compress(const uint8_t block[64]);

    uint32_t state_[5];
    uint8_t block_[64];
    uint32_t blockUsed_ = 0;
    uint64_t messageBytes_ = 0;
};

// The digest of the concatenation of the pieces.
void sha1(std::initializer_list<std::span<const uint8_t>> pieces, uint8_t digest[Sha1Digest::kDigestSize]);

}  // namespace hlx::security
