#include "os/code_page_tables.h"

#include <atomic>

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

#include "os/leak_check.h"

namespace hlx::os::cp {

namespace {

struct ByteRange {
    uint8_t low;
    uint8_t high;
};

struct PageSpec {
    uint32_t codePage;
    const char* iconvName;
    ByteRange leads[2];  // {0, 0} where unused; single-byte pages have none
    char16_t unicodeDefault;
};

// Sorted by code page. The lead-byte ranges are those Windows reports for the page.
constexpr PageSpec kPages[] = {
    {437, "IBM437", {}, u'?'},
    {737, "CP737", {}, u'?'},
    {775, "CP775", {}, u'?'},
    {850, "IBM850", {}, u'?'},
    {852, "IBM852", {}, u'?'},
    {855, "IBM855", {}, u'?'},
    {857, "IBM857", {}, u'?'},
    {858, "IBM858", {}, u'?'},
    {860, "IBM860", {}, u'?'},
    {861, "IBM861", {}, u'?'},
    {862, "IBM862", {}, u'?'},
    {863, "IBM863", {}, u'?'},
    {864, "IBM864", {}, u'?'},
    {865, "IBM865", {}, u'?'},
    {866, "IBM866", {}, u'?'},
    {869, "IBM869", {}, u'?'},
    {874, "CP874", {}, u'?'},
    {932, "CP932", {{0x81, 0x9F}, {0xE0, 0xFC}}, u'\u30FB'},
    {936, "CP936", {{0x81, 0xFE}, {0, 0}}, u'?'},
    {949, "CP949", {{0x81, 0xFE}, {0, 0}}, u'?'},
    {950, "CP950", {{0x81, 0xFE}, {0, 0}}, u'?'},
    {1250, "CP1250", {}, u'?'},
    {1251, "CP1251", {}, u'?'},
    {1252, "CP1252", {}, u'?'},
    {1253, "CP1253", {}, u'?'},
    {1254, "CP1254", {}, u'?'},
    {1255, "CP1255", {}, u'?'},
    {1256, "CP1256", {}, u'?'},
    {1257, "CP1257", {}, u'?'},
    {1258, "CP1258", {}, u'?'},
    {20866, "KOI8-R", {}, u'?'},
    {21866, "KOI8-U", {}, u'?'},
    {28591, "ISO-8859-1", {}, u'?'},
    {28592, "ISO-8859-2", {}, u'?'},
    {28593, "ISO-8859-3", {}, u'?'},
    {28594, "ISO-8859-4", {}, u'?'},
    {28595, "ISO-8859-5", {}, u'?'},
    {28596, "ISO-8859-6", {}, u'?'},
    {28597, "ISO-8859-7", {}, u'?'},
    {28598, "ISO-8859-8", {}, u'?'},
    {28599, "ISO-8859-9", {}, u'?'},
    {28603, "ISO-8859-13", {}, u'?'},
    {28605, "ISO-8859-15", {}, u'?'},
};
constexpr size_t kPageCount = std::size(kPages);

// Single bytes that Windows maps and glibc does not.
struct ByteOverride {
    uint32_t codePage;
    uint8_t byte;
    char16_t character;
};
constexpr ByteOverride kOverrides[] = {
    {932, 0x80, u'\u0080'}, {932, 0xA0, u'\uF8F0'}, {932, 0xFD, u'\uF8F1'},
    {932, 0xFE, u'\uF8F2'}, {932, 0xFF, u'\uF8F3'},
};

// The Windows ANSI pages 1250 to 1258 map each byte 0x80 to 0x9F that their character set leaves
// unassigned to the C1 control of the same value, in both directions.
bool mapsUnassignedC1(uint32_t codePage) { return codePage >= 1250 && codePage <= 1258; }

// Runs one whole conversion from a fresh state, the final flush included (glibc's 1255 and 1258
// hold a base letter back until they know whether a combining mark follows). False when iconv
// refuses any of the input.
bool convertAll(iconv_t cd, const char* in, size_t inLength, char* out, size_t outCapacity, size_t* produced) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in);
    char* outPtr = out;
    size_t inLeft = inLength;
    size_t outLeft = outCapacity;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return false;
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
    *produced = outCapacity - outLeft;
    return true;
}

// The one BMP character that the bytes decode to, or kNoChar.
char16_t decodeBytes(iconv_t toUtf16, const uint8_t* bytes, size_t length) {
    char out[16];
    size_t produced = 0;
    if (!convertAll(toUtf16, reinterpret_cast<const char*>(bytes), length, out, sizeof out, &produced)) return kNoChar;
    if (produced != 2) return kNoChar;
    char16_t unit = static_cast<char16_t>(static_cast<uint8_t>(out[0]) | (static_cast<uint8_t>(out[1]) << 8));
    if (unit >= 0xD800 && unit <= 0xDFFF) return kNoChar;
    return unit;
}

// The bytes glibc prefers for a character (kNoBytes when none or more than two).
uint16_t encodeCharacter(iconv_t fromUtf16, char16_t character) {
    const char in[2] = {static_cast<char>(character & 0xFF), static_cast<char>(character >> 8)};
    char out[16];
    size_t produced = 0;
    if (!convertAll(fromUtf16, in, 2, out, sizeof out, &produced)) return kNoBytes;
    if (produced == 1) return static_cast<uint8_t>(out[0]);
    if (produced == 2) return static_cast<uint16_t>((static_cast<uint8_t>(out[0]) << 8) | static_cast<uint8_t>(out[1]));
    return kNoBytes;
}

// Records the bytes of one character in the wide-to-multi-byte direction. Where several byte
// sequences decode to the same character, the one glibc encodes it to wins (for 932 that gives the
// IBM extension rows over the NEC-selected copies, as Windows does); failing that, the first.
void addEncoding(PageTable& table, iconv_t fromUtf16, char16_t character, uint16_t bytes) {
    uint16_t& slot = table.encode[character];
    if (slot == kNoBytes) {
        slot = bytes;
        return;
    }
    if (encodeCharacter(fromUtf16, character) == bytes) slot = bytes;
}

std::unique_ptr<PageTable> buildTable(const PageSpec& spec) {
    IconvHandle toUtf16("UTF-16LE", spec.iconvName);
    IconvHandle fromUtf16(spec.iconvName, "UTF-16LE");
    if (!toUtf16.ok() || !fromUtf16.ok()) return nullptr;

    auto table = std::make_unique<PageTable>();
    table->codePage = spec.codePage;
    table->unicodeDefault = spec.unicodeDefault;
    table->single.fill(kNoChar);
    for (const ByteRange& range : spec.leads) {
        if (range.low == 0) continue;
        for (unsigned b = range.low; b <= range.high; ++b) table->lead[b] = true;
    }
    for (unsigned b = 0; b < 256; ++b) {
        if (table->lead[b]) {
            table->leadSlot[b] = static_cast<uint8_t>(table->doubles.size());
            table->doubles.emplace_back();
            table->doubles.back().fill(kNoChar);
            for (unsigned trail = 0x40; trail < 256; ++trail) {
                const uint8_t pair[2] = {static_cast<uint8_t>(b), static_cast<uint8_t>(trail)};
                table->doubles.back()[trail] = decodeBytes(toUtf16.get(), pair, 2);
            }
        } else {
            const uint8_t byte = static_cast<uint8_t>(b);
            table->single[b] = decodeBytes(toUtf16.get(), &byte, 1);
            if (table->single[b] == kNoChar && b >= 0x80 && b <= 0x9F && mapsUnassignedC1(spec.codePage)) {
                table->single[b] = static_cast<char16_t>(b);
            }
        }
    }
    for (const ByteOverride& o : kOverrides) {
        if (o.codePage == spec.codePage) table->single[o.byte] = o.character;
    }

    table->encode.assign(0x10000, kNoBytes);
    for (unsigned b = 0; b < 256; ++b) {
        if (!table->lead[b] && table->single[b] != kNoChar) {
            addEncoding(*table, fromUtf16.get(), table->single[b], static_cast<uint16_t>(b));
        }
    }
    for (unsigned b = 0; b < 256; ++b) {
        if (!table->lead[b]) continue;
        for (unsigned trail = 0x40; trail < 256; ++trail) {
            char16_t c = table->decodePair(static_cast<uint8_t>(b), static_cast<uint8_t>(trail));
            if (c != kNoChar) addEncoding(*table, fromUtf16.get(), c, static_cast<uint16_t>((b << 8) | trail));
        }
    }
    table->asciiSame = true;
    for (unsigned b = 0; b < 0x80; ++b) {
        if (table->lead[b] || table->single[b] != b || table->encode[b] != b) table->asciiSame = false;
    }
    return table;
}

const PageSpec* findSpec(uint32_t codePage) {
    const PageSpec* it = std::lower_bound(std::begin(kPages), std::end(kPages), codePage,
                                          [](const PageSpec& s, uint32_t cp) { return s.codePage < cp; });
    return it != std::end(kPages) && it->codePage == codePage ? it : nullptr;
}

// Constant-initialised, never destroyed: conversions may still run in other objects' destructors
// at unload.
struct Slot {
    std::once_flag once;
    const PageTable* table = nullptr;
};
Slot gSlots[kPageCount];

}  // namespace

bool isTablePage(uint32_t codePage) { return findSpec(codePage) != nullptr; }

const PageTable* findPageTable(uint32_t codePage) {
    // Most calls convert in the page of the call before (tables live as long as the process).
    static std::atomic<const PageTable*> last{nullptr};
    const PageTable* recent = last.load(std::memory_order_acquire);
    if (recent != nullptr && recent->codePage == codePage) return recent;
    const PageSpec* spec = findSpec(codePage);
    if (spec == nullptr) return nullptr;
    Slot& slot = gSlots[spec - kPages];
    std::call_once(slot.once, [&] { slot.table = keepForever(buildTable(*spec).release()); });
    if (slot.table != nullptr) last.store(slot.table, std::memory_order_release);
    return slot.table;
}

}  // namespace hlx::os::cp
