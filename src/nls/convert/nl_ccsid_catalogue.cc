/*
 * Answers questions about CCSIDs from constant tables: their kind and form, valid double-byte
 * ranges, matching code pages, and how much room a conversion may need. Counts and table sizes are
 * computed from the range lists at compile time, and the same lists are later walked to write out
 * byte pairs or number the bytes. Lookups search a sorted catalogue and fall back to a default
 * single-byte record, so callers get a usable descriptor for any CCSID. Replacement CCSIDs and the
 * bidirectional switch come from the client platform; the process-wide switch is remembered after
 * its first use.
 */
#include "nls/convert/nl_ccsid_catalogue.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "platform/client_code_pages.h"

namespace {

// Range lists: a count byte, then (lowest, highest) pairs.
constexpr uint8_t kR4072[] = {1, 0x40, 0x72};
constexpr uint8_t kR40FE[] = {1, 0x40, 0xFE};
// The name spells out the bounds: 0x81 to 0x9F (31 bytes) and 0xE0 to 0xFC (29 bytes), 60 in all.
// The leading count must match the number of pairs, because every walk over a list relies on it.
constexpr uint8_t kR819FE0FC[] = {2, 0x81, 0x9F, 0xE0, 0xFC};
constexpr uint8_t kR407E80FC[] = {2, 0x40, 0x7E, 0x80, 0xFC};
constexpr uint8_t kR404B506C84DA[] = {3, 0x40, 0x4B, 0x50, 0x6C, 0x84, 0xDA};
constexpr uint8_t kR4091C2E2[] = {2, 0x40, 0x91, 0xC2, 0xE2};
constexpr uint8_t kR406C767F[] = {2, 0x40, 0x6C, 0x76, 0x7F};
constexpr uint8_t kR81FE[] = {1, 0x81, 0xFE};
constexpr uint8_t kR407E80FE[] = {2, 0x40, 0x7E, 0x80, 0xFE};
constexpr uint8_t kR81FC[] = {1, 0x81, 0xFC};
constexpr uint8_t kR407EA1FE[] = {2, 0x40, 0x7E, 0xA1, 0xFE};
constexpr uint8_t kR8CFE[] = {1, 0x8C, 0xFE};
constexpr uint8_t kRA1FE[] = {1, 0xA1, 0xFE};
constexpr uint8_t kR407E81FE[] = {2, 0x40, 0x7E, 0x81, 0xFE};
constexpr uint8_t kR8FFE[] = {1, 0x8F, 0xFE};
// High bytes of 16-bit units. The step from 0xD7 to 0xE0 leaves out 0xD8 to 0xDF, the surrogates.
constexpr uint8_t kRUnicodeHigh[] = {9, 0x00, 0x06, 0x09, 0x11, 0x1E, 0x1F, 0x20, 0x27, 0x30, 0x33, 0x4E, 0x9F, 0xAC, 0xD7, 0xE0, 0xF8, 0xF9, 0xFF};
constexpr uint8_t kR00FF[] = {1, 0x00, 0xFF};
constexpr uint8_t kR415A617A81FE[] = {3, 0x41, 0x5A, 0x61, 0x7A, 0x81, 0xFE};
constexpr uint8_t kR404E506C84DD[] = {3, 0x40, 0x4E, 0x50, 0x6C, 0x84, 0xDD};
// The first two ranges touch, so the bytes number straight on from 0x68 to 0x69, as they would in
// a single range.
constexpr uint8_t kR40686989B8E9[] = {3, 0x40, 0x68, 0x69, 0x89, 0xB8, 0xE9};
constexpr uint8_t kR4068697FB8E9[] = {3, 0x40, 0x68, 0x69, 0x7F, 0xB8, 0xE9};
constexpr uint8_t kRUcs2High61952[] = {6, 0x00, 0x04, 0x20, 0x27, 0x30, 0x44, 0x4E, 0x9F, 0xE0, 0xFA, 0xFE, 0xFF};

// Both bounds are included, hence the + 1 per pair. Ranges must not overlap, or shared bytes would
// be counted twice and the table size would come out too large.
constexpr uint32_t rangeBytes(const uint8_t* list) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < list[0]; ++i) count += static_cast<uint32_t>(list[2 + 2 * i] - list[1 + 2 * i]) + 1;
    return count;
}

// A record with its counts and table size taken from its range lists.
constexpr NlCcsidDesc record(uint32_t ccsid, uint32_t kind, uint32_t form, const uint8_t* lead,
                             const uint8_t* trail, uint16_t pad, uint16_t substitute, uint32_t sbcsPart,
                             uint32_t dbcsPart) {
    // The size is two bytes for each lead and trail combination. CCSID 301 has 60 lead and 188
    // trail bytes, so 2 * 60 * 188 = 22560. Deriving it here keeps it equal to what expand writes
    // from the same lists.
    const uint32_t leadCount = rangeBytes(lead);
    const uint32_t trailCount = rangeBytes(trail);
    return NlCcsidDesc{ccsid,      kind,       form,
                       2 * leadCount * trailCount,
                       lead,       trail,      pad,
                       substitute, substitute, static_cast<uint16_t>(leadCount),
                       trailCount, sbcsPart,   dbcsPart};
}

// New records go in at their place by CCSID. For 1202 and 1208 the pad and substitute are those of
// 1200 with their two bytes exchanged: 0x3000 becomes 0x0030 and 0xFFFD becomes 0xFDFF.
constexpr NlCcsidDesc kCatalogue[] = {
    record(300, 1, 1, kR4072, kR40FE, 0x4040, 0xFEFE, 290, 300),
    record(301, 1, 0, kR819FE0FC, kR407E80FC, 0x8140, 0xFCFC, 1041, 301),
    record(834, 1, 1, kR404B506C84DA, kR40FE, 0x4040, 0xFEFE, 833, 834),
    record(835, 1, 1, kR4091C2E2, kR40FE, 0x4040, 0xFEFE, 28709, 835),
    record(837, 1, 1, kR406C767F, kR40FE, 0x4040, 0xFEFE, 836, 837),
    record(926, 1, 0, kR81FE, kR407E80FE, 0x8140, 0xFEFE, 1040, 926),
    record(927, 1, 0, kR81FC, kR407E80FC, 0x8140, 0xFEFE, 1043, 927),
    record(928, 1, 0, kR81FE, kR407EA1FE, 0x8140, 0xFEFE, 1042, 928),
    record(930, 1, 1, kR4072, kR40FE, 0x4040, 0xFEFE, 290, 300),
    record(931, 1, 1, kR4072, kR40FE, 0x4040, 0xFEFE, 37, 300),
    record(932, 1, 0, kR819FE0FC, kR407E80FC, 0x8140, 0xFCFC, 897, 301),
    record(933, 1, 1, kR404B506C84DA, kR40FE, 0x4040, 0xFEFE, 833, 834),
    record(934, 1, 0, kR81FE, kR407E80FE, 0x8140, 0xFEFE, 891, 926),
    record(935, 1, 1, kR40FE, kR40FE, 0x4040, 0xFEFE, 836, 837),
    record(936, 1, 0, kR8CFE, kRA1FE, 0xA1A1, 0xFEFE, 1115, 1380),
    record(937, 1, 1, kR4091C2E2, kR40FE, 0x4040, 0xFEFE, 28709, 835),
    record(938, 1, 0, kR81FC, kR407E80FC, 0x8140, 0xFEFE, 904, 927),
    record(939, 1, 1, kR4072, kR40FE, 0x4040, 0xFEFE, 1027, 300),
    record(942, 1, 0, kR819FE0FC, kR407E80FC, 0x8140, 0xFCFC, 1041, 301),
    record(943, 1, 0, kR819FE0FC, kR407E80FC, 0x8140, 0xFCFC, 897, 941),
    record(944, 1, 0, kR81FE, kRA1FE, 0x8140, 0xFEFE, 1040, 926),
    record(946, 1, 0, kR81FE, kR407EA1FE, 0x8140, 0xFEFE, 1114, 1385),
    record(947, 1, 0, kR81FE, kR407E81FE, 0xA1A1, 0x8CFE, 1114, 947),
    record(948, 1, 0, kR81FC, kR407E80FC, 0x8140, 0xFEFE, 1043, 927),
    record(949, 1, 0, kR8FFE, kRA1FE, 0xA1A1, 0xAFFE, 1088, 951),
    record(950, 1, 0, kR81FE, kR407E81FE, 0xA1A1, 0x8CFE, 1114, 947),
    record(951, 1, 0, kR8FFE, kRA1FE, 0xA1A1, 0xAFFE, 1088, 951),
    record(1200, 3, 2, kRUnicodeHigh, kR00FF, 0x3000, 0xFFFD, 1200, 1200),
    record(1202, 3, 2, kRUnicodeHigh, kR00FF, 0x0030, 0xFDFF, 1202, 1202),
    record(1208, 3, 3, kRUnicodeHigh, kR00FF, 0x0030, 0xFDFF, 1208, 1208),
    record(1362, 1, 0, kR81FE, kR415A617A81FE, 0xA1A1, 0xAFFE, 1126, 1362),
    record(1363, 1, 0, kR81FE, kR415A617A81FE, 0xA1A1, 0xAFFE, 1126, 1362),
    record(1364, 1, 1, kR404E506C84DD, kR40FE, 0x4040, 0xFEFE, 13121, 4930),
    record(1371, 1, 1, kR4091C2E2, kR40FE, 0x4040, 0xFEFE, 28709, 835),
    record(1380, 1, 0, kR8CFE, kRA1FE, 0xA1A1, 0xFEFE, 1115, 1380),
    record(1381, 1, 0, kR8CFE, kRA1FE, 0xA1A1, 0xFEFE, 1115, 1380),
    record(1386, 1, 0, kR81FE, kR407E80FE, 0xA1A1, 0xFEFE, 1114, 1385),
    record(1388, 1, 1, kR40FE, kR40FE, 0x4040, 0xFEFE, 836, 4933),
    record(1392, 1, 0, kR81FE, kR407E80FE, 0xA1A1, 0xFEFE, 1114, 1385),
    record(1399, 1, 1, kR40686989B8E9, kR40FE, 0x4040, 0xFEFE, 5123, 16684),
    record(4396, 1, 1, kR4072, kR40FE, 0x4040, 0xFEFE, 1027, 4396),
    record(4930, 1, 1, kR404E506C84DD, kR40FE, 0x4040, 0xFEFE, 13121, 4930),
    record(4933, 1, 1, kR40FE, kR40FE, 0x4040, 0xFEFE, 836, 4933),
    record(5026, 1, 1, kR40FE, kR40FE, 0x4040, 0xFEFE, 290, 4396),
    record(5035, 1, 1, kR40FE, kR40FE, 0x4040, 0xFEFE, 1027, 4396),
    record(13488, 3, 2, kRUnicodeHigh, kR00FF, 0x3000, 0xFFFD, 13488, 13488),
    record(16684, 1, 1, kR4068697FB8E9, kR40FE, 0x4040, 0xFEFE, 5123, 16684),
    record(54936, 1, 0, kR81FE, kR407E80FE, 0xA1A1, 0xFEFE, 1252, 1385),
    record(61952, 3, 2, kRUcs2High61952, kR00FF, 0x3000, 0xFFFD, 61952, 61952),
};

// Stands in for any CCSID outside the catalogue. Its own ccsid is 0, which lets a caller tell that
// nothing was found, and its range lists are null, so code that walks them must allow for that.
constexpr NlCcsidDesc kDefaultRecord{0, kNlKindSingle, kNlFormPc, 256, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0};

constexpr bool ascending() {
    for (size_t i = 1; i < std::size(kCatalogue); ++i) {
        // Equal neighbours fail too, so a duplicate CCSID stops the build.
        if (kCatalogue[i - 1].ccsid >= kCatalogue[i].ccsid) return false;
    }
    return true;
}
static_assert(ascending(), "the catalogue is searched by halving");
static_assert(kCatalogue[0].tableSize == 19482, "300: 51 lead bytes, 191 trail bytes");

// The Unicode CCSIDs 13488 and 61952 are not listed, although the host transform accepts them, so
// nlIsBidiCcsid is false for both.
constexpr uint32_t kBidiCcsids[] = {
    420,   424,   425,   856,   862,   864,   916,   1046,  1089,  1255,  1256,  8612,  12708, 62208, 62209, 62210,
    62211, 62213, 62215, 62218, 62220, 62221, 62222, 62223, 62224, 62225, 62226, 62227, 62228, 62229, 62230, 62231,
    62232, 62233, 62234, 62235, 62236, 62238, 62239, 62240, 62241, 62242, 62243, 62244, 62245, 62251,
};
static_assert(std::size(kBidiCcsids) == 46);

// Calls fn(byte) for every byte of a range list, in its order.
template <class Fn>
void forEachByte(const uint8_t* list, Fn fn) {
    // The default record has no lists; for it the walk simply visits nothing.
    if (list == nullptr) return;
    for (uint32_t i = 0; i < list[0]; ++i) {
        // The counter is wider than a byte on purpose: a range ending at 0xFF, as in kR00FF, would
        // never finish if b wrapped from 255 to 0.
        for (uint32_t b = list[1 + 2 * i]; b <= list[2 + 2 * i]; ++b) fn(static_cast<uint8_t>(b));
    }
}

// The "Bidi Transform" answer of the process: 0 not taken yet, 1 off, 2 on.
std::atomic<uint32_t> gBidiSwitch{0};

uint32_t saturatingTimes(uint32_t value, uint32_t factor) {
    const uint64_t product = static_cast<uint64_t>(value) * factor;
    return product > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                          : static_cast<uint32_t>(product);
}

}  // namespace

const NlCcsidDesc* nlCcsidDescriptor(uint32_t ccsid) {
    const NlCcsidDesc* end = std::end(kCatalogue);
    // Finds the first record not below the CCSID, which may be a larger one: 302 lands on 834. The
    // equality test below then turns that into the default record. The result is never null and
    // points to constant data that nobody frees.
    const NlCcsidDesc* found = std::lower_bound(std::begin(kCatalogue), end, ccsid,
                                                [](const NlCcsidDesc& d, uint32_t c) { return d.ccsid < c; });
    return found != end && found->ccsid == ccsid ? found : &kDefaultRecord;
}

const NlCcsidDesc* nlCcsidCatalogue(size_t* count) {
    if (count != nullptr) *count = std::size(kCatalogue);
    return kCatalogue;
}

bool NlDbcsRanges::expand(const NlCcsidDesc* descriptor, uint8_t* buffer, uint32_t bufferSize, uint32_t offset) {
    if (descriptor == nullptr || buffer == nullptr || offset > bufferSize) return false;
    // The space after the offset must match the table exactly; a larger buffer is refused as well
    // as a smaller one. For CCSID 300 with offset 4, bufferSize has to be 19486.
    if (bufferSize - offset != descriptor->tableSize) return false;
    uint8_t* out = buffer + offset;
    uint8_t* const end = buffer + bufferSize;
    // The lead byte changes slowest: CCSID 300 starts 40 40, 40 41 and so on to 40 FE, then 41 40.
    // A return inside the inner lambda skips only that pair; the walk itself carries on.
    forEachByte(descriptor->leadRanges, [&](uint8_t lead) {
        forEachByte(descriptor->trailRanges, [&](uint8_t trail) {
            if (end - out < 2) return;  // a record whose counts disagree with its lists writes no further
            *out++ = lead;
            *out++ = trail;
        });
    });
    return true;
}

bool NlDbcsRanges::indexMap(const NlCcsidDesc* descriptor, uint8_t* map, uint32_t which) {
    if (descriptor == nullptr || map == nullptr) return false;
    // The map must hold 256 bytes. 0xFF marks a byte outside the list; the others are numbered
    // from 0 in list order. For the lead bytes of 932, 0x81 gives 0, 0x9F gives 30, 0xE0 gives 31
    // and 0xFC gives 59. Only a list of all 256 bytes reaches number 255, and it has no byte to
    // mark as missing.
    std::memset(map, 0xFF, 256);
    uint32_t number = 0;
    forEachByte(which == 1 ? descriptor->leadRanges : descriptor->trailRanges,
                [&](uint8_t b) { map[b] = static_cast<uint8_t>(number++); });
    return true;
}

// Expects a code page, not a CCSID, because some numbers exist as both: 949 is also a catalogue
// CCSID, yet here it becomes 1363.
uint32_t nlCodePageToCcsid(uint32_t codePage) {
    switch (codePage) {
        case 949: return 1363;
        case 932: return 943;
        case 936: return 1386;
        case 65001: return 1208;
        default: return codePage;
    }
}

// Undoes the four mappings above but is not a full inverse: CCSID 949 passes through as 949, and
// mapping that back gives 1363.
uint32_t nlCcsidToCodePage(uint32_t ccsid) {
    switch (ccsid) {
        case 1363: return 949;
        case 943: return 932;
        case 1386: return 936;
        case 1208: return 65001;
        default: return ccsid;
    }
}

bool nlIsBidiCcsid(uint32_t ccsid) {
    return std::find(std::begin(kBidiCcsids), std::end(kBidiCcsids), ccsid) != std::end(kBidiCcsids);
}

bool nlBidiTransformOn(uint32_t ccsid) {
    uint8_t flag = 0;
    // An override for this one CCSID wins over the process-wide switch and is asked for on every
    // call, never remembered.
    if (hlx::platform::clientBidiOverride(ccsid, &flag)) return flag != 0;
    uint32_t state = gBidiSwitch.load(std::memory_order_acquire);
    if (state == 0) {
        const uint32_t value = hlx::platform::clientBidiTransform();
        uint32_t expected = 0;
        const uint32_t taken = value != 0 ? 2 : 1;
        // Two first callers agree: the first answer stored is the process's.
        state = gBidiSwitch.compare_exchange_strong(expected, taken, std::memory_order_acq_rel) ? taken : expected;
    }
    return state == 2;
}

uint32_t nlCcsidOverride(uint32_t ccsid) {
    // A replacement of 0 means there is none, so the CCSID is kept.
    const uint32_t replacement = hlx::platform::clientCcsidReplacement(ccsid);
    return replacement != 0 ? replacement : ccsid;
}

uint32_t nlEstimateTargetLength(uint32_t sourceCcsid, uint32_t targetCcsid, uint32_t sourceLength) {
    // An unlisted CCSID yields the default record and is therefore estimated as single-byte.
    const NlCcsidDesc* source = nlCcsidDescriptor(sourceCcsid);
    const NlCcsidDesc* target = nlCcsidDescriptor(targetCcsid);
    // Columns: host double-byte, UCS-2, UTF-8, any other target. Factors for each source row.
    enum Column { kToHost, kToUcs2, kToUtf8, kToOther };
    Column column = kToOther;
    if (target->kind == kNlKindDouble && target->form == kNlFormHost) column = kToHost;
    if (target->kind == kNlKindUnicode && target->form == kNlFormUcs2) column = kToUcs2;
    if (target->kind == kNlKindUnicode && target->form == kNlFormUtf8) column = kToUtf8;
    // Each single byte may become one 16-bit unit or up to three UTF-8 bytes, so 100 bytes give
    // 200 or 300.
    static constexpr uint32_t kSingleOrHost[] = {1, 2, 3, 1};
    static constexpr uint32_t kPcDouble[] = {2, 2, 3, 1};
    // A 16-bit unit needs at most three UTF-8 bytes, one and a half per source byte, and whole
    // factors round that up to 2: 10 bytes give 20, where 15 would do.
    static constexpr uint32_t kFromUcs2[] = {2, 1, 2, 1};
    static constexpr uint32_t kFromUtf8[] = {2, 2, 1, 1};
    const uint32_t* factors = nullptr;
    if (source->kind == kNlKindSingle || (source->kind == kNlKindDouble && source->form == kNlFormHost)) {
        factors = kSingleOrHost;
    } else if (source->kind == kNlKindDouble && source->form == kNlFormPc) {
        factors = kPcDouble;
    } else if (source->kind == kNlKindUnicode && source->form == kNlFormUcs2) {
        factors = kFromUcs2;
    } else if (source->kind == kNlKindUnicode && source->form == kNlFormUtf8) {
        factors = kFromUtf8;
    }
    // The product stops at the largest 32-bit value; wrapping round would report a small length
    // for a huge source. A kind and form without a row returns the source length.
    return factors != nullptr ? saturatingTimes(sourceLength, factors[column]) : sourceLength;
}

// Puts the switch back to not taken, so the next nlBidiTransformOn call without an override asks
// the platform again.
void nlResetBidiSwitchForTest() { gBidiSwitch.store(0); }
