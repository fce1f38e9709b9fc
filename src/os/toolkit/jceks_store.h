// JceksStore: the Java trust store that the toolkit's command tool writes ("jceks", Java's own
// key-store type), holding trusted certificates only.
//
// The file is big-endian throughout:
//   u32 magic 0xCECECECE, u32 version 2, u32 entry count, then per entry
//     u32 tag 2 (trusted certificate), alias (u16 length + Java's modified UTF-8), i64 creation time
//     in milliseconds since 1970, certificate type (u16 length + "X.509"), u32 length + DER bytes;
//   last, 20 bytes: SHA-1 over the password as UTF-16BE, the phrase "Mighty Aphrodite" and every byte
//   before the digest, which proves both the password and the contents.
// Aliases are kept in lower case (ASCII letters), as Java writes and looks them up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tsq {

struct TrustedCertificate {
    std::string alias;  // UTF-8
    int64_t createdMs = 0;
    std::vector<unsigned char> der;
};

enum class JceksStatus { Ok, NotJceks, Damaged, BadPassword };

namespace jceks {
inline constexpr uint32_t kMagic = 0xCECECECE;
inline constexpr uint32_t kVersion = 2;
inline constexpr uint32_t kTagTrustedCertificate = 2;
inline constexpr char kCertificateType[] = "X.509";
inline constexpr char kIntegrityPhrase[] = "Mighty Aphrodite";
inline constexpr size_t kDigestSize = 20;
}  // namespace jceks

// Where the command tool writes the trust store that it converts from a key database: beside it, the
// key database's extension (from its last '.' in the file name) replaced by ".jck".
inline std::string convertedStorePathFor(const std::string& keyDatabase) {
    const size_t slash = keyDatabase.rfind('/');
    const size_t dot = keyDatabase.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? keyDatabase.substr(0, dot) : keyDatabase) + ".jck";
}

// True when the bytes begin with the store's magic.
bool isJceks(const std::vector<unsigned char>& bytes);
// The alias Java keeps for a label: ASCII letters in lower case, the rest unchanged.
std::string jceksAlias(std::string_view label);
// The file's bytes for the entries; the password is UTF-8. False when an alias or certificate does
// not fit its length field, or the alias is not valid UTF-8.
bool encodeJceks(const std::vector<TrustedCertificate>& entries, std::string_view password,
                 std::vector<unsigned char>* out);
// Reads a store written as above; every length and count is checked against the bytes.
JceksStatus parseJceks(const std::vector<unsigned char>& bytes, std::string_view password,
                       std::vector<TrustedCertificate>* out);

}  // namespace tsq
