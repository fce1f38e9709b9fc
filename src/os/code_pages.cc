#include "os/code_pages.h"

#include <errno.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "os/code_page_tables.h"
#include "os/debug_output.h"
#include "os/last_error.h"
#include "os/win_errors.h"

namespace hlx::os {

namespace {

using cp::PageTable;

constexpr uint32_t kDefaultAnsiCodePage = 1252;
constexpr uint32_t kDefaultOemCodePage = 437;

// ---- The process code pages ----

constexpr uint32_t kCpGb18030 = 54936;

bool isRealCodePage(uint32_t codePage) {
    return codePage == kCpUtf8 || codePage == kCpGb18030 || cp::isTablePage(codePage);
}

uint32_t readCodePageSetting(const char* name, uint32_t fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0') return fallback;
    uint32_t number = 0;
    bool ok = true;
    for (const char* p = value; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || number > 100000) {
            ok = false;
            break;
        }
        number = number * 10 + static_cast<uint32_t>(*p - '0');
    }
    if (ok && isRealCodePage(number)) return number;
    outputDebugString(std::string("hlxcore: ") + name + "=\"" + value + "\" is not a supported code page; using " +
                      std::to_string(fallback));
    return fallback;
}

struct ProcessCodePages {
    uint32_t ansi;
    uint32_t oem;
};

const ProcessCodePages& processCodePages() {
    static const ProcessCodePages pages{readCodePageSetting("HLX_ANSI_CODEPAGE", kDefaultAnsiCodePage),
                                        readCodePageSetting("HLX_OEM_CODEPAGE", kDefaultOemCodePage)};
    return pages;
}

std::atomic<uint32_t> gAnsiForTest{0};
std::atomic<uint32_t> gOemForTest{0};

// ---- Output into a caller's buffer ----

// Appends whole characters to a buffer of fixed capacity, or only counts them when there is no
// buffer. Once a character does not fit nothing more is written (so the text is cut at a character
// boundary: the count has then passed the capacity for good), but everything is still counted.
template <class Unit>
class BoundedOutput {
public:
    BoundedOutput(Unit* target, size_t capacity) : target_(target), capacity_(target != nullptr ? capacity : 0) {}

    void put(const Unit* units, size_t n) {
        if (count_ <= capacity_ && n <= capacity_ - count_) {
            std::memcpy(target_ + count_, units, n * sizeof(Unit));
            written_ = count_ + n;
        }
        count_ += n;
    }
    void put(Unit unit) {
        if (count_ < capacity_) {
            target_[count_] = unit;
            written_ = count_ + 1;
        }
        ++count_;
    }

    // Where n more units go when they all fit (null when only counting, or when they do not fit);
    // advance(n) then takes them as written.
    Unit* room(size_t n) { return count_ <= capacity_ && n <= capacity_ - count_ ? target_ + count_ : nullptr; }
    void advance(size_t n) {
        count_ += n;
        written_ = count_;
    }
    // Counts n units without writing them (only when counting: there is no buffer).
    void skip(size_t n) { count_ += n; }
    bool counting() const { return target_ == nullptr; }

    size_t count() const { return count_; }      // units the whole text needs
    size_t written() const { return written_; }  // units in the buffer
    bool overflowed() const { return target_ != nullptr && count_ > capacity_; }

private:
    Unit* target_;
    size_t capacity_;
    size_t count_ = 0;
    size_t written_ = 0;
};

// ---- UTF-8 ----

// Decodes as Windows does: with strict, any ill-formed sequence fails the whole conversion;
// otherwise each maximal ill-formed subpart becomes one U+FFFD. Encoded surrogates, overlong forms
// and code points above U+10FFFF are ill-formed.
bool decodeUtf8(const uint8_t* s, size_t n, bool strict, BoundedOutput<char16_t>& out) {
    size_t i = 0;
    while (i < n) {
        const uint8_t b = s[i];
        if (b < 0x80) {
            out.put(static_cast<char16_t>(b));
            ++i;
            continue;
        }
        size_t need = 0;
        uint32_t code = 0;
        uint8_t low = 0x80;
        uint8_t high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            code = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            code = b & 0x0Fu;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            code = b & 0x07u;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        }
        size_t k = 1;
        if (need != 0) {
            for (; k <= need && i + k < n; ++k) {
                const uint8_t c = s[i + k];
                if (c < low || c > high) break;
                code = (code << 6) | (c & 0x3Fu);
                low = 0x80;
                high = 0xBF;
            }
        }
        if (need == 0 || k <= need) {
            if (strict) return false;
            out.put(u'\uFFFD');
            i += k;
            continue;
        }
        if (code >= 0x10000) {
            const char16_t pair[2] = {static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)),
                                      static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF))};
            out.put(pair, 2);
        } else {
            out.put(static_cast<char16_t>(code));
        }
        i += need + 1;
    }
    return true;
}

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// An unpaired surrogate fails the conversion with strict, else becomes U+FFFD (EF BF BD).
bool encodeUtf8(const char16_t* s, size_t n, bool strict, BoundedOutput<char>& out) {
    size_t i = 0;
    while (i < n) {
        uint32_t code = s[i];
        if (isHighSurrogate(s[i]) && i + 1 < n && isLowSurrogate(s[i + 1])) {
            code = 0x10000 + ((code - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
            i += 2;
        } else {
            ++i;
            if (code >= 0xD800 && code <= 0xDFFF) {
                if (strict) return false;
                code = 0xFFFD;
            }
        }
        char bytes[4];
        size_t len;
        if (code < 0x80) {
            bytes[0] = static_cast<char>(code);
            len = 1;
        } else if (code < 0x800) {
            bytes[0] = static_cast<char>(0xC0 | (code >> 6));
            bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
            len = 2;
        } else if (code < 0x10000) {
            bytes[0] = static_cast<char>(0xE0 | (code >> 12));
            bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
            len = 3;
        } else {
            bytes[0] = static_cast<char>(0xF0 | (code >> 18));
            bytes[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes[3] = static_cast<char>(0x80 | (code & 0x3F));
            len = 4;
        }
        out.put(bytes, len);
    }
    return true;
}

// ---- GB18030 ----

// GB18030 maps every Unicode code point, in sequences of one, two or four bytes: glibc converts it,
// through a descriptor of each call's own (a descriptor holds state and is not shared). A byte
// sequence it refuses is one '?' per byte (the whole conversion fails with strict); a cut sequence at
// the end is one '?'.
// Converts from *in, advancing it; false at a sequence iconv refuses (EILSEQ) or cuts (EINVAL).
bool runIconv(iconv_t cd, const char** in, size_t* inLeft, char* out, size_t outSize, size_t* produced) {
    char* inPtr = const_cast<char*>(*in);
    char* outPtr = out;
    size_t outLeft = outSize;
    const size_t rc = iconv(cd, &inPtr, inLeft, &outPtr, &outLeft);
    *in = inPtr;
    *produced = outSize - outLeft;
    return rc != static_cast<size_t>(-1) || errno == E2BIG;
}

bool decodeGb18030(const uint8_t* s, size_t n, bool strict, BoundedOutput<char16_t>& out) {
    cp::IconvHandle cd("UTF-16LE", "GB18030");
    if (!cd.ok()) return false;
    const char* in = reinterpret_cast<const char*>(s);
    size_t left = n;
    char chunk[512];
    while (left > 0) {
        size_t produced = 0;
        const bool ok = runIconv(cd.get(), &in, &left, chunk, sizeof chunk, &produced);
        // A surrogate pair is one character: both units fit, or neither is written. A chunk holds
        // whole characters (iconv writes each character's units together).
        for (size_t i = 0; i + 1 < produced; i += 2) {
            const auto unit = static_cast<char16_t>(static_cast<uint8_t>(chunk[i]) | (static_cast<uint8_t>(chunk[i + 1]) << 8));
            if (isHighSurrogate(unit) && i + 3 < produced) {
                const char16_t pair[2] = {unit, static_cast<char16_t>(static_cast<uint8_t>(chunk[i + 2]) |
                                                                      (static_cast<uint8_t>(chunk[i + 3]) << 8))};
                out.put(pair, 2);
                i += 2;
            } else {
                out.put(unit);
            }
        }
        if (ok) continue;
        if (strict) return false;
        out.put(u'?');
        if (errno == EINVAL) break;
        ++in;
        --left;
    }
    return true;
}

// An unpaired surrogate becomes '?' (it fails the conversion with strict).
bool encodeGb18030(const char16_t* s, size_t n, bool strict, BoundedOutput<char>& out) {
    cp::IconvHandle cd("GB18030", "UTF-16LE");
    if (!cd.ok()) return false;
    // One character at a time, so that a target that is too small holds whole characters only.
    size_t i = 0;
    while (i < n) {
        const size_t units = isHighSurrogate(s[i]) && i + 1 < n && isLowSurrogate(s[i + 1]) ? 2 : 1;
        char in[4];
        for (size_t k = 0; k < units; ++k) {
            in[2 * k] = static_cast<char>(s[i + k] & 0xFF);
            in[2 * k + 1] = static_cast<char>(s[i + k] >> 8);
        }
        i += units;
        const char* from = in;
        size_t left = 2 * units;
        char bytes[8];
        size_t produced = 0;
        if (runIconv(cd.get(), &from, &left, bytes, sizeof bytes, &produced) && left == 0) {
            out.put(bytes, produced);
            continue;
        }
        if (strict) return false;
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        out.put('?');
    }
    return true;
}

// ---- Table pages ----

// On pages where the bytes 0x00 to 0x7F are the characters U+0000 to U+007F, text is converted 16
// characters at a time: a block is widened or narrowed as if it were all ASCII, then the few
// characters beyond ASCII in it are looked up one by one.
constexpr size_t kBlock = 16;

// A single-byte page: every byte is one unit, written to d (room for n units).
bool decodeSingleByte(const PageTable& table, const uint8_t* s, size_t n, bool strict, char16_t* d) {
    auto lookUp = [&](size_t i) {
        char16_t c = table.single[s[i]];
        if (c == cp::kNoChar) {
            if (strict) return false;
            c = table.unicodeDefault;
        }
        d[i] = c;
        return true;
    };
    size_t i = 0;
#if defined(__SSE2__)
    if (table.asciiSame) {
        const __m128i zero = _mm_setzero_si128();
        for (; i + kBlock <= n; i += kBlock) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 8), _mm_unpackhi_epi8(bytes, zero));
            for (auto beyond = static_cast<unsigned>(_mm_movemask_epi8(bytes)); beyond != 0; beyond &= beyond - 1) {
                if (!lookUp(i + static_cast<size_t>(__builtin_ctz(beyond)))) return false;
            }
        }
    }
#endif
    for (; i < n; ++i) {
        if (!lookUp(i)) return false;
    }
    return true;
}

// A lead byte with a byte of the trail range (0x40 and up) that has no character is one invalid
// character of two bytes; with any other byte, or at the end of the text, the lead byte alone is.
// Each character goes to put; false for invalid input with strict.
template <class Put>
bool decodeDoubleByte(const PageTable& table, const uint8_t* s, size_t n, bool strict, Put put) {
    size_t i = 0;
    while (i < n) {
        const uint8_t b = s[i];
        char16_t c = cp::kNoChar;
        size_t length = 1;
        if (table.lead[b]) {
            if (i + 1 < n && s[i + 1] >= 0x40) {
                length = 2;
                c = table.decodePair(b, s[i + 1]);
            }
        } else {
            c = table.single[b];
        }
        if (c == cp::kNoChar) {
            if (strict) return false;
            c = table.unicodeDefault;
        }
        put(c);
        i += length;
    }
    return true;
}

bool decodeTable(const PageTable& table, const uint8_t* s, size_t n, bool strict, BoundedOutput<char16_t>& out) {
    // Each byte gives at most one unit: the whole text fits when n units do.
    if (char16_t* d = out.room(n)) {
        if (!table.doubleByte()) {
            if (!decodeSingleByte(table, s, n, strict, d)) return false;
            out.advance(n);
            return true;
        }
        size_t units = 0;
        if (!decodeDoubleByte(table, s, n, strict, [&](char16_t c) { d[units++] = c; })) return false;
        out.advance(units);
        return true;
    }
    if (out.counting() && !table.doubleByte()) {
        if (strict) {
            for (size_t i = 0; i < n; ++i) {
                if (table.single[s[i]] == cp::kNoChar) return false;
            }
        }
        out.skip(n);
        return true;
    }
    return decodeDoubleByte(table, s, n, strict, [&](char16_t c) { out.put(c); });
}

struct DefaultChar {
    char bytes[2];
    size_t length;
};

// Characters the page lacks, unpaired surrogates and characters beyond the BMP (one default
// character for a surrogate pair) become the default character.
void encodeTableGeneral(const PageTable& table, const char16_t* s, size_t n, const DefaultChar& fallback,
                        bool* usedDefault, BoundedOutput<char>& out) {
    size_t i = 0;
    while (i < n) {
        const char16_t u = s[i];
        uint16_t bytes = cp::kNoBytes;
        if (isHighSurrogate(u) && i + 1 < n && isLowSurrogate(s[i + 1])) {
            i += 2;
        } else {
            ++i;
            if (u < 0xD800 || u > 0xDFFF) bytes = table.encode[u];
        }
        if (bytes == cp::kNoBytes) {
            *usedDefault = true;
            out.put(fallback.bytes, fallback.length);
        } else if (bytes < 0x100) {
            out.put(static_cast<char>(bytes));
        } else {
            const char pair[2] = {static_cast<char>(bytes >> 8), static_cast<char>(bytes & 0xFF)};
            out.put(pair, 2);
        }
    }
}

// The same for a single-byte page and a one-byte default character: every character (or surrogate
// pair) is one byte. Returns the bytes of the text; with Store they are written to d (room for n).
template <bool Store>
size_t encodeSingleByte(const PageTable& table, const char16_t* s, size_t n, char fallback, bool* usedDefault,
                        char* d) {
    size_t i = 0;
    size_t j = 0;
    bool used = false;
    // The character at s[i] (a surrogate pair: both units) as the byte at d[j].
    auto one = [&] {
        const char16_t u = s[i++];
        uint16_t bytes = cp::kNoBytes;
        if (u < 0xD800 || u > 0xDFFF) {
            bytes = table.encode[u];
        } else if (isHighSurrogate(u) && i < n && isLowSurrogate(s[i])) {
            ++i;
        }
        char c = static_cast<char>(bytes);
        if (bytes == cp::kNoBytes) {
            used = true;
            c = fallback;
        }
        if constexpr (Store) d[j] = c;
        ++j;
    };
#if defined(__SSE2__)
    if (table.asciiSame) {
        const __m128i ascii = _mm_set1_epi16(0x7F);
        const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
        const __m128i surrogateMask = _mm_set1_epi16(static_cast<short>(0xF800));
        while (i + kBlock <= n) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
            // Signed compares: units from 0x8000 up are negative, so they count as surrogates or beyond.
            const __m128i surrogates = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(a, surrogateMask), surrogate),
                                                       _mm_cmpeq_epi16(_mm_and_si128(b, surrogateMask), surrogate));
            if (_mm_movemask_epi8(surrogates) != 0) {
                // A pair gives one byte for two units: this block character by character.
                for (const size_t end = i + kBlock; i < end;) one();
                continue;
            }
            const __m128i beyondA = _mm_or_si128(_mm_cmpgt_epi16(a, ascii), _mm_cmplt_epi16(a, _mm_setzero_si128()));
            const __m128i beyondB = _mm_or_si128(_mm_cmpgt_epi16(b, ascii), _mm_cmplt_epi16(b, _mm_setzero_si128()));
            auto beyond = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(beyondA, beyondB)));
            if constexpr (Store) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + j), _mm_packus_epi16(a, b));
            for (; beyond != 0; beyond &= beyond - 1) {
                const auto k = static_cast<size_t>(__builtin_ctz(beyond));
                const uint16_t bytes = table.encode[s[i + k]];
                char c = static_cast<char>(bytes);
                if (bytes == cp::kNoBytes) {
                    used = true;
                    c = fallback;
                }
                if constexpr (Store) d[j + k] = c;
            }
            i += kBlock;
            j += kBlock;
        }
    }
#endif
    while (i < n) one();
    if (used) *usedDefault = true;
    return j;
}

void encodeTable(const PageTable& table, const char16_t* s, size_t n, const DefaultChar& fallback, bool* usedDefault,
                 BoundedOutput<char>& out) {
    if (table.doubleByte() || fallback.length != 1) {
        encodeTableGeneral(table, s, n, fallback, usedDefault, out);
        return;
    }
    if (char* d = out.room(n)) {
        out.advance(encodeSingleByte<true>(table, s, n, fallback.bytes[0], usedDefault, d));
        return;
    }
    bool used = false;
    const size_t bytes = encodeSingleByte<false>(table, s, n, fallback.bytes[0], &used, nullptr);
    if (out.counting()) {
        if (used) *usedDefault = true;
        out.skip(bytes);
    } else if (char* d = out.room(bytes)) {
        out.advance(encodeSingleByte<true>(table, s, n, fallback.bytes[0], usedDefault, d));
    } else {
        encodeTableGeneral(table, s, n, fallback, usedDefault, out);
    }
}

// ---- Code page resolution ----

struct Codec {
    bool utf8 = false;
    bool gb18030 = false;
    const PageTable* table = nullptr;  // for the table pages
    bool valid() const { return utf8 || gb18030 || table != nullptr; }
    // The pages without a default character: the caller may pass neither it nor its flag.
    bool mapsEverything() const { return utf8 || gb18030; }
};

Codec codecFor(uint32_t codePage) {
    if (codePage == kCpAcp || codePage == kCpThreadAcp) codePage = getACP();
    if (codePage == kCpOemCp) codePage = getOEMCP();
    Codec codec;
    if (codePage == kCpUtf8) {
        codec.utf8 = true;
    } else if (codePage == kCpGb18030) {
        codec.gb18030 = true;
    } else {
        codec.table = cp::findPageTable(codePage);
    }
    return codec;
}

int32_t fail(uint32_t code) {
    setLastError(code);
    return 0;
}

size_t wideLength(const char16_t* s) {
    size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

bool decode(const Codec& codec, const char* source, size_t length, bool strict, BoundedOutput<char16_t>& out) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(source);
    if (codec.utf8) return decodeUtf8(bytes, length, strict, out);
    if (codec.gb18030) return decodeGb18030(bytes, length, strict, out);
    return decodeTable(*codec.table, bytes, length, strict, out);
}

// OEM <-> ANSI: decode the whole source first (so that source and target may be one buffer), then
// encode at most `length` bytes.
BOOL translate(uint32_t fromPage, uint32_t toPage, const char* source, char* target, size_t length, bool terminated) {
    if (source == nullptr || target == nullptr) {
        setLastError(err::kInvalidParameter);
        return kFalse;
    }
    const Codec from = codecFor(fromPage);
    const Codec to = codecFor(toPage);
    if (!from.valid() || !to.valid()) {
        std::memmove(target, source, length + (terminated ? 1 : 0));
        return kTrue;
    }
    if (from.table != nullptr && to.table != nullptr && !from.table->doubleByte() && !to.table->doubleByte()) {
        // Two single-byte pages: byte for byte, with no text in between.
        const auto* in = reinterpret_cast<const uint8_t*>(source);
        for (size_t i = 0; i < length; ++i) {
            char16_t c = from.table->single[in[i]];
            if (c == cp::kNoChar) c = from.table->unicodeDefault;
            const uint16_t bytes = c >= 0xD800 && c <= 0xDFFF ? cp::kNoBytes : to.table->encode[c];
            target[i] = bytes == cp::kNoBytes ? to.table->defaultChar : static_cast<char>(bytes);
        }
        if (terminated) target[length] = '\0';
        return kTrue;
    }
    std::u16string wide(length, u'\0');
    BoundedOutput<char16_t> wideOut(wide.data(), wide.size());
    decode(from, source, length, false, wideOut);
    std::string narrow(length, '\0');
    BoundedOutput<char> narrowOut(narrow.data(), narrow.size());
    if (to.utf8) {
        encodeUtf8(wide.data(), wideOut.written(), false, narrowOut);
    } else if (to.gb18030) {
        encodeGb18030(wide.data(), wideOut.written(), false, narrowOut);
    } else {
        const DefaultChar fallback{{to.table->defaultChar, 0}, 1};
        bool used = false;
        encodeTable(*to.table, wide.data(), wideOut.written(), fallback, &used, narrowOut);
    }
    std::memcpy(target, narrow.data(), narrowOut.written());
    if (terminated) target[narrowOut.written()] = '\0';
    return kTrue;
}

}  // namespace

int32_t multiByteToWideChar(uint32_t codePage, uint32_t flags, const char* source, int32_t sourceLength,
                            char16_t* target, int32_t targetLength) {
    if (source == nullptr || sourceLength == 0 || sourceLength < -1 || targetLength < 0 ||
        (targetLength > 0 && target == nullptr) ||
        (targetLength > 0 && static_cast<const void*>(source) == static_cast<const void*>(target))) {
        return fail(err::kInvalidParameter);
    }
    const Codec codec = codecFor(codePage);
    if (!codec.valid()) return fail(err::kInvalidParameter);
    const uint32_t allowed = codec.mapsEverything() ? kMbErrInvalidChars : (kMbPrecomposed | kMbErrInvalidChars);
    if ((flags & ~allowed) != 0) return fail(err::kInvalidFlags);

    const size_t length = sourceLength == -1 ? std::strlen(source) + 1 : static_cast<size_t>(sourceLength);
    BoundedOutput<char16_t> out(targetLength > 0 ? target : nullptr, static_cast<size_t>(targetLength));
    if (!decode(codec, source, length, (flags & kMbErrInvalidChars) != 0, out)) {
        return fail(err::kNoUnicodeTranslation);
    }
    if (out.overflowed() || out.count() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return fail(err::kInsufficientBuffer);
    }
    return static_cast<int32_t>(out.count());
}

int32_t wideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* source, int32_t sourceLength,
                            char* target, int32_t targetLength, const char* defaultChar, BOOL* usedDefaultChar) {
    if (source == nullptr || sourceLength == 0 || sourceLength < -1 || targetLength < 0 ||
        (targetLength > 0 && target == nullptr) ||
        (targetLength > 0 && static_cast<const void*>(source) == static_cast<const void*>(target))) {
        return fail(err::kInvalidParameter);
    }
    const Codec codec = codecFor(codePage);
    if (!codec.valid()) return fail(err::kInvalidParameter);
    if (codec.mapsEverything()) {
        if (defaultChar != nullptr || usedDefaultChar != nullptr) return fail(err::kInvalidParameter);
        if ((flags & ~kWcErrInvalidChars) != 0) return fail(err::kInvalidFlags);
    } else if ((flags & ~kWcNoBestFitChars) != 0) {
        return fail(err::kInvalidFlags);
    }

    const size_t length = sourceLength == -1 ? wideLength(source) + 1 : static_cast<size_t>(sourceLength);
    BoundedOutput<char> out(targetLength > 0 ? target : nullptr, static_cast<size_t>(targetLength));
    if (codec.mapsEverything()) {
        const bool strict = (flags & kWcErrInvalidChars) != 0;
        if (!(codec.utf8 ? encodeUtf8(source, length, strict, out) : encodeGb18030(source, length, strict, out))) {
            return fail(err::kNoUnicodeTranslation);
        }
    } else {
        DefaultChar fallback{{codec.table->defaultChar, 0}, 1};
        if (defaultChar != nullptr) {
            fallback.bytes[0] = defaultChar[0];
            if (codec.table->lead[static_cast<uint8_t>(defaultChar[0])] && defaultChar[1] != '\0') {
                fallback.bytes[1] = defaultChar[1];
                fallback.length = 2;
            }
        }
        bool used = false;
        encodeTable(*codec.table, source, length, fallback, &used, out);
        if (usedDefaultChar != nullptr) *usedDefaultChar = used ? kTrue : kFalse;
    }
    if (out.overflowed() || out.count() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return fail(err::kInsufficientBuffer);
    }
    return static_cast<int32_t>(out.count());
}

BOOL charToOemA(const char* source, char* target) {
    if (source == nullptr) return translate(kCpAcp, kCpOemCp, source, target, 0, true);
    return translate(kCpAcp, kCpOemCp, source, target, std::strlen(source), true);
}

BOOL charToOemBuffA(const char* source, char* target, uint32_t length) {
    return translate(kCpAcp, kCpOemCp, source, target, length, false);
}

BOOL oemToCharA(const char* source, char* target) {
    if (source == nullptr) return translate(kCpOemCp, kCpAcp, source, target, 0, true);
    return translate(kCpOemCp, kCpAcp, source, target, std::strlen(source), true);
}

BOOL oemToCharBuffA(const char* source, char* target, uint32_t length) {
    return translate(kCpOemCp, kCpAcp, source, target, length, false);
}

uint32_t getACP() {
    const uint32_t forTest = gAnsiForTest.load(std::memory_order_relaxed);
    return forTest != 0 ? forTest : processCodePages().ansi;
}

uint32_t getOEMCP() {
    const uint32_t forTest = gOemForTest.load(std::memory_order_relaxed);
    return forTest != 0 ? forTest : processCodePages().oem;
}

bool isValidCodePage(uint32_t codePage) {
    if (codePage == kCpAcp || codePage == kCpOemCp || codePage == kCpThreadAcp) return true;
    return codecFor(codePage).valid();
}

void setProcessCodePagesForTest(uint32_t ansiCodePage, uint32_t oemCodePage) {
    gAnsiForTest.store(ansiCodePage, std::memory_order_relaxed);
    gOemForTest.store(oemCodePage, std::memory_order_relaxed);
}

}  // namespace hlx::os
