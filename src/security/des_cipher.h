// DesCipher: the DES block cipher of FIPS PUB 46-3, encryption of one 8-byte block under an 8-byte key.
//
// The key's eight parity bits (the lowest bit of each byte) take no part, as the standard's key
// schedule drops them. Blocks and keys are byte arrays, the first byte holding the standard's bits 1
// to 8. The object holds the sixteen round keys made from the key and wipes them when destroyed.
#pragma once

#include <cstdint>

namespace hlx::security {

class DesCipher {
public:
    static constexpr uint32_t kBlockSize = 8;

    explicit DesCipher(const uint8_t key[kBlockSize]);
    DesCipher(const DesCipher&) = delete;
    DesCipher& operator=(const DesCipher&) = delete;
    ~DesCipher();

    // E(key, input) into output; the two may be the same buffer.
    void encrypt(const uint8_t input[kBlockSize], uint8_t output[kBlockSize]) const;

private:
    uint64_t roundKeys_[16];  // 48 bits each, in the low bits
};

// One block under a key used once.
void desEncrypt(const uint8_t key[DesCipher::kBlockSize], const uint8_t input[DesCipher::kBlockSize],
                uint8_t output[DesCipher::kBlockSize]);

}  // namespace hlx::security
