/*
 * Keeps labelled certificates and private keys in a file sealed under a password. A random
 * database key protects the body, a PKCS#12 structure, and the header carries that key encrypted
 * under another one derived from the password; a stash file holds the database key itself, so
 * either way opens the database. Opening runs through load and parse to an object with key, header
 * and entries in memory, and save writes header and entries back. Changing the password therefore
 * rebuilds only the header. Each write replaces the whole file through a temporary one.
 */
#include "os/toolkit/key_database.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace tsq {
namespace {

constexpr unsigned char kMagic[8] = {'T', 'S', 'Q', 'K', 'D', 'B', 0, 1};
// Header layout, numbers big-endian: magic in bytes 0 to 7, iteration count 8 to 11, salt 12 to
// 27, expiry time 28 to 35, nonce 36 to 47, sealed key 48 to 95, body length 96 to 99. The offsets
// are the file format, so moving one makes existing databases unreadable.
constexpr size_t kSaltOffset = 12;
constexpr size_t kExpireOffset = 28;
constexpr size_t kNonceOffset = 36;
constexpr size_t kSealedOffset = 48;
constexpr size_t kSealedSize = 48;  // 32 key bytes + 16 tag bytes
constexpr size_t kBodyLengthOffset = 96;
constexpr size_t kHeaderSize = 100;
constexpr size_t kMaxFileSize = 16u << 20;
// Bounds the derivation work that a count read from a file can demand.
constexpr uint32_t kMaxIterations = 10000000;
constexpr unsigned char kStashMagic[8] = {'T', 'S', 'Q', 'S', 'T', 'H', 0, 1};

void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}
uint32_t get32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
void put64(unsigned char* p, int64_t v) {
    put32(p, static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
    put32(p + 4, static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
int64_t get64(const unsigned char* p) {
    return static_cast<int64_t>((uint64_t{get32(p)} << 32) | get32(p + 4));
}

// Wipes a secret buffer when it goes out of scope.
template <size_t N>
struct Secret {
    unsigned char bytes[N] = {};
    ~Secret() { OPENSSL_cleanse(bytes, N); }
};

// Stretches the password with PBKDF2 over HMAC-SHA-256 and the 16-byte salt to a 32-byte key.
// strlen sets the length, so the password must not be null and ends at its first zero byte.
bool deriveKey(const char* password, const unsigned char* salt, uint32_t iterations, unsigned char out[32]) {
    return PKCS5_PBKDF2_HMAC(password, static_cast<int>(std::strlen(password)), salt, 16,
                             static_cast<int>(iterations), EVP_sha256(), 32, out) == 1;
}

// AES-256-GCM over `in` with the header as additional data; `out` gets ciphertext then tag.
bool seal(const unsigned char key[32], const unsigned char* nonce, const unsigned char* aad, size_t aadSize,
          const unsigned char* in, size_t size, unsigned char* out) {
    // out needs size + 16 bytes. The first update, with a null output, feeds the additional data,
    // which is authenticated but not encrypted; it has to come before the data.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    bool ok = ctx != nullptr && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
              EVP_EncryptUpdate(ctx, nullptr, &len, aad, static_cast<int>(aadSize)) == 1 &&
              EVP_EncryptUpdate(ctx, out, &len, in, static_cast<int>(size)) == 1 &&
              EVP_EncryptFinal_ex(ctx, out + len, &len) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out + size) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

// Reverse of seal: in holds size bytes of ciphertext and then the 16-byte tag, so size leaves out
// the tag. The tag is checked in the final step, after out has been written; on false the contents
// of out must not be used.
bool unseal(const unsigned char key[32], const unsigned char* nonce, const unsigned char* aad, size_t aadSize,
            const unsigned char* in, size_t size, unsigned char* out) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    unsigned char tag[16];
    std::memcpy(tag, in + size, 16);
    bool ok = ctx != nullptr && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
              EVP_DecryptUpdate(ctx, nullptr, &len, aad, static_cast<int>(aadSize)) == 1 &&
              EVP_DecryptUpdate(ctx, out, &len, in, static_cast<int>(size)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag) == 1 &&
              EVP_DecryptFinal_ex(ctx, out + len, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

// The body's password: the database key in hexadecimal.
struct BodyPassword {
    // 64 digits for the 32 key bytes and a closing zero, since the PKCS#12 calls take a C string.
    // In hexadecimal a zero key byte cannot end the text early.
    char text[65] = {};
    explicit BodyPassword(const DatabaseKey& key) {
        static const char digits[] = "0123456789abcdef";
        for (size_t i = 0; i < key.size(); ++i) {
            text[2 * i] = digits[key[i] >> 4];
            text[2 * i + 1] = digits[key[i] & 15];
        }
    }
    ~BodyPassword() { OPENSSL_cleanse(text, sizeof text); }
};

// A header sealing `key` under the password.
bool buildHeader(const DatabaseKey& key, const char* password, int64_t expireTime, std::vector<unsigned char>* header) {
    // Only 96 bytes: save adds the body length, which changes with the entries and so lies outside
    // what the tag covers.
    header->assign(kBodyLengthOffset, 0);
    unsigned char* h = header->data();
    std::memcpy(h, kMagic, sizeof kMagic);
    put32(h + 8, KeyDatabase::kIterations);
    put64(h + kExpireOffset, expireTime);
    if (RAND_bytes(h + kSaltOffset, 16) != 1 || RAND_bytes(h + kNonceOffset, 12) != 1) return false;
    Secret<32> kek;
    if (!deriveKey(password, h + kSaltOffset, KeyDatabase::kIterations, kek.bytes)) return false;
    // Salt and nonce must be in place by now, as the first 48 header bytes, magic through nonce,
    // are the additional data. Altering one of them later, the expiry time included, makes unseal
    // fail.
    return seal(kek.bytes, h + kNonceOffset, h, kSealedOffset, key.data(), key.size(), h + kSealedOffset);
}

// Builds the PKCS#12 body: for each entry a certificate bag and, when it has a private key, an
// encrypted key bag with the same label, by which decodeBody pairs them again. All bags sit in one
// safe, under a MAC keyed with the hexadecimal database key.
bool encodeBody(const std::vector<KeyEntry>& entries, const DatabaseKey& key, std::vector<unsigned char>* body) {
    BodyPassword pass(key);
    STACK_OF(PKCS12_SAFEBAG)* bags = nullptr;
    bool ok = true;
    for (const KeyEntry& entry : entries) {
        PKCS12_SAFEBAG* bag = PKCS12_add_cert(&bags, entry.certificate.get());
        ok = bag != nullptr && PKCS12_add_friendlyname_utf8(bag, entry.label.c_str(), -1) == 1;
        if (ok && entry.privateKey) {
            PKCS12_SAFEBAG* keyBag = PKCS12_add_key(&bags, entry.privateKey.get(), 0, PKCS12_DEFAULT_ITER,
                                                    NID_aes_256_cbc, pass.text);
            ok = keyBag != nullptr && PKCS12_add_friendlyname_utf8(keyBag, entry.label.c_str(), -1) == 1;
        }
        if (!ok) break;
    }
    STACK_OF(PKCS7)* safes = nullptr;
    PKCS12* p12 = nullptr;
    if (ok) {
        // An empty database still has one (empty) safe, so that the store is well formed.
        if (bags == nullptr) bags = sk_PKCS12_SAFEBAG_new_null();
        // The -1 leaves the safe itself unencrypted: private keys are encrypted in their own bags,
        // certificates and labels are not.
        ok = bags != nullptr && PKCS12_add_safe(&safes, bags, -1, 0, nullptr) == 1;
    }
    if (ok) p12 = PKCS12_add_safes(safes, 0);
    ok = ok && p12 != nullptr &&
         PKCS12_set_mac(p12, pass.text, -1, nullptr, 0, PKCS12_DEFAULT_ITER, EVP_sha256()) == 1;
    if (ok) {
        unsigned char* der = nullptr;
        const int length = i2d_PKCS12(p12, &der);
        ok = length > 0;
        if (ok) body->assign(der, der + length);
        OPENSSL_free(der);
    }
    // Reached on success and failure alike. The free calls accept null, and packing encodes the
    // bags and safes without taking them over, so they are still owned here.
    PKCS12_free(p12);
    sk_PKCS7_pop_free(safes, PKCS7_free);
    sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
    return ok;
}

// Splits one safe into certificates, which become entries without a key, and decrypted keys, which
// wait in keys because their certificate may come later or in another safe. Any other bag type
// fails the whole body.
bool decodeBags(const STACK_OF(PKCS12_SAFEBAG)* bags, const char* pass, std::vector<KeyEntry>* entries,
                std::vector<std::pair<std::string, PkeyPtr>>* keys) {
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
        const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
        char* name = PKCS12_get_friendlyname(const_cast<PKCS12_SAFEBAG*>(bag));
        std::string label = name != nullptr ? name : "";
        OPENSSL_free(name);
        switch (PKCS12_SAFEBAG_get_nid(bag)) {
            case NID_certBag: {
                X509Ptr cert(PKCS12_SAFEBAG_get1_cert(bag));
                if (!cert) return false;
                entries->push_back(KeyEntry{label, std::move(cert), nullptr});
                break;
            }
            case NID_pkcs8ShroudedKeyBag: {
                PKCS8_PRIV_KEY_INFO* p8 = PKCS12_decrypt_skey(bag, pass, -1);
                if (p8 == nullptr) return false;
                PkeyPtr key(EVP_PKCS82PKEY(p8));
                PKCS8_PRIV_KEY_INFO_free(p8);
                if (!key) return false;
                keys->emplace_back(label, std::move(key));
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

bool decodeBody(const unsigned char* data, size_t size, const DatabaseKey& key, std::vector<KeyEntry>* entries) {
    BodyPassword pass(key);
    const unsigned char* p = data;
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(size));
    // p must have reached the end, so bytes after the structure are refused. The MAC is verified
    // before the safes are unpacked.
    if (p12 == nullptr || p != data + size || PKCS12_verify_mac(p12, pass.text, -1) != 1) {
        PKCS12_free(p12);
        return false;
    }
    STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12);
    bool ok = safes != nullptr;
    std::vector<std::pair<std::string, PkeyPtr>> keys;
    for (int i = 0; ok && i < sk_PKCS7_num(safes); ++i) {
        PKCS7* p7 = sk_PKCS7_value(safes, i);
        STACK_OF(PKCS12_SAFEBAG)* bags = nullptr;
        if (OBJ_obj2nid(p7->type) == NID_pkcs7_data) {
            bags = PKCS12_unpack_p7data(p7);
        } else if (OBJ_obj2nid(p7->type) == NID_pkcs7_encrypted) {
            bags = PKCS12_unpack_p7encdata(p7, pass.text, -1);
        }
        ok = bags != nullptr && decodeBags(bags, pass.text, entries, &keys);
        sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
    }
    sk_PKCS7_pop_free(safes, PKCS7_free);
    PKCS12_free(p12);
    // Each key joins the certificate of its label; a key without one, or one that does not match its
    // certificate, makes the body damaged.
    for (auto& [label, privateKey] : keys) {
        if (!ok) break;
        ok = false;
        for (KeyEntry& entry : *entries) {
            // With duplicate labels the key goes to the first entry that matches it and has none
            // yet, so a second key cannot replace the first.
            if (entry.label == label && !entry.privateKey &&
                X509_check_private_key(entry.certificate.get(), privateKey.get()) == 1) {
                entry.privateKey = std::move(privateKey);
                ok = true;
                break;
            }
        }
    }
    return ok;
}

}  // namespace

bool writeFileReplacing(const std::string& path, const std::vector<unsigned char>& bytes, mode_t mode) {
    // A name of its own beside the target (mkostemp: exclusive, never through a link), so that no
    // other process can have put a file or a link there first.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // The mode is set on the open file, and fsync flushes the data before the rename, so the
    // target's name does not come to stand for contents that are not yet on disk.
    const bool ok = done == bytes.size() && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool writePrivateFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    return writeFileReplacing(path, bytes, 0600);
}

// Accepts a regular file owned by the effective user or root that neither group nor others may
// write: mode 0644 passes, 0664 does not. readWholeFile takes info from the open descriptor, so
// the answer concerns the very file it reads.
bool isTrustedFile(const struct stat& info) {
    return S_ISREG(info.st_mode) && (info.st_uid == ::geteuid() || info.st_uid == 0) &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool readWholeFile(const std::string& path, size_t limit, std::vector<unsigned char>* bytes, bool* missing) {
    *missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *missing = errno == ENOENT;
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && isTrustedFile(st) && static_cast<uint64_t>(st.st_size) <= limit;
    bytes->clear();
    unsigned char chunk[4096];
    while (ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes->insert(bytes->end(), chunk, chunk + n);
        // The size from fstat is only a first check: the file may grow while it is read, so the
        // limit is tested again after each chunk.
        if (bytes->size() > limit) ok = false;
    }
    ::close(fd);
    return ok;
}

KeyDatabase::~KeyDatabase() { OPENSSL_cleanse(key_.data(), key_.size()); }

KdbStatus KeyDatabase::create(const std::string& path, const char* password, int64_t expireTime,
                              std::unique_ptr<KeyDatabase>* out) {
    struct stat st {};
    // lstat does not follow links, so a dangling link at the path also counts as existing.
    if (::lstat(path.c_str(), &st) == 0) return KdbStatus::Exists;
    std::unique_ptr<KeyDatabase> db(new KeyDatabase());
    db->path_ = path;
    db->expireTime_ = expireTime;
    if (RAND_bytes(db->key_.data(), static_cast<int>(db->key_.size())) != 1 ||
        !buildHeader(db->key_, password, expireTime, &db->header_)) {
        return KdbStatus::WriteFailed;
    }
    const KdbStatus status = db->save();
    if (status == KdbStatus::Ok) *out = std::move(db);
    return status;
}

// Serves open, openWithKey and checkPassword: with key null the password unseals the database key,
// otherwise the given key is used. out and expireTime may be null and are set only on success.
KdbStatus KeyDatabase::load(const std::string& path, const char* password, const DatabaseKey* key,
                            std::unique_ptr<KeyDatabase>* out, bool headerOnly, int64_t* expireTime) {
    std::vector<unsigned char> bytes;
    bool missing = false;
    if (!readWholeFile(path, kMaxFileSize, &bytes, &missing)) {
        return missing ? KdbStatus::NotFound : KdbStatus::Unreadable;
    }
    std::unique_ptr<KeyDatabase> db;
    const KdbStatus status = parse(bytes.data(), bytes.size(), password, key, headerOnly, &db);
    if (status != KdbStatus::Ok) return status;
    db->path_ = path;
    if (expireTime != nullptr) *expireTime = db->expireTime_;
    if (out != nullptr) *out = std::move(db);
    return KdbStatus::Ok;
}

KdbStatus KeyDatabase::parse(const unsigned char* data, size_t size, const char* password, const DatabaseKey* key,
                             bool headerOnly, std::unique_ptr<KeyDatabase>* out) {
    if (size < kHeaderSize || size > kMaxFileSize || std::memcmp(data, kMagic, sizeof kMagic) != 0) {
        return KdbStatus::Damaged;
    }
    const unsigned char* h = data;
    const uint32_t iterations = get32(h + 8);
    const uint32_t bodyLength = get32(h + kBodyLengthOffset);
    if (iterations == 0 || iterations > kMaxIterations || bodyLength != size - kHeaderSize) {
        return KdbStatus::Damaged;
    }
    std::unique_ptr<KeyDatabase> db(new KeyDatabase());
    db->expireTime_ = get64(h + kExpireOffset);
    // Keeps the first 96 bytes as read, so that save can write the same salt, nonce and sealed key
    // back without the password.
    db->header_.assign(h, h + kBodyLengthOffset);
    if (key != nullptr) {
        db->key_ = *key;
    } else {
        Secret<32> kek;
        if (password == nullptr || !deriveKey(password, h + kSaltOffset, iterations, kek.bytes)) {
            return KdbStatus::Unreadable;
        }
        // kSealedSize - 16 is the 32 key bytes; unseal reads the tag behind them. A failed tag
        // means a wrong password or an altered header, which cannot be told apart.
        if (!unseal(kek.bytes, h + kNonceOffset, h, kSealedOffset, h + kSealedOffset, kSealedSize - 16,
                    db->key_.data())) {
            return KdbStatus::BadPassword;
        }
    }
    // checkPassword skips this step: the sealed key's tag already proves the password, so the body
    // stays undecoded and entries_ empty.
    if (!headerOnly && !decodeBody(h + kHeaderSize, bodyLength, db->key_, &db->entries_)) {
        // With the key from a stash file a body that fails its MAC means the stash does not fit.
        return key != nullptr ? KdbStatus::BadPassword : KdbStatus::Damaged;
    }
    *out = std::move(db);
    return KdbStatus::Ok;
}

KdbStatus KeyDatabase::open(const std::string& path, const char* password, std::unique_ptr<KeyDatabase>* out) {
    return load(path, password, nullptr, out, false, nullptr);
}

KdbStatus KeyDatabase::openWithKey(const std::string& path, const DatabaseKey& key, std::unique_ptr<KeyDatabase>* out) {
    return load(path, nullptr, &key, out, false, nullptr);
}

KdbStatus KeyDatabase::checkPassword(const std::string& path, const char* password, int64_t* expireTime) {
    return load(path, password, nullptr, nullptr, true, expireTime);
}

// The database key stays the same, so a stash file written earlier still opens the database. save
// writes header_, so the new header has to be put there first and is taken back when the write
// fails; expireTime_ moves only on success.
KdbStatus KeyDatabase::changePassword(const char* newPassword, int64_t expireTime) {
    std::vector<unsigned char> header;
    if (!buildHeader(key_, newPassword, expireTime, &header)) return KdbStatus::WriteFailed;
    const std::vector<unsigned char> previous = header_;
    header_ = header;
    const KdbStatus status = save();
    if (status != KdbStatus::Ok) {
        header_ = previous;
        return status;
    }
    expireTime_ = expireTime;
    return status;
}

KdbStatus KeyDatabase::save() {
    std::vector<unsigned char> body;
    // Larger bodies are refused here because parse would reject the file at the next load.
    if (!encodeBody(entries_, key_, &body) || body.size() > kMaxFileSize - kHeaderSize) return KdbStatus::WriteFailed;
    std::vector<unsigned char> bytes = header_;
    bytes.resize(kHeaderSize);
    put32(bytes.data() + kBodyLengthOffset, static_cast<uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return writePrivateFile(path_, bytes) ? KdbStatus::Ok : KdbStatus::WriteFailed;
}

// Returns the first entry with the label. The pointer leads into entries_, so adding or removing
// entries may invalidate it.
KeyEntry* KeyDatabase::find(const std::string& label) {
    for (KeyEntry& entry : entries_) {
        if (entry.label == label) return &entry;
    }
    return nullptr;
}

std::string KeyDatabase::stashPathFor(const std::string& databasePath) {
    const size_t n = databasePath.size();
    // Case matters: "a.kdb" gives "a.sth", while "a.KDB" gives "a.KDB.sth".
    if (n >= 4 && databasePath.compare(n - 4, 4, ".kdb") == 0) return databasePath.substr(0, n - 4) + ".sth";
    return databasePath + ".sth";
}

// A stash is the 8-byte magic and the 32 bytes of the database key as they are, 40 in all; no
// password is needed to use it, so it is written with mode 0600.
KdbStatus KeyDatabase::writeStash(const std::string& stashPath) const {
    std::vector<unsigned char> bytes(kStashMagic, kStashMagic + sizeof kStashMagic);
    bytes.insert(bytes.end(), key_.begin(), key_.end());
    const bool ok = writePrivateFile(stashPath, bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return ok ? KdbStatus::Ok : KdbStatus::WriteFailed;
}

KdbStatus KeyDatabase::readStash(const std::string& stashPath, DatabaseKey* key) {
    std::vector<unsigned char> bytes;
    bool missing = false;
    // The limit lies above the 40 bytes of a stash: a file over 64 bytes is Unreadable, another
    // wrong size Damaged.
    if (!readWholeFile(stashPath, 64, &bytes, &missing)) return missing ? KdbStatus::NotFound : KdbStatus::Unreadable;
    KdbStatus status = KdbStatus::Damaged;
    if (bytes.size() == sizeof kStashMagic + key->size() &&
        std::memcmp(bytes.data(), kStashMagic, sizeof kStashMagic) == 0) {
        std::memcpy(key->data(), bytes.data() + sizeof kStashMagic, key->size());
        status = KdbStatus::Ok;
    }
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return status;
}

}  // namespace tsq
