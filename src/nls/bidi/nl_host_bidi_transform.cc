/*
 * Converts a text from one bidirectional CCSID to another, changing its layout as well as its
 * encoding. A table gives each CCSID a character-table class and a string type, and the string
 * type unfolds into five layout settings. Once the arguments pass their checks, the settings of
 * both sides go to a layout object that does the transform. When either side is 16-bit the text is
 * widened to char16_t, transformed, and narrowed again for a single-byte target; otherwise the
 * object works on the bytes directly.
 */
#include "nls/bidi/nl_host_bidi_transform.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "nls/bidi/bidi_chars.h"
#include "nls/bidi/bidi_code_sets.h"
#include "nls/bidi/bidi_engine.h"
#include "nls/bidi/layout_object.h"

namespace {

using namespace hlx::bidi;
using namespace hlx::bidi::layout;

struct BidiCcsid {
    const char* name;
    uint16_t ccsid;
    // Picks the character tables and the substitution byte. CCSIDs that differ only in layout
    // share a class: 420, 8612 and 62224 are all class 0, with string types 4, 5 and 6.
    uint8_t cls;
    uint32_t stringType;
};

constexpr std::array<BidiCcsid, 49> kBidiCcsids = {{
    {"Arabic", 420, 0, 4},      {"Hebrew", 424, 6, 4},      {"Arabic", 425, 1, 5},
    {"Hebrew", 856, 8, 5},      {"Hebrew", 862, 7, 4},      {"Arabic", 864, 2, 5},
    {"Hebrew", 916, 9, 5},      {"Arabic", 1046, 3, 5},     {"Arabic", 1089, 4, 5},
    {"Hebrew", 1255, 10, 5},    {"Arabic", 1256, 5, 5},     {"Arabic", 8612, 0, 5},
    {"Arabic", 12708, 0, 8},    {"Unicode", 13488, 11, 10}, {"Unicode", 61952, 11, 10},
    {"Hebrew", 62208, 8, 4},    {"Hebrew", 62209, 7, 10},   {"Hebrew", 62210, 9, 4},
    {"Hebrew", 62211, 6, 5},    {"Hebrew", 62213, 7, 5},    {"Hebrew", 62215, 10, 4},
    {"Arabic", 62218, 2, 4},    {"Hebrew", 62220, 8, 6},    {"Hebrew", 62221, 7, 6},
    {"Hebrew", 62222, 9, 6},    {"Hebrew", 62223, 10, 6},   {"Arabic", 62224, 0, 6},
    {"Arabic", 62225, 2, 6},    {"Arabic", 62226, 3, 6},    {"Arabic", 62227, 4, 6},
    {"Arabic", 62228, 5, 6},    {"Hebrew", 62229, 6, 8},    {"Hebrew", 62230, 8, 8},
    {"Hebrew", 62231, 7, 8},    {"Hebrew", 62232, 9, 8},    {"Arabic", 62233, 0, 8},
    {"Arabic", 62234, 0, 9},    {"Hebrew", 62235, 6, 6},    {"Hebrew", 62236, 8, 10},
    {"Hebrew", 62238, 9, 10},   {"Hebrew", 62239, 10, 10},  {"Hebrew", 62240, 6, 11},
    {"Hebrew", 62241, 8, 11},   {"Hebrew", 62242, 7, 11},   {"Hebrew", 62243, 9, 11},
    {"Hebrew", 62244, 10, 11},  {"Hebrew", 62245, 6, 10},   {"Arabic", 62248, 3, 4},
    {"Arabic", 62251, 1, 6},
}};

// Type of text, numerals, orientation, shaping, swapping.
struct StringType {
    uint32_t typeOfText, numerals, orientation, shaping, swapping;
};

// Neighbouring types differ in one setting: 5 and 6 in orientation, 8 and 9 in swapping, 10 and 11
// in numerals. The flag matters only for type 4, so the caller can pass the same one for both
// sides.
StringType stringTypeOf(uint32_t type, bool secondSet) {
    switch (type) {
        case 4: return {kVisual, secondSet ? kNumNational : kNumNominal, kLtr, kShaped, kSwapNo};
        case 5: return {kImplicit, kNumNominal, kLtr, kShapeNominal, kSwapYes};
        case 6: return {kImplicit, kNumNominal, kRtl, kShapeNominal, kSwapYes};
        case 7: return {kVisual, kNumNominal, kContextual, kShapeNominal, kSwapNo};
        case 8: return {kVisual, kNumNominal, kRtl, kShaped, kSwapNo};
        case 9: return {kVisual, kNumNominal, kRtl, kShaped, kSwapYes};
        case 10: return {kImplicit, kNumNominal, kContextual, kShapeNominal, kSwapYes};
        case 11: return {kImplicit, kNumContextual, kContextual, kShapeNominal, kSwapYes};
        default: return {kImplicit, kNumNominal, kLtr, kShapeNominal, kSwapNo};
    }
}

const BidiCcsid* findCcsid(int32_t ccsid) {
    for (const BidiCcsid& e : kBidiCcsids)
        if (e.ccsid == ccsid) return &e;
    return nullptr;
}

// validate gives the same number for a target length of 0, but then no output length is written.
constexpr uint32_t kTransformTargetTooSmall = 1015;
constexpr uint32_t kTransformNoMemory = 1019;

bool is16Bit(const BidiCcsid& e) { return e.cls == kClassUcs2; }

// The byte for a character that the target lacks, by class: 0x3F for 420, 424 and 425, 0x7F for
// 856, 862 and 864, 0x1A for the rest, such as 1256.
uint8_t substitutionByte(int cls) {
    switch (cls) {
        case 0: case 1: case 6: return 0x3F;
        case 2: case 7: case 8: return 0x7F;
        default: return 0x1A;
    }
}

// The first failure of the arguments, or 0.
uint32_t validate(int32_t sourceCcsid, const uint32_t* sourceStringType, const uint8_t* source,
                  uint32_t sourceLength, int32_t targetCcsid, const uint32_t* targetStringType,
                  uint32_t targetLength, const uint8_t* target, const uint32_t* outputLength,
                  const uint32_t* reservedCount) {
    // The order decides which code is seen when several arguments are bad. The table lookups come
    // last, so source CCSID 500 with a null source gives 1008, not 1012.
    if (sourceCcsid == 0) return 1000;
    if (sourceCcsid >= 65281 && sourceCcsid <= 65535) return 1004;
    if (sourceCcsid < 0 || sourceCcsid > 65535) return 1001;
    if (targetCcsid == 0) return 1002;
    if (targetCcsid >= 65281 && targetCcsid <= 65535) return 1003;
    if (targetCcsid < 0 || targetCcsid > 65535) return 1005;
    if (!sourceStringType) return 1006;
    if (!targetStringType) return 1007;
    if (!source) return 1008;
    if (!target) return 1009;
    if (sourceLength < 1) return 1014;
    if (targetLength < 1) return 1015;
    if (!outputLength) return 1010;
    if (!reservedCount) return 1011;
    const BidiCcsid* s = findCcsid(sourceCcsid);
    if (!s) return 1012;
    if (s->stringType > 255) return 1013;
    const BidiCcsid* t = findCcsid(targetCcsid);
    if (!t) return 1016;
    if (t->stringType > 255) return 1017;
    return 0;
}

// Turns Arabic presentation forms back into base letters and Arabic-Indic digits into ASCII ones,
// so U+0665 becomes '5'. The lam-alef ligatures from 0xFEF5 on pass through unchanged; each stands
// for two letters, and only one unit is returned.
char16_t hostDeshape(char16_t c) {
    if (c == 0xFE7C || c == 0xFE7D || (c >= 0xFE80 && c <= 0xFEF4)) return deshapeOf(c);
    if (c >= 0x0660 && c <= 0x0669) return static_cast<char16_t>(u'0' + (c - 0x0660));
    return c;
}

}  // namespace

void nlHostBidiTransform(int32_t sourceCcsid, uint32_t* sourceStringType, const uint8_t* source,
                         uint32_t sourceLength, int32_t targetCcsid, uint32_t* targetStringType,
                         uint32_t targetLength, uint8_t* target, uint32_t* outputLength,
                         uint32_t* reservedCount, uint32_t* result) {
    uint32_t rc = validate(sourceCcsid, sourceStringType, source, sourceLength, targetCcsid,
                           targetStringType, targetLength, target, outputLength, reservedCount);
    if (rc != 0) {
        if (result) *result = rc;
        return;
    }
    const BidiCcsid& src = *findCcsid(sourceCcsid);
    const BidiCcsid& tgt = *findCcsid(targetCcsid);
    *sourceStringType = src.stringType;
    *targetStringType = tgt.stringType;
    *reservedCount = 0;

    // True only for an Arabic visual source (type 4) going to an implicit target, for example 420
    // to 1256. It switches the source's numerals to national; the target cannot be type 4 here, so
    // its settings stay the same.
    bool secondSet = std::string(src.name) == "Arabic" && src.stringType == 4 &&
                     (tgt.stringType == 5 || tgt.stringType == 6 || tgt.stringType == 10 || tgt.stringType == 11);
    StringType in = stringTypeOf(src.stringType, secondSet);
    StringType out = stringTypeOf(tgt.stringType, secondSet);
    bool src16 = is16Bit(src), tgt16 = is16Bit(tgt);
    // When just one side is 16-bit, that side names both the object and the shaping charset: 420
    // to 13488 and 13488 to 420 both use "Unicode.13488" and "13488". Between two single-byte
    // CCSIDs the source names the object and the target the charset, as in "Arabic.420" with
    // "1256".
    const BidiCcsid& objectEntry = !src16 && tgt16 ? tgt : src;
    std::string objectText = std::string(objectEntry.name) + "." + std::to_string(objectEntry.ccsid);
    std::string shapeCharset = std::to_string(src16 && !tgt16 ? src.ccsid : tgt.ccsid);

    LayoutObject* object = layoutCreate(objectText.c_str());
    if (!object) {
        if (result) *result = kTransformNoMemory;
        return;
    }
    // In each pair, index 0 describes the text coming in and index 1 the text going out.
    uint32_t typeOfText[2] = {in.typeOfText, out.typeOfText};
    uint32_t numerals[2] = {in.numerals, out.numerals};
    uint32_t orientation[2] = {in.orientation, out.orientation};
    uint32_t shaping[2] = {in.shaping, out.shaping};
    uint32_t swapping[2] = {in.swapping, out.swapping};
    LayoutValue list[] = {
        {layout_mask::kTypeOfText, typeOfText}, {layout_mask::kNumerals, numerals},
        {layout_mask::kOrientation, orientation}, {layout_mask::kShaping, shaping},
        {layout_mask::kSwapping, swapping}, {layout_mask::kShapeCharset, shapeCharset.data()},
        {0, nullptr},
    };
    int32_t index = 0;
    layoutSetValues(object, list, &index);  // a refused pair leaves the later ones at their defaults

    // An odd last byte of a 16-bit text is dropped: 7 bytes make 3 units. A 16-bit target of 1
    // byte has room for 0 units, a case handled separately below.
    uint32_t sourceUnits = src16 ? sourceLength / 2 : sourceLength;
    uint32_t targetUnits = tgt16 ? targetLength / 2 : targetLength;
    const uint32_t unitBytes = tgt16 ? 2 : 1;
    // A layout transform that fails is reported, never passed on as a result: a target too small
    // gives 1015 with the length the whole text needs, and no memory 1019.
    uint32_t failure = 0;
    // Call it straight after the failed transform, while errno still holds that error. Anything
    // but E2BIG counts as no memory.
    auto failedWith = [&](int error) { failure = error == E2BIG ? kTransformTargetTooSmall : kTransformNoMemory; };
    try {
        uint32_t produced = 0;
        if (src16 || tgt16) {
            std::vector<char16_t> input(sourceUnits);
            if (src16 && sourceUnits > 0) std::memcpy(input.data(), source, sourceUnits * sizeof(char16_t));
            else
                for (uint32_t i = 0; i < sourceUnits; ++i) input[i] = byteToChar(TableSet::kHost, src.cls, source[i]);
            // At least one unit, so that data() is a usable pointer for the length query even when
            // the target has no room.
            std::vector<char16_t> work(std::max<uint32_t>(targetUnits, 1));
            uint32_t size = targetUnits;
            if (sourceUnits == 0) {
                size = 0;
            } else if (targetUnits == 0) {
                // Half a unit of room: nothing fits.
                size = 0;
                failure = kTransformTargetTooSmall;
            } else if (layoutWTransform(object, input.data(), static_cast<int32_t>(sourceUnits), work.data(),
                                        &size, nullptr, nullptr, nullptr, nullptr) != 0) {
                failedWith(errno);
            }
            if (failure == kTransformTargetTooSmall) {
                // Asking again with room 0 yields the full length. The reported length is never
                // below the source's: 10 source units and a 16-bit target give at least 20 bytes.
                uint32_t need = 0;
                layoutWTransform(object, input.data(), static_cast<int32_t>(sourceUnits), work.data(), &need,
                                 nullptr, nullptr, nullptr, nullptr);
                *outputLength = std::max(need, sourceUnits) * unitBytes;
            }
            produced = std::min(size, targetUnits);
            if (tgt16) {
                if (produced > 0) std::memcpy(target, work.data(), produced * sizeof(char16_t));
            } else {
                // For these two targets, shaped letters are taken back to base letters before the
                // table lookup.
                bool deshape = tgt.ccsid == 8612 || tgt.ccsid == 62224;
                for (uint32_t i = 0; i < produced; ++i) {
                    char16_t c = deshape ? hostDeshape(work[i]) : work[i];
                    bool found = false;
                    uint8_t b = charToByte(TableSet::kHost, tgt.cls, c, &found);
                    target[i] = found ? b : substitutionByte(tgt.cls);
                }
            }
        } else {
            std::vector<uint8_t> work(targetLength);
            uint32_t size = targetLength;
            // The transform takes a signed 32-bit length, so a longer source is cut to INT32_MAX
            // bytes.
            const int32_t units = static_cast<int32_t>(std::min<uint32_t>(sourceLength, INT32_MAX));
            if (layoutTransform(object, source, units, work.data(), &size, nullptr, nullptr, nullptr, nullptr) != 0) {
                failedWith(errno);
                if (failure == kTransformTargetTooSmall) {
                    uint32_t need = 0;
                    layoutTransform(object, source, units, work.data(), &need, nullptr, nullptr, nullptr, nullptr);
                    *outputLength = std::max(need, sourceLength);
                }
            }
            produced = std::min(size, targetLength);
            if (produced > 0) std::memcpy(target, work.data(), produced);
        }
        // The length is in bytes: 5 units of a 16-bit target give 10. A target that was too small
        // has already had its needed length stored.
        if (failure == 0) *outputLength = produced * unitBytes;
    } catch (const std::bad_alloc&) {
        failure = kTransformNoMemory;
    }
    if (failure == kTransformNoMemory) *outputLength = 0;
    if (failure != 0 && result) *result = failure;
    layoutDestroy(object);
}
