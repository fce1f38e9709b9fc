// DES and SHA-1 against the standards' published vectors and against OpenSSL on many inputs.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/des.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "security/des_cipher.h"
#include "security/sha1_digest.h"
#include "support/hex_bytes.h"

namespace {

using hlx::test::fromHex;
using hlx::test::toHex;

using hlx::security::DesCipher;
using hlx::security::Sha1Digest;

// Both strings must decode to eight bytes, since the raw pointers handed to desEncrypt carry no
// length.
std::string desHex(const std::string& keyHex, const std::string& blockHex) {
    std::vector<uint8_t> key = fromHex(keyHex), block = fromHex(blockHex);
    uint8_t out[8];
    hlx::security::desEncrypt(key.data(), block.data(), out);
    return toHex(out, 8);
}

TEST(DesCipher, PublishedKnownAnswers) {
    struct Row {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    // The lowest bit of each key byte is parity and takes no part in the cipher. 0101010101010101
    // is therefore a key of 56 zero bits, and 8001010101010101 sets a single one.
    const Row rows[] = {
        {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},  // "Now is t"
        // Variable-plaintext and variable-key known answers.
        {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
        {"0101010101010101", "4000000000000000", "dd7f121ca5015619"},
        {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
    };
    for (const Row& row : rows) EXPECT_EQ(desHex(row.key, row.plain), row.cipher) << row.key << " " << row.plain;
}

TEST(DesCipher, MatchesOpenSslAndIgnoresParityBits) {
    // The fixed seed gives the same keys and blocks in each run, so a failure can be repeated.
    std::mt19937_64 random(20261227);
    for (int run = 0; run < 2000; ++run) {
        uint8_t key[8], block[8], ours[8], theirs[8];
        for (uint8_t& b : key) b = static_cast<uint8_t>(random());
        for (uint8_t& b : block) b = static_cast<uint8_t>(random());
        DES_cblock keyBlock;
        std::memcpy(keyBlock, key, 8);
        DES_key_schedule schedule;
        // Random keys rarely have correct parity. The unchecked call takes them as they are, where
        // the checked one would refuse them.
        DES_set_key_unchecked(&keyBlock, &schedule);
        DES_cblock input, output;
        std::memcpy(input, block, 8);
        DES_ecb_encrypt(&input, &output, &schedule, DES_ENCRYPT);
        std::memcpy(theirs, output, 8);

        DesCipher cipher(key);
        cipher.encrypt(block, ours);
        ASSERT_EQ(toHex(ours, 8), toHex(theirs, 8)) << toHex(key, 8) << " " << toHex(block, 8);

        // In place, and with every parity bit flipped.
        uint8_t flipped[8];
        // Flips the parity bit of each byte and leaves the 56 bits that count, so the result must
        // not change.
        for (int i = 0; i < 8; ++i) flipped[i] = key[i] ^ 1;
        DesCipher other(flipped);
        // Source and target are the same buffer here. This overwrites the plain block, so it has
        // to come after both other encryptions.
        other.encrypt(block, block);
        ASSERT_EQ(toHex(block, 8), toHex(theirs, 8));
    }
}

std::string sha1Hex(const std::string& message) {
    uint8_t digest[20];
    hlx::security::sha1({std::span(reinterpret_cast<const uint8_t*>(message.data()), message.size())}, digest);
    return toHex(digest, 20);
}

TEST(Sha1Digest, PublishedKnownAnswers) {
    EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // These 56 bytes leave too little room in the first 64-byte block for the padding byte and the
    // 8-byte length, so the padding runs into a second block.
    EXPECT_EQ(sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(sha1Hex("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
                      "mnopqrstnopqrstu"),
              "a49b2446a02c645bf419f995b67091253a04a259");
    // A million bytes fill 15625 blocks exactly, so the padding gets a block of its own.
    EXPECT_EQ(sha1Hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1Digest, MatchesOpenSslForEveryLengthAcrossBlockBoundariesFedInPieces) {
    std::mt19937 random(7);
    // Lengths up to 300 pass four block ends, at 64, 128, 192 and 256, and also the point in a
    // block, from 55 to 56 bytes, where the padding begins to need another one. At length 0 no
    // update() is made before finish().
    for (size_t length = 0; length <= 300; ++length) {
        std::vector<uint8_t> message(length);
        for (uint8_t& b : message) b = static_cast<uint8_t>(random());
        uint8_t theirs[20];
        unsigned int theirLength = 0;
        ASSERT_EQ(EVP_Digest(message.data(), length, theirs, &theirLength, EVP_sha1(), nullptr), 1);

        // Fed in uneven pieces, so that pieces straddle the 64-byte blocks.
        Sha1Digest digest;
        size_t at = 0;
        // The sizes run 1, 4, 13, 40, 50, 9 and so on. The first four add up to 58, so the fifth
        // crosses the end of the first block. The + 1 keeps a piece from being zero, which would
        // stop the loop from advancing.
        for (size_t piece = 1; at < length; piece = piece * 3 % 71 + 1) {
            const size_t take = std::min(piece, length - at);
            digest.update(message.data() + at, take);
            at += take;
        }
        uint8_t ours[20];
        digest.finish(ours);
        // theirLength is the digest length OpenSSL reported, so a length other than 20 would fail
        // the comparison too.
        ASSERT_EQ(toHex(ours, 20), toHex(theirs, theirLength)) << length;
    }
}

}  // namespace
