/*
 * Computes the DES password substitute, the verify token and the protected passwords of a password
 * change. generateToken turns user ID and password into a key, and generateSubstitute runs a chain
 * of DES steps under it. generateProtectedPwd uses that chain as a source of masks, one run per
 * eight password bytes, advancing the sequence number before each run. The two entry points at the
 * end fix the order of the calls, which matters because the number moves on from step to step.
 */
#include "security/password_substitute.h"

#include <cstring>

#include "platform/wiped_bytes.h"
#include "security/des_cipher.h"
#include "security/user_id_ebcdic.h"

namespace {

constexpr uint32_t kBlock = PasswordSubstitute::kBlockSize;
constexpr uint32_t kText = PasswordSubstitute::kTextSize;
// Serves as filler and as end mark: ebcdicLength stops at the first one, so a blank inside a text
// ends it there.
constexpr uint8_t kEbcdicBlank = 0x40;

// Touches exactly eight bytes; of a 10-byte text only the first eight take part, and the other two
// go through tailBlock.
void xorInto(uint8_t target[kBlock], const uint8_t other[kBlock]) {
    for (uint32_t i = 0; i < kBlock; ++i) target[i] ^= other[i];
}

template <size_t N>
using Wiped = hlx::platform::WipedBytes<N>;

void toEbcdicText(const char* text, uint8_t target[kText]) {
    asciiToEbcdic(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)), target, kText,
                  true);
}

// A DES key from up to 8 password bytes: filled with blanks, masked, shifted left one bit.
void makeKey(const uint8_t* passwordBytes, uint32_t count, uint8_t key[kBlock]) {
    // Blanks go in first so that a short or empty password still fills the key; count must not
    // exceed 8. A filler byte becomes 0x40 ^ 0x55 = 0x15, which the shift turns into 0x2A.
    std::memset(key, kEbcdicBlank, kBlock);
    std::memcpy(key, passwordBytes, count);
    for (uint32_t i = 0; i < kBlock; ++i) key[i] ^= PasswordSubstitute::kKeyMask;
    // DES ignores the lowest bit of each key byte, so the shift moves the seven low bits of the
    // masked bytes to where they count.
    PasswordSubstitute::shiftLeft1(key);
}

// The last two bytes of a 10-byte text followed by six blanks.
void tailBlock(const uint8_t text[kText], uint8_t block[kBlock]) {
    std::memset(block, kEbcdicBlank, kBlock);
    block[0] = text[8];
    block[1] = text[9];
}

}  // namespace

uint32_t PasswordSubstitute::ebcdicLength(const uint8_t text[10]) {
    uint32_t length = 0;
    while (length < kText && text[length] != kEbcdicBlank) ++length;
    return length;
}

void PasswordSubstitute::addBytes(const uint8_t a[8], const uint8_t b[8], uint8_t sum[8]) {
    unsigned carry = 0;
    // Runs from the lowest digit, at the end, to the highest. Each position is read before it is
    // written, which is why sum may be one of the inputs.
    for (int i = kBlock - 1; i >= 0; --i) {
        const unsigned total = a[i] + b[i] + carry;
        sum[i] = static_cast<uint8_t>(total);
        // total is at most 255 + 255 + 1 = 511, so the carry is 0 or 1; the one left after byte 0
        // is dropped.
        carry = total >> 8;
    }
}

void PasswordSubstitute::incrementSequence(uint8_t sequence[8]) {
    const uint8_t one[kBlock] = {0, 0, 0, 0, 0, 0, 0, 1};
    addBytes(sequence, one, sequence);
}

void PasswordSubstitute::shiftLeft1(uint8_t value[8]) {
    for (uint32_t i = 0; i < kBlock; ++i) {
        // The next byte is still unshifted because the loop runs left to right: a value ending in
        // 15 95 then ends in 2B 2A.
        const uint8_t next = i + 1 < kBlock ? value[i + 1] : 0;
        value[i] = static_cast<uint8_t>((value[i] << 1) | (next >> 7));
    }
}

void PasswordSubstitute::foldUserID(uint8_t userID[10]) {
    uint8_t a = userID[8];
    uint8_t b = userID[9];
    for (uint32_t i = 0; i < 4; ++i) {
        // Bytes 0 to 3 take the bit pairs of the ninth byte, bytes 4 to 7 those of the tenth,
        // highest pair first. A ninth byte 0xC1 holds 11, 00, 00, 01: a first byte 0xC1 becomes
        // 0x01, a fourth byte 0xC1 becomes 0x81.
        userID[i] = static_cast<uint8_t>((userID[i] & 0x3F) | ((userID[i] ^ a) & 0xC0));
        userID[i + 4] = static_cast<uint8_t>((userID[i + 4] & 0x3F) | ((userID[i + 4] ^ b) & 0xC0));
        a = static_cast<uint8_t>(a << 2);
        b = static_cast<uint8_t>(b << 2);
    }
}

void PasswordSubstitute::generateToken(const uint8_t userID[10], const uint8_t password[10], uint8_t token[8]) {
    // Folding works on a copy, since generateSubstitute needs the user ID unfolded. DES takes
    // eight bytes, so a ninth or tenth character counts only through the fold.
    Wiped<kText> folded;
    std::memset(folded, kEbcdicBlank, kText);
    const uint32_t userLength = ebcdicLength(userID);
    std::memcpy(folded, userID, userLength);
    if (userLength > kBlock) foldUserID(folded);

    const uint32_t passwordLength = ebcdicLength(password);
    Wiped<kBlock> key;
    if (passwordLength <= kBlock) {
        makeKey(password, passwordLength, key);
        hlx::security::desEncrypt(key, folded, token);
        return;
    }
    Wiped<kBlock> second;
    makeKey(password, kBlock, key);
    hlx::security::desEncrypt(key, folded, token);
    // The remaining one or two characters make a blank-filled key of their own; both results over
    // the same user ID are combined by XOR.
    makeKey(password + kBlock, passwordLength - kBlock, key);
    hlx::security::desEncrypt(key, folded, second);
    xorInto(token, second);
}

void PasswordSubstitute::generateSubstitute(const uint8_t userID[10], const uint8_t token[8],
                                            const uint8_t sequence[8], const uint8_t clientSeed[8],
                                            const uint8_t serverSeed[8], uint8_t substitute[8],
                                            uint8_t verifyToken[8]) {
    const hlx::security::DesCipher cipher(token);
    Wiped<kBlock> a, work, x, tail;
    addBytes(sequence, serverSeed, a);

    // From here each result is XORed into the next input, as in cipher block chaining, so the
    // order of the steps is part of the result.
    cipher.encrypt(a, work);  // B
    xorInto(work, clientSeed);
    // verifyToken is read back below, so it needs its own eight bytes even when the caller has no
    // use for it. The user ID reaches it only through the token.
    cipher.encrypt(work, verifyToken);

    std::memcpy(work, userID, kBlock);
    xorInto(work, a);
    xorInto(work, verifyToken);
    cipher.encrypt(work, x);

    tailBlock(userID, tail);
    std::memcpy(work, a, kBlock);
    xorInto(work, tail);
    xorInto(work, x);
    cipher.encrypt(work, work);  // Y

    xorInto(work, sequence);
    cipher.encrypt(work, substitute);
}

void PasswordSubstitute::generateProtectedPwd(const uint8_t userID[10], const uint8_t password[10],
                                              const uint8_t token[8], uint8_t sequence[8],
                                              const uint8_t clientSeed[8], const uint8_t serverSeed[8],
                                              uint8_t protectedPwd[16], uint32_t& protectedLength,
                                              uint8_t verifyToken[8]) {
    Wiped<kBlock> z;
    // Advancing first gives each block a number of its own, different from the one the substitute
    // was made with.
    incrementSequence(sequence);
    generateSubstitute(userID, token, sequence, clientSeed, serverSeed, z, verifyToken);
    std::memcpy(protectedPwd, z, kBlock);
    xorInto(protectedPwd, password);
    // An empty password also gives 8 bytes. The second half of protectedPwd is written only for 9
    // or 10 characters.
    protectedLength = kBlock;
    if (ebcdicLength(password) <= kBlock) return;

    Wiped<kBlock> tail;
    tailBlock(password, tail);
    incrementSequence(sequence);
    generateSubstitute(userID, token, sequence, clientSeed, serverSeed, z, verifyToken);
    std::memcpy(protectedPwd + kBlock, z, kBlock);
    xorInto(protectedPwd + kBlock, tail);
    protectedLength = 2 * kBlock;
}

uint32_t PasswordSubstitute::getSubstitutedPwd(const char* userID, const char* password, const uint8_t sequence[8],
                                               const uint8_t clientSeed[8], const uint8_t serverSeed[8],
                                               uint8_t substitute[8], uint8_t verifyToken[8]) {
    Wiped<kText> user, pass;
    Wiped<kBlock> token;
    toEbcdicText(userID, user);
    toEbcdicText(password, pass);
    generateToken(user, pass, token);
    generateSubstitute(user, token, sequence, clientSeed, serverSeed, substitute, verifyToken);
    return 0;
}

uint32_t PasswordSubstitute::getProtectedPwds(const char* userID, const char* oldPassword, const char* newPassword,
                                              const uint8_t sequence[8], const uint8_t clientSeed[8],
                                              const uint8_t serverSeed[8], uint8_t substitute[8],
                                              uint8_t protectedOld[16], uint32_t& protectedOldLength,
                                              uint8_t protectedNew[16], uint32_t& protectedNewLength,
                                              uint8_t verifyToken[8]) {
    Wiped<kText> user, oldText, newText;
    Wiped<kBlock> oldToken, newToken, s;
    toEbcdicText(userID, user);
    toEbcdicText(oldPassword, oldText);
    toEbcdicText(newPassword, newText);
    // Numbers are used up in order on this copy: with 5 given, the substitute takes 5, a
    // 10-character new password 6 and 7, an 8-character old password 8.
    std::memcpy(s, sequence, kBlock);

    generateToken(user, oldText, oldToken);
    generateSubstitute(user, oldToken, s, clientSeed, serverSeed, substitute, verifyToken);
    generateProtectedPwd(user, newText, oldToken, s, clientSeed, serverSeed, protectedNew, protectedNewLength,
                         verifyToken);
    generateToken(user, newText, newToken);
    // Must come last: each step overwrites verifyToken, and the value of this one is what the
    // caller gets.
    generateProtectedPwd(user, oldText, newToken, s, clientSeed, serverSeed, protectedOld, protectedOldLength,
                         verifyToken);
    return 0;
}
