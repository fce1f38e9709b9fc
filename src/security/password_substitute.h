// PasswordSubstitute: the DES form of the password substitute, for hosts at password levels 0 and 1.
//
// The password never travels. From the user ID and password (each at most 10 characters, upper case
// already, converted to EBCDIC and filled with blanks) a token is made: the user ID enciphered with DES
// under keys made from the password. Under the token, the 8-byte sequence number and the connection's
// client and server seeds give the 8-byte substitute sent to the host and the verify token the host must
// send back; for a password change each password travels enciphered under a value derived from the
// other's token. All values are byte arrays, numbers in them big-endian.
//
// The operations have no state; every intermediate value (tokens, DES keys, EBCDIC passwords) lives in
// a working context of the call that is wiped when the call ends. The caller's sequence number is
// never changed.
#pragma once

#include <cstdint>

#include "os/win_types.h"

class HLX_EXPORT PasswordSubstitute {
public:
    static constexpr uint32_t kBlockSize = 8;
    static constexpr uint32_t kTextSize = 10;  // user IDs and passwords in EBCDIC
    // Every DES key made from a password is XORed with eight of this byte (the host does the same).
    static constexpr uint8_t kKeyMask = 0x55;

    // The substitute and verify token of a signon; always 0.
    static uint32_t getSubstitutedPwd(const char* userID, const char* password, const uint8_t sequence[8],
                                      const uint8_t clientSeed[8], const uint8_t serverSeed[8],
                                      uint8_t substitute[8], uint8_t verifyToken[8]);

    // The substitute (of the old password) and both protected passwords of a password change, each 8
    // bytes for a password of up to 8 characters, 16 for one of 9 or 10; the verify token is that of
    // the last step (the old password protected under the new password's token); always 0. The
    // substitute takes the sequence number given, the new password's blocks the following numbers, and
    // the old password's blocks the numbers after those.
    static uint32_t getProtectedPwds(const char* userID, const char* oldPassword, const char* newPassword,
                                     const uint8_t sequence[8], const uint8_t clientSeed[8],
                                     const uint8_t serverSeed[8], uint8_t substitute[8], uint8_t protectedOld[16],
                                     uint32_t& protectedOldLength, uint8_t protectedNew[16],
                                     uint32_t& protectedNewLength, uint8_t verifyToken[8]);

    // The steps, on EBCDIC texts of 10 bytes filled with blanks.

    // The bytes before the first EBCDIC blank (0x40), at most 10.
    static uint32_t ebcdicLength(const uint8_t text[10]);
    // sum = a + b modulo 2^64, big-endian; sum may be a or b.
    static void addBytes(const uint8_t a[8], const uint8_t b[8], uint8_t sum[8]);
    static void incrementSequence(uint8_t sequence[8]);
    // The 8-byte value shifted left by one bit, a 0 entering at the right.
    static void shiftLeft1(uint8_t value[8]);
    // Folds bytes 9 and 10 of a user ID into the top two bits of bytes 1 to 8.
    static void foldUserID(uint8_t userID[10]);
    static void generateToken(const uint8_t userID[10], const uint8_t password[10], uint8_t token[8]);
    static void generateSubstitute(const uint8_t userID[10], const uint8_t token[8], const uint8_t sequence[8],
                                   const uint8_t clientSeed[8], const uint8_t serverSeed[8], uint8_t substitute[8],
                                   uint8_t verifyToken[8]);
    // Protects the password under the token, advancing the sequence number once per block written.
    static void generateProtectedPwd(const uint8_t userID[10], const uint8_t password[10], const uint8_t token[8],
                                     uint8_t sequence[8], const uint8_t clientSeed[8], const uint8_t serverSeed[8],
                                     uint8_t protectedPwd[16], uint32_t& protectedLength, uint8_t verifyToken[8]);
};
