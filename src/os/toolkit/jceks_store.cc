/*
 * Writes and reads a Java key store of trusted certificates as one byte vector. encodeJceks
 * appends header and entries with the big-endian put helpers, then a digest of all it has written;
 * parseJceks walks the same layout through Reader, which keeps to its bounds, and compares the
 * digest last. Text crosses two encodings, UTF-8 outside and modified UTF-8 in the file, with
 * UTF-16 units as the step between them. The password enters only the digest, so a wrong one shows
 * only after the entries have been parsed.
 */
#include "os/toolkit/jceks_store.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

namespace tsq {
namespace {

void put16(std::vector<unsigned char>* out, uint32_t v) {
    out->push_back(static_cast<unsigned char>(v >> 8));
    out->push_back(static_cast<unsigned char>(v));
}
void put32(std::vector<unsigned char>* out, uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}
void put64(std::vector<unsigned char>* out, uint64_t v) {
    put32(out, static_cast<uint32_t>(v >> 32));
    put32(out, static_cast<uint32_t>(v));
}

// UTF-8 to UTF-16 units; false for a malformed sequence.
bool utf8ToUtf16(std::string_view text, std::u16string* out) {
    out->clear();
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0;
        size_t n = 0;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            n = 4;
        } else {
            return false;
        }
        if (i + n > text.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Least code point for each sequence length, indexed by n. A smaller value is an overlong
        // form, such as C0 80, which decodes to 0 but needs only one byte. Surrogates and values
        // above 0x10FFFF are refused too.
        static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper ten bits
            // 0x3D give D83D and lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return true;
}

// Java's modified UTF-8 (DataOutput.writeUTF) of UTF-16 units: 0 and units from 0x80 in two or three
// bytes, each surrogate on its own.
std::string modifiedUtf8(const std::u16string& units) {
    std::string out;
    for (char16_t u : units) {
        // Unit 0 fails this test and falls into the two-byte form as C0 80, so the output holds no
        // zero byte.
        if (u >= 0x01 && u <= 0x7F) {
            out.push_back(static_cast<char>(u));
        } else if (u <= 0x7FF) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            // A surrogate gets three bytes like any other unit above 0x7FF, so U+1F600 takes six:
            // ED A0 BD ED B8 80.
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

// Back from modified UTF-8 to standard UTF-8; false when malformed.
bool fromModifiedUtf8(std::string_view bytes, std::string* out) {
    std::u16string units;
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // A raw zero byte matches none of the branches and is refused; modifiedUtf8 writes unit 0
        // as C0 80.
        if (c < 0x80 && c != 0) {
            units.push_back(c);
            i += 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < bytes.size()) {
            units.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (bytes[i + 1] & 0x3F)));
            i += 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < bytes.size()) {
            units.push_back(static_cast<char16_t>(((c & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F)));
            i += 3;
        } else {
            return false;
        }
    }
    out->clear();
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Joins a pair and, by the increment, skips its low half: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = U+1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        if (cp < 0x80) {
            out->push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return true;
}

// The integrity digest over the password, the phrase and the bytes.
bool digest(std::string_view password, const unsigned char* data, size_t size, unsigned char out[jceks::kDigestSize]) {
    std::u16string units;
    if (!utf8ToUtf16(password, &units)) return false;
    std::vector<unsigned char> keyed;
    // Two bytes for each unit, high byte first: "ab" is hashed as 00 61 00 62.
    for (char16_t u : units) put16(&keyed, u);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned int length = 0;
    const bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) == 1 &&
                    EVP_DigestUpdate(ctx, keyed.data(), keyed.size()) == 1 &&
                    EVP_DigestUpdate(ctx, jceks::kIntegrityPhrase, std::strlen(jceks::kIntegrityPhrase)) == 1 &&
                    EVP_DigestUpdate(ctx, data, size) == 1 && EVP_DigestFinal_ex(ctx, out, &length) == 1 &&
                    length == jceks::kDigestSize;
    EVP_MD_CTX_free(ctx);
    OPENSSL_cleanse(keyed.data(), keyed.size());
    OPENSSL_cleanse(units.data(), units.size() * sizeof(char16_t));
    return ok;
}

// Cursor over a byte range that it does not own; the bytes must outlive it and the pointers that
// take hands out. After a failed read the caller must stop, since part of a wider number may
// already be consumed.
class Reader {
public:
    Reader(const unsigned char* data, size_t size) : data_(data), size_(size) {}
    bool take(size_t n, const unsigned char** out) {
        // Compared with what is left instead of adding n to at_, so a huge length from the file
        // cannot wrap. at_ never exceeds size_, so the subtraction cannot wrap either.
        if (n > size_ - at_) return false;
        *out = data_ + at_;
        at_ += n;
        return true;
    }
    bool u16(uint32_t* v) {
        const unsigned char* p;
        if (!take(2, &p)) return false;
        *v = (uint32_t{p[0]} << 8) | p[1];
        return true;
    }
    bool u32(uint32_t* v) {
        uint32_t hi, lo;
        if (!u16(&hi) || !u16(&lo)) return false;
        *v = (hi << 16) | lo;
        return true;
    }
    bool u64(uint64_t* v) {
        uint32_t hi, lo;
        if (!u32(&hi) || !u32(&lo)) return false;
        *v = (uint64_t{hi} << 32) | lo;
        return true;
    }
    bool utf(std::string* out) {
        uint32_t n;
        const unsigned char* p;
        if (!u16(&n) || !take(n, &p)) return false;
        return fromModifiedUtf8(std::string_view(reinterpret_cast<const char*>(p), n), out);
    }

private:
    const unsigned char* data_;
    size_t size_;
    size_t at_ = 0;
};

// Refuses text over 65535 bytes, counted after encoding, since the length field has 16 bits;
// nothing is appended then.
bool putUtf(std::vector<unsigned char>* out, const std::string& modified) {
    if (modified.size() > 0xFFFF) return false;
    put16(out, static_cast<uint32_t>(modified.size()));
    out->insert(out->end(), modified.begin(), modified.end());
    return true;
}

}  // namespace

bool isJceks(const std::vector<unsigned char>& bytes) {
    return bytes.size() >= 4 && bytes[0] == 0xCE && bytes[1] == 0xCE && bytes[2] == 0xCE && bytes[3] == 0xCE;
}

std::string jceksAlias(std::string_view label) {
    std::string alias(label);
    for (char& c : alias) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return alias;
}

bool encodeJceks(const std::vector<TrustedCertificate>& entries, std::string_view password,
                 std::vector<unsigned char>* out) {
    // On failure out is left partly filled, so its contents count only when true is returned.
    // Aliases go in as given: a caller wanting Java's form applies jceksAlias first.
    out->clear();
    put32(out, jceks::kMagic);
    put32(out, jceks::kVersion);
    put32(out, static_cast<uint32_t>(entries.size()));
    for (const TrustedCertificate& entry : entries) {
        std::u16string units;
        // Java reads the certificate length as a signed 32-bit number, hence the limit 0x7FFFFFFF.
        if (!utf8ToUtf16(entry.alias, &units) || entry.der.size() > 0x7FFFFFFF) return false;
        put32(out, jceks::kTagTrustedCertificate);
        if (!putUtf(out, modifiedUtf8(units))) return false;
        put64(out, static_cast<uint64_t>(entry.createdMs));
        putUtf(out, jceks::kCertificateType);
        put32(out, static_cast<uint32_t>(entry.der.size()));
        out->insert(out->end(), entry.der.begin(), entry.der.end());
    }
    unsigned char sum[jceks::kDigestSize];
    if (!digest(password, out->data(), out->size(), sum)) return false;
    out->insert(out->end(), sum, sum + sizeof(sum));
    return true;
}

JceksStatus parseJceks(const std::vector<unsigned char>& bytes, std::string_view password,
                       std::vector<TrustedCertificate>* out) {
    out->clear();
    if (!isJceks(bytes)) return JceksStatus::NotJceks;
    // The least store is a 12-byte header and the 20-byte digest, 32 bytes with no entries.
    if (bytes.size() < 12 + jceks::kDigestSize) return JceksStatus::Damaged;
    const size_t body = bytes.size() - jceks::kDigestSize;
    // Bounded to the body, so no entry can reach into the digest.
    Reader reader(bytes.data(), body);
    uint32_t magic, version, count;
    reader.u32(&magic);
    if (!reader.u32(&version) || version != jceks::kVersion || !reader.u32(&count)) return JceksStatus::Damaged;
    // count is not used to reserve memory; one that is too high ends at the first read past the
    // body.
    for (uint32_t i = 0; i < count; ++i) {
        TrustedCertificate entry;
        uint32_t tag, length;
        uint64_t created;
        std::string type;
        const unsigned char* der;
        if (!reader.u32(&tag) || tag != jceks::kTagTrustedCertificate || !reader.utf(&entry.alias) ||
            !reader.u64(&created) || !reader.utf(&type) || type != jceks::kCertificateType || !reader.u32(&length) ||
            !reader.take(length, &der)) {
            out->clear();
            return JceksStatus::Damaged;
        }
        entry.createdMs = static_cast<int64_t>(created);
        entry.der.assign(der, der + length);
        out->push_back(std::move(entry));
    }
    const unsigned char* rest;
    // Succeeds only when bytes remain after the last counted entry, which makes the store damaged.
    if (reader.take(1, &rest)) {
        out->clear();
        return JceksStatus::Damaged;
    }
    unsigned char sum[jceks::kDigestSize];
    // Comes after the layout checks, so BadPassword means that the layout holds but the digest
    // differs: a wrong password, one that is not valid UTF-8, or changed contents. CRYPTO_memcmp
    // takes the same time wherever the bytes differ.
    if (!digest(password, bytes.data(), body, sum) || CRYPTO_memcmp(sum, bytes.data() + body, sizeof(sum)) != 0) {
        out->clear();
        return JceksStatus::BadPassword;
    }
    return JceksStatus::Ok;
}

}  // namespace tsq
