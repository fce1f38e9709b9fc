// KeyDatabase: the toolkit's key-database file and its entries (labelled certificates, some with a
// private key).
//
// The file (0600, written to a temporary file and renamed into place) is, big-endian:
//   0  8 bytes  magic "TSQKDB\0\1"
//   8  u32      PBKDF2-SHA256 iteration count
//  12  16 bytes salt
//  28  i64      time after which the password expires (seconds since 1970), 0 for never
//  36  12 bytes nonce
//  48  48 bytes the database key (32 random bytes) sealed with AES-256-GCM under the key that PBKDF2
//               derives from the password, 16-byte tag last; the header bytes 0..47 are its
//               additional data, so a changed header fails the password test
//  96  u32      length n of the body
// 100  n bytes  a PKCS#12 store of the entries (certificate bags with their labels as friendly names,
//               AES-256 shrouded key bags), whose password is the database key in hexadecimal
// The password itself is stored nowhere; the stash file holds the database key.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tsq {

struct X509Free { void operator()(X509* x) const { X509_free(x); } };
struct PkeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct KeyEntry {
    std::string label;
    X509Ptr certificate;
    PkeyPtr privateKey;  // null for a certificate authority
};

// Results of the file operations (the callers map them to their own codes).
enum class KdbStatus { Ok, NotFound, Unreadable, Damaged, BadPassword, WriteFailed, Exists };

using DatabaseKey = std::array<unsigned char, 32>;

// A key database or stash file sets trust roots and keys: it is read only when it is a regular file
// owned by this user or by root that no group member or other user may write, so that a file planted
// in a directory every local user may write is never taken.
bool isTrustedFile(const struct stat& info);

class KeyDatabase {
public:
    static constexpr uint32_t kIterations = 100000;

    ~KeyDatabase();

    // Creates the file; it must not exist.
    static KdbStatus create(const std::string& path, const char* password, int64_t expireTime,
                            std::unique_ptr<KeyDatabase>* out);
    static KdbStatus open(const std::string& path, const char* password, std::unique_ptr<KeyDatabase>* out);
    // Opens with the database key (from a stash file).
    static KdbStatus openWithKey(const std::string& path, const DatabaseKey& key, std::unique_ptr<KeyDatabase>* out);
    // Proves the password and gives its expiry without reading the body.
    static KdbStatus checkPassword(const std::string& path, const char* password, int64_t* expireTime);
    // Seals the database key under a new password and writes the file.
    KdbStatus changePassword(const char* newPassword, int64_t expireTime);
    // Writes the entries back.
    KdbStatus save();

    // The stash file of a key database, and its reading and writing.
    static std::string stashPathFor(const std::string& databasePath);
    KdbStatus writeStash(const std::string& stashPath) const;
    static KdbStatus readStash(const std::string& stashPath, DatabaseKey* key);

    std::vector<KeyEntry>& entries() { return entries_; }
    const std::vector<KeyEntry>& entries() const { return entries_; }
    KeyEntry* find(const std::string& label);
    int64_t expireTime() const { return expireTime_; }

    // Reads a database from the bytes of a file, with the password or (when `key` is given) the
    // database key; every length and count in the bytes is checked.
    static KdbStatus parse(const unsigned char* data, size_t size, const char* password, const DatabaseKey* key,
                           bool headerOnly, std::unique_ptr<KeyDatabase>* out);

private:
    KeyDatabase() = default;
    static KdbStatus load(const std::string& path, const char* password, const DatabaseKey* key,
                          std::unique_ptr<KeyDatabase>* out, bool headerOnly, int64_t* expireTime);

    std::string path_;
    DatabaseKey key_{};
    std::vector<unsigned char> header_;  // the 96 header bytes as last written
    int64_t expireTime_ = 0;
    std::vector<KeyEntry> entries_;
};

// Writes bytes to a new file of a unique name beside the path, sets its mode exactly and renames it
// into place; no symbolic link is followed, and a failure leaves the old file as it was.
bool writeFileReplacing(const std::string& path, const std::vector<unsigned char>& bytes, mode_t mode);
// The same with mode 0600.
bool writePrivateFile(const std::string& path, const std::vector<unsigned char>& bytes);
// Reads a whole file of at most `limit` bytes; false when it cannot.
bool readWholeFile(const std::string& path, size_t limit, std::vector<unsigned char>* bytes, bool* missing);

}  // namespace tsq
