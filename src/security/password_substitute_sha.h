// PasswordSubstituteSHA: the SHA-1 form of the password substitute, for hosts at password levels 2
// and 3 (passwords of up to 128 characters, case-sensitive).
//
// The user ID enters every digest as 20 bytes of UCS-2 big-endian (its EBCDIC form converted, filled
// with UCS-2 blanks to 10 characters), a password as its UCS-2 big-endian bytes without trailing
// blanks, at most 256. The token is SHA1(user ID, password); under the token, the 8-byte sequence
// number and the connection's seeds give the 20-byte substitute, the 20-byte verify token that the
// host must send back, and for a password change each password protected under the other's token in
// blocks of 20 bytes.
//
// Entry points return 0, 8007 when a text conversion fails or 8257 when a new password is longer than
// 256 bytes in UCS-2. They never change the caller's sequence number; every intermediate value is
// wiped when the call ends.
#pragma once

#include <cstdint>

#include "os/win_types.h"

class HLX_EXPORT PasswordSubstituteSHA {
public:
    static constexpr uint32_t kDigestSize = 20;
    static constexpr uint32_t kUserIDSize = 20;
    static constexpr uint32_t kMaxPasswordSize = 256;
    static constexpr uint32_t kMaxProtectedSize = 260;
    static constexpr uint32_t kConversionFailed = 8007;
    static constexpr uint32_t kNewPasswordTooLong = 8257;

    PasswordSubstituteSHA() = default;
    PasswordSubstituteSHA(const PasswordSubstituteSHA&) = delete;
    PasswordSubstituteSHA& operator=(const PasswordSubstituteSHA&) = delete;

    static uint32_t getSubstitutedPwdEx(const char* userID, const char* password, const uint8_t sequence[8],
                                        const uint8_t clientSeed[8], const uint8_t serverSeed[8],
                                        uint8_t substitute[20], uint8_t verifyToken[20]);

    // The four lengths are zeroed first and stay 0 on a failure. oldPasswordLength and
    // newPasswordLength are the passwords' UCS-2 lengths in bytes; each protected length is the
    // password's length rounded up to a multiple of 20. The verify token is made with the new
    // password's token.
    static uint32_t getProtectedPwdsEx(const char* userID, const char* oldPassword, const char* newPassword,
                                       const uint8_t sequence[8], const uint8_t clientSeed[8],
                                       const uint8_t serverSeed[8], uint8_t substitute[20],
                                       uint8_t protectedOld[260], uint32_t& protectedOldLength,
                                       uint32_t& oldPasswordLength, uint8_t protectedNew[260],
                                       uint32_t& protectedNewLength, uint32_t& newPasswordLength,
                                       uint8_t verifyToken[20]);

    // The substitute under a token the caller already has; no verify token.
    static uint32_t generateSubstitutedPwd(const char* userID, const uint8_t token[20], const uint8_t sequence[8],
                                           const uint8_t clientSeed[8], const uint8_t serverSeed[8],
                                           uint8_t substitute[20]);

    // As getProtectedPwdsEx with the tokens given (the substitute and the new password under the old
    // token, the old password under the new one); no verify token.
    static uint32_t generateProtectedPwds(const char* userID, const char* oldPassword, const char* newPassword,
                                          const uint8_t oldToken[20], const uint8_t newToken[20],
                                          const uint8_t sequence[8], const uint8_t clientSeed[8],
                                          const uint8_t serverSeed[8], uint8_t substitute[20],
                                          uint8_t protectedOld[260], uint32_t& protectedOldLength,
                                          uint32_t& oldPasswordLength, uint8_t protectedNew[260],
                                          uint32_t& protectedNewLength, uint32_t& newPasswordLength);

    static uint32_t getToken(const char* userID, const char* password, uint8_t token[20]);

    // The steps.

    // The user ID's 20 bytes: 0 or 8007.
    uint32_t convertUserID(const char* userID, uint8_t target[20]) const;
    // The password's UCS-2 bytes into target (room for 2 * strlen(password) bytes) and their count,
    // trailing blanks not removed: 0 or 8007.
    uint32_t convertPassword(const char* password, uint8_t* target, uint32_t targetLength, uint32_t* length) const;
    // The length without trailing UCS-2 blanks (00 20), ideographic blanks (30 00) and zero units; a
    // length below 2 is returned unchanged.
    static uint32_t trimTrailingBlanks(const uint8_t* password, uint32_t length);
    static void generateToken(const uint8_t userID[20], const uint8_t* password, uint32_t length, uint8_t token[20]);
    static void generateSubstitute(const uint8_t token[20], const uint8_t serverSeed[8], const uint8_t clientSeed[8],
                                   const uint8_t userID[20], const uint8_t sequence[8], uint8_t substitute[20]);
    static void generateVerifyToken(const uint8_t token[20], const uint8_t serverSeed[8],
                                    const uint8_t clientSeed[8], uint8_t verifyToken[20]);
    // Protects `length` (at most 256) password bytes under the token, advancing the sequence number
    // once per 20-byte block; the output length is a multiple of 20.
    static void generateProtectedPwd(const uint8_t* password, uint32_t length, const uint8_t token[20],
                                     const uint8_t serverSeed[8], const uint8_t clientSeed[8],
                                     const uint8_t userID[20], uint8_t sequence[8], uint8_t protectedPwd[260],
                                     uint32_t& protectedLength);
};
