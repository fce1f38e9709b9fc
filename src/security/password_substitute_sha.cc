/*
 * Computes the SHA-1 password substitute, verify token and protected passwords from narrow text,
 * or from tokens the caller already holds. The entry points first bring the user ID and passwords
 * into fixed UCS-2 forms, then hash them into tokens, then derive from a token the substitute, the
 * verify token and the masks that cover a password. preparePasswords and protectPasswords hold the
 * steps that both password-change entry points share, including the order in which sequence
 * numbers are used up. Output buffers are filled only after all conversions have succeeded, so a
 * failure leaves at most zeroed lengths behind.
 */
#include "security/password_substitute_sha.h"

#include <cstring>
#include <span>
#include <vector>

#include "nls/convert/pi_nl_converter.h"
#include "nls/convert/ucs2_conversion.h"
#include "platform/wiped_bytes.h"
#include "security/password_substitute.h"
#include "security/sha1_digest.h"
#include "security/user_id_ebcdic.h"

namespace {

constexpr uint32_t kDigest = PasswordSubstituteSHA::kDigestSize;
constexpr uint32_t kUser = PasswordSubstituteSHA::kUserIDSize;
constexpr uint32_t kMaxPassword = PasswordSubstituteSHA::kMaxPasswordSize;
// Ten EBCDIC characters become the 20 bytes of kUserIDSize, two for each character.
constexpr uint32_t kEbcdicUserIDSize = 10;

using Bytes = std::span<const uint8_t>;

// A password in UCS-2, wiped when it goes out of scope.
struct Ucs2Password {
    // Sized once, before any password byte goes in; growing it later would leave a copy in freed
    // storage that the destructor can't reach. It can be longer than the password, so readers must
    // go by length.
    std::vector<uint8_t> bytes;
    uint32_t length = 0;
    ~Ucs2Password() {
        hlx::platform::wipeText(bytes);
    }
};

template <size_t N>
using Wiped = hlx::platform::WipedBytes<N>;

// Passwords that are only checked or replaced are cut; a new one is refused, so that a shortened
// form is never set without the caller knowing.
enum class Cap { kCut, kRefuse };

// The password's UCS-2 form without trailing blanks; longer than 256 bytes it is cut (kCut) or refused
// with 8257 (kRefuse).
uint32_t preparePassword(const PasswordSubstituteSHA& converter, const char* password, Cap cap,
                         Ucs2Password* out) {
    // The limit keeps the doubled length below within 32 bits, so the cast of the buffer size
    // loses nothing.
    const size_t narrowLength = std::strlen(password);
    // Every supported ANSI code page gives at most one UCS-2 character per byte.
    if (narrowLength > UINT32_MAX / 2) return PasswordSubstituteSHA::kConversionFailed;
    out->bytes.assign(2 * narrowLength, 0);
    uint32_t produced = 0;
    uint32_t rc = converter.convertPassword(password, out->bytes.data(), static_cast<uint32_t>(out->bytes.size()),
                                            &produced);
    if (rc != 0) return rc;
    // Trimming comes before the size check, so trailing blanks don't count towards the limit: 128
    // characters and 3 blanks are 262 bytes, trimmed to 256 and accepted even under kRefuse.
    uint32_t length = PasswordSubstituteSHA::trimTrailingBlanks(out->bytes.data(), produced);
    // 129 characters without trailing blanks are 258 bytes: kCut keeps the first 256, kRefuse
    // returns 8257.
    if (length > kMaxPassword) {
        if (cap == Cap::kRefuse) return PasswordSubstituteSHA::kNewPasswordTooLong;
        length = kMaxPassword;
    }
    // Set only on success; after a failure length keeps its initial 0, whatever the buffer holds.
    out->length = length;
    return 0;
}

// The passwords of a change, prepared in order: old (cut at 256 bytes), then new (refused beyond).
uint32_t preparePasswords(const PasswordSubstituteSHA& converter, const char* userID, const char* oldPassword,
                          const char* newPassword, uint8_t user[kUser], Ucs2Password* oldText,
                          Ucs2Password* newText) {
    // The first failure decides the code and stops the rest: a user ID or old password that can't
    // be converted gives 8007 even when the new password is also too long.
    uint32_t rc = converter.convertUserID(userID, user);
    if (rc == 0) rc = preparePassword(converter, oldPassword, Cap::kCut, oldText);
    if (rc == 0) rc = preparePassword(converter, newPassword, Cap::kRefuse, newText);
    return rc;
}

// The substitute under the old token, the new password under the old token, the old password under the
// new token; the sequence number advances over a copy.
void protectPasswords(const uint8_t user[kUser], const Ucs2Password& oldText, const Ucs2Password& newText,
                      const uint8_t oldToken[kDigest], const uint8_t newToken[kDigest], const uint8_t sequence[8],
                      const uint8_t clientSeed[8], const uint8_t serverSeed[8], uint8_t substitute[kDigest],
                      uint8_t protectedOld[260], uint32_t& protectedOldLength, uint32_t& oldPasswordLength,
                      uint8_t protectedNew[260], uint32_t& protectedNewLength, uint32_t& newPasswordLength) {
    // The number runs on through the three steps, so their order is fixed. With 5 given, the
    // substitute takes 5, a new password of 12 characters (24 bytes, two blocks) takes 6 and 7,
    // and an old one of 8 characters (16 bytes, one block) takes 8.
    uint8_t s[8];
    std::memcpy(s, sequence, sizeof s);
    PasswordSubstituteSHA::generateSubstitute(oldToken, serverSeed, clientSeed, user, s, substitute);
    PasswordSubstituteSHA::generateProtectedPwd(newText.bytes.data(), newText.length, oldToken, serverSeed,
                                                clientSeed, user, s, protectedNew, protectedNewLength);
    PasswordSubstituteSHA::generateProtectedPwd(oldText.bytes.data(), oldText.length, newToken, serverSeed,
                                                clientSeed, user, s, protectedOld, protectedOldLength);
    // The true lengths go out as well because the protected ones are rounded up: 24 password bytes
    // become 40 protected bytes, and the 24 can't be told from the 40.
    oldPasswordLength = oldText.length;
    newPasswordLength = newText.length;
}

void zeroLengths(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) { a = b = c = d = 0; }

}  // namespace

uint32_t PasswordSubstituteSHA::convertUserID(const char* userID, uint8_t target[20]) const {
    Wiped<kEbcdicUserIDSize> ebcdic;
    asciiToEbcdic(reinterpret_cast<const uint8_t*>(userID), static_cast<uint32_t>(std::strlen(userID)), ebcdic,
                  kEbcdicUserIDSize, false);
    // The search is bounded because an ID of ten characters fills the buffer and leaves no room
    // for a NUL.
    const auto length = static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(ebcdic.bytes), kEbcdicUserIDSize));
    // 37 to 13488, the rest of the 20 bytes UCS-2 blanks (pad code 7); the signon flows ask for their
    // tables without a system object (no download from inside a signon).
    const PiNlConverter* converter = PiNlConverter::getConverter(hlx::nls::kCcsidEbcdicUs, hlx::nls::kCcsidUcs2, 1,
                                                                 nlPadRecords[7], nullptr, kNlOptNoSystemObject);
    // A missing table and a failed conversion look the same to the caller: both give 8007.
    if (converter == nullptr) return kConversionFailed;
    NlConvertResult result{};
    // length counts EBCDIC bytes, kUser is the room in the target: an ID of 5 characters gives 10
    // bytes of text and 10 of padding.
    return converter->convert(ebcdic, target, length, kUser, &result) == 0 ? 0 : kConversionFailed;
}

uint32_t PasswordSubstituteSHA::convertPassword(const char* password, uint8_t* target, uint32_t targetLength,
                                                uint32_t* length) const {
    *length = 0;
    const size_t narrowLength = std::strlen(password);
    // The converter takes a 32-bit count; a longer text would be silently shortened by the cast.
    if (narrowLength > UINT32_MAX) return kConversionFailed;
    const uint32_t rc = hlx::nls::convertToUcs2(hlx::nls::kCcsidProcessAnsi, reinterpret_cast<const uint8_t*>(password),
                                                static_cast<uint32_t>(narrowLength), target, targetLength,
                                                hlx::nls::Ucs2Fill::kNone, length);
    // The converter's own code is replaced by 8007, and the count is cleared again in case the
    // converter had already stored one.
    if (rc != 0) {
        *length = 0;
        return kConversionFailed;
    }
    return 0;
}

uint32_t PasswordSubstituteSHA::trimTrailingBlanks(const uint8_t* password, uint32_t length) {
    if (length < 2) return length;
    // Removes one 2-byte unit per turn, so an all-blank password ends at length 0. For example 00
    // 41 00 20 00 00 goes from 6 to 4 to 2 and stops at the letter.
    while (length >= 2) {
        const uint8_t high = password[length - 2];
        const uint8_t low = password[length - 1];
        // Both bytes of a unit must match, high byte first: 41 00 is a character and stays,
        // although its low byte is zero.
        const bool blank = (high == 0x00 && (low == 0x20 || low == 0x00)) || (high == 0x30 && low == 0x00);
        if (!blank) break;
        length -= 2;
    }
    return length;
}

// The user ID has a fixed size and comes first, so the password always starts at byte 20 of the
// hashed data. With length 0 the token depends on the user ID alone.
void PasswordSubstituteSHA::generateToken(const uint8_t userID[20], const uint8_t* password, uint32_t length,
                                          uint8_t token[20]) {
    hlx::security::sha1({Bytes(userID, kUser), Bytes(password, length)}, token);
}

// Hashes 20 + 8 + 8 + 20 + 8 = 64 bytes in parameter order. The steps take the server seed before
// the client seed, while the entry points take the client seed first; both are plain byte arrays,
// so the compiler won't notice a swap.
void PasswordSubstituteSHA::generateSubstitute(const uint8_t token[20], const uint8_t serverSeed[8],
                                               const uint8_t clientSeed[8], const uint8_t userID[20],
                                               const uint8_t sequence[8], uint8_t substitute[20]) {
    hlx::security::sha1({Bytes(token, kDigest), Bytes(serverSeed, 8), Bytes(clientSeed, 8), Bytes(userID, kUser),
                         Bytes(sequence, 8)},
                        substitute);
}

// Neither the user ID nor the sequence number is hashed directly, so under one token and pair of
// seeds the result is the same at any sequence number.
void PasswordSubstituteSHA::generateVerifyToken(const uint8_t token[20], const uint8_t serverSeed[8],
                                                const uint8_t clientSeed[8], uint8_t verifyToken[20]) {
    hlx::security::sha1({Bytes(token, kDigest), Bytes(serverSeed, 8), Bytes(clientSeed, 8)}, verifyToken);
}

void PasswordSubstituteSHA::generateProtectedPwd(const uint8_t* password, uint32_t length, const uint8_t token[20],
                                                 const uint8_t serverSeed[8], const uint8_t clientSeed[8],
                                                 const uint8_t userID[20], uint8_t sequence[8],
                                                 uint8_t protectedPwd[260], uint32_t& protectedLength) {
    // Keeps the output within its 260 bytes: 256 bytes make 13 blocks of 20, the last one holding
    // 16 password bytes and 4 of filler.
    if (length > kMaxPassword) length = kMaxPassword;
    protectedLength = 0;
    Wiped<kDigest> block, mask;
    // An empty password runs no turn: protectedLength stays 0 and the sequence number doesn't
    // move, unlike the DES form, which still writes one block.
    for (uint32_t at = 0; at < length; at += kDigest) {
        const uint32_t take = length - at < kDigest ? length - at : kDigest;
        std::memcpy(block, password + at, take);
        // A final partial block is filled with UCS-2 blanks, from where the password ends.
        for (uint32_t i = take; i < kDigest; ++i) block[i] = ((i - take) % 2 == 0) ? 0x00 : 0x20;
        // Advanced before the mask is made, so the first block uses the number after the one
        // passed in, and on return sequence holds the last number used. The next call continues
        // from there.
        PasswordSubstitute::incrementSequence(sequence);
        generateSubstitute(token, serverSeed, clientSeed, userID, sequence, mask);
        // XOR is its own inverse: whoever holds the same token, seeds, user ID and number can make
        // the same mask and get the block back.
        for (uint32_t i = 0; i < kDigest; ++i) protectedPwd[at + i] = static_cast<uint8_t>(mask[i] ^ block[i]);
        protectedLength += kDigest;
    }
}

uint32_t PasswordSubstituteSHA::getSubstitutedPwdEx(const char* userID, const char* password,
                                                    const uint8_t sequence[8], const uint8_t clientSeed[8],
                                                    const uint8_t serverSeed[8], uint8_t substitute[20],
                                                    uint8_t verifyToken[20]) {
    // Holds no data; it is here only because the conversion steps are non-static members.
    const PasswordSubstituteSHA converter;
    Wiped<kUser> user;
    Wiped<kDigest> token;
    Ucs2Password text;
    uint32_t rc = converter.convertUserID(userID, user);
    // Cut in the same way as the old password of a change, so one password gives the same token in
    // both flows.
    if (rc == 0) rc = preparePassword(converter, password, Cap::kCut, &text);
    if (rc != 0) return rc;
    generateToken(user, text.bytes.data(), text.length, token);
    generateSubstitute(token, serverSeed, clientSeed, user, sequence, substitute);
    generateVerifyToken(token, serverSeed, clientSeed, verifyToken);
    return 0;
}

uint32_t PasswordSubstituteSHA::getProtectedPwdsEx(const char* userID, const char* oldPassword,
                                                   const char* newPassword, const uint8_t sequence[8],
                                                   const uint8_t clientSeed[8], const uint8_t serverSeed[8],
                                                   uint8_t substitute[20], uint8_t protectedOld[260],
                                                   uint32_t& protectedOldLength, uint32_t& oldPasswordLength,
                                                   uint8_t protectedNew[260], uint32_t& protectedNewLength,
                                                   uint32_t& newPasswordLength, uint8_t verifyToken[20]) {
    // Done before the conversions, since any of them can return early and the caller must then
    // find zeros.
    zeroLengths(protectedOldLength, oldPasswordLength, protectedNewLength, newPasswordLength);
    const PasswordSubstituteSHA converter;
    Wiped<kUser> user;
    Wiped<kDigest> oldToken, newToken;
    Ucs2Password oldText, newText;
    const uint32_t rc = preparePasswords(converter, userID, oldPassword, newPassword, user, &oldText, &newText);
    if (rc != 0) return rc;
    // Both tokens must exist before protectPasswords runs, because each password is covered under
    // the token of the other one.
    generateToken(user, oldText.bytes.data(), oldText.length, oldToken);
    generateToken(user, newText.bytes.data(), newText.length, newToken);
    protectPasswords(user, oldText, newText, oldToken, newToken, sequence, clientSeed, serverSeed, substitute,
                     protectedOld, protectedOldLength, oldPasswordLength, protectedNew, protectedNewLength,
                     newPasswordLength);
    // Made separately because protectPasswords yields no verify token; it uses neither the
    // sequence number nor the old token.
    generateVerifyToken(newToken, serverSeed, clientSeed, verifyToken);
    return 0;
}

uint32_t PasswordSubstituteSHA::generateSubstitutedPwd(const char* userID, const uint8_t token[20],
                                                       const uint8_t sequence[8], const uint8_t clientSeed[8],
                                                       const uint8_t serverSeed[8], uint8_t substitute[20]) {
    const PasswordSubstituteSHA converter;
    Wiped<kUser> user;
    const uint32_t rc = converter.convertUserID(userID, user);
    if (rc != 0) return rc;
    // The user ID is hashed here again beside the token, so it must be the ID from which the token
    // was made.
    generateSubstitute(token, serverSeed, clientSeed, user, sequence, substitute);
    return 0;
}

uint32_t PasswordSubstituteSHA::generateProtectedPwds(const char* userID, const char* oldPassword,
                                                      const char* newPassword, const uint8_t oldToken[20],
                                                      const uint8_t newToken[20], const uint8_t sequence[8],
                                                      const uint8_t clientSeed[8], const uint8_t serverSeed[8],
                                                      uint8_t substitute[20], uint8_t protectedOld[260],
                                                      uint32_t& protectedOldLength, uint32_t& oldPasswordLength,
                                                      uint8_t protectedNew[260], uint32_t& protectedNewLength,
                                                      uint32_t& newPasswordLength) {
    zeroLengths(protectedOldLength, oldPasswordLength, protectedNewLength, newPasswordLength);
    const PasswordSubstituteSHA converter;
    Wiped<kUser> user;
    Ucs2Password oldText, newText;
    // Given tokens save only the hashing: both passwords are still needed in clear to be masked,
    // and the tokens must belong to this user ID and these passwords for the host to undo the
    // masks.
    const uint32_t rc = preparePasswords(converter, userID, oldPassword, newPassword, user, &oldText, &newText);
    if (rc != 0) return rc;
    protectPasswords(user, oldText, newText, oldToken, newToken, sequence, clientSeed, serverSeed, substitute,
                     protectedOld, protectedOldLength, oldPasswordLength, protectedNew, protectedNewLength,
                     newPasswordLength);
    return 0;
}

uint32_t PasswordSubstituteSHA::getToken(const char* userID, const char* password, uint8_t token[20]) {
    const PasswordSubstituteSHA converter;
    Wiped<kUser> user;
    Ucs2Password text;
    uint32_t rc = converter.convertUserID(userID, user);
    // Cuts where generateProtectedPwds refuses a new password: one of 129 characters gets a token
    // here but 8257 there.
    if (rc == 0) rc = preparePassword(converter, password, Cap::kCut, &text);
    if (rc != 0) return rc;
    generateToken(user, text.bytes.data(), text.length, token);
    return 0;
}
