// The XA open string: "SYSTEM=<name>;UID=<user>;PWD="<password>";" and, for a database,
// "DATABASE=<name>;", as hlxXA_addRMID hands it out (scrambled under the open-string key pair, then
// NUL-escaped) and as hlxXA_open takes it (that form, or the plain one).
//
// The key pair is the all-users setting "OpenStringKeys" (16 bytes: the first key, then the second)
// under the key "XA", writable by the machine's owner only; without it a built-in pair serves.
// Scrambling only hides the password from a casual look: whoever holds the open string can open the
// resource, so its protection is wherever the transaction manager keeps it.
//
// Every copy of a password or of an unscrambled string is wiped when it is no longer needed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/password_scrambler.h"

namespace hlx::xa {

inline constexpr uint32_t kSystemNameMax = 255;
inline constexpr uint32_t kUserIdMax = 10;
inline constexpr uint32_t kPasswordMax = 256;
inline constexpr uint32_t kDatabaseNameMax = 255;   // as the open string's scan takes it
inline constexpr uint32_t kOptionsDbnMax = 18;      // as the options carry it
inline constexpr uint32_t kOpenStringSize = 1139;   // the caller's buffer (HLXXA_OPEN_STRING_SIZE)
inline constexpr uint32_t kPlainBufferSize = 2278;  // the plain form that hlxXA_open takes

struct OpenStringKeys {
    uint8_t first[PasswordScrambler::kKeySize];
    uint8_t second[PasswordScrambler::kKeySize];
    ~OpenStringKeys();
};

// The key pair in force: the setting, or the built-in pair when it is missing or not 16 bytes.
void openStringKeys(OpenStringKeys* keys);
// Writes the setting (tests and administrators); the write's code.
uint32_t setOpenStringKeys(const uint8_t first[PasswordScrambler::kKeySize],
                           const uint8_t second[PasswordScrambler::kKeySize]);

// The fields of an open string; the password is wiped with the object.
struct OpenFields {
    std::string system;
    std::string userId;
    std::string password;
    std::string database;
    ~OpenFields();
};

// Writes the scrambled, escaped open string of the fields (database empty: none) into `out`, at most
// kOpenStringSize bytes with its terminator. -5 (nothing written) for a name holding ';', a password
// holding '"', or a field longer than its limit.
int32_t composeOpenString(const OpenFields& fields, char* out);

// The fields of an open string in either form, scanned in their order up to the first text that
// does not match. -5 for a null string or one whose plain form exceeds kPlainBufferSize - 1 bytes.
int32_t parseOpenString(const char* text, OpenFields* fields);

}  // namespace hlx::xa
