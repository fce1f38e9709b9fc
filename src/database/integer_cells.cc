// Host SMALLINT, INTEGER and BIGINT into client types, with and without a host scale, and the
// byte-swap cells.
#include <cmath>
#include <limits>

#include "database/cell_support.h"
#include "database/host_to_client_cells.h"
#include "database/numeric_forms.h"
#include "database/numeric_text.h"
#include "database/text_to_wide.h"

using namespace hlx::database;

namespace {

// Reverses the bytes, so the same routine serves both directions. Source and target must not
// overlap: swapping 12 34 in place would give 34 34, because the first byte is overwritten before
// it is read. Out-length is set before the length check, so a refused call still reports the width
// needed.
uint32_t swapCell(uint32_t width, const uint8_t* source, uint8_t* target, uint32_t sourceLength,
                  uint32_t targetLength, uint32_t* outLength) {
    *outLength = width;
    if (sourceLength < width || targetLength < width) return kConvInvalidData;
    for (uint32_t i = 0; i < width; ++i) target[i] = source[width - 1 - i];
    return 0;
}

// The value was read from a field of this width, so the narrowing casts lose nothing.
void decimalTextOf(NumericText* record, int64_t value, uint32_t width) {
    if (width == 2) NumericText::fromI16(record, static_cast<int16_t>(value));
    else if (width == 4) NumericText::fromI32(record, static_cast<int32_t>(value));
    else NumericText::fromI64(record, value);
}

// Stores v when it lies in the target type's range.
template <typename T>
bool storeInRange(uint8_t* target, int64_t v) {
    if constexpr (std::is_unsigned_v<T>) {
        // The test for negatives must stay: for a 64-bit target, -1 cast to unsigned equals the
        // type's maximum and would pass the second comparison.
        if (v < 0 || static_cast<uint64_t>(v) > std::numeric_limits<T>::max()) return false;
    } else {
        if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
    }
    storeClient(target, static_cast<T>(v));
    return true;
}

// Returns false with the target untouched when v does not fit; the caller picks the code. Client
// types without a case of their own are stored as unsigned 64-bit.
bool storeInteger(uint32_t clientType, uint8_t* target, int64_t v) {
    switch (clientType) {
    case kCU8: return storeInRange<uint8_t>(target, v);
    case kCI8: return storeInRange<int8_t>(target, v);
    case kCU16: return storeInRange<uint16_t>(target, v);
    case kCI16: return storeInRange<int16_t>(target, v);
    case kCU32: return storeInRange<uint32_t>(target, v);
    case kCI32: return storeInRange<int32_t>(target, v);
    case kCI64: return storeInRange<int64_t>(target, v);
    default: return storeInRange<uint64_t>(target, v);
    }
}

// Divides by ten step by step: 12345 with scale 2 goes through 1234.5 to 123.45. Each step rounds,
// so a single division by a power of ten could change the last bits of some results.
double scaledDouble(double value, uint32_t scale) {
    for (uint32_t i = 0; i < scale; ++i) value /= 10.0;
    return value;
}

}  // namespace

uint32_t swap2Cell(const CellArgs& args) {
    return swapCell(2, args.source, args.target, args.sourceLength, args.targetLength, args.outLength);
}
uint32_t swap4Cell(const CellArgs& args) {
    return swapCell(4, args.source, args.target, args.sourceLength, args.targetLength, args.outLength);
}
uint32_t swap8Cell(const CellArgs& args) {
    return swapCell(8, args.source, args.target, args.sourceLength, args.targetLength, args.outLength);
}

// Shared by the scaled integer cells here and the packed and zoned decimal cells. It takes no
// target length, so callers must have checked the target size first, as both do through
// targetTooShort. The parser's code is passed back unchanged.
uint32_t hlx::database::textToClientInteger(uint32_t clientType, const char* text, uint8_t* target) {
    switch (clientType) {
    case kCU8: return textToU8(text, target);
    case kCI8: return textToI8(text, target);
    case kCU16: return textToU16(text, target);
    case kCI16: return textToI16(text, target);
    case kCU32: return textToU32(text, target);
    case kCI32: return textToI32(text, target);
    case kCI64: return textToI64(text, target);
    default: return textToU64(text, target);
    }
}

// Reads the integer once and works from it: text and numeric record go through a decimal text, the
// other types are stored directly from the binary value. The host form leaves first because
// swapCell makes its own length checks and reports the width, where a short source here reports 0.
uint32_t hostIntegerToClient(uint32_t width, uint32_t clientType, const CellArgs& args) {
    if (clientType == kCHostForm) return swapCell(width, args.source, args.target, args.sourceLength, args.targetLength, args.outLength);
    if (args.sourceLength < width) {
        *args.outLength = 0;
        return kConvInvalidData;
    }
    if (targetTooShort(clientType, args.targetLength, args.outLength)) return kConvInvalidData;
    int64_t v = readHostInteger(args.source, width);
    NumericText text;
    switch (clientType) {
    case kCChar:
        decimalTextOf(&text, v, width);
        *args.outLength = text.length;
        return copyCharText(text.text, text.length, args.target, args.targetLength);
    case kCWide:
        decimalTextOf(&text, v, width);
        *args.outLength = 2 * text.length;
        return copyWideText(text.text, text.length, args.target, args.targetLength);
    case kCBit:
        *args.outLength = 1;
        args.target[0] = v != 0;
        return 0;
    case kCNumeric:
        decimalTextOf(&text, v, width);
        *args.outLength = kNumericRecordSize;
        return textToNumericRecord(text.text, args.target, args.targetDesc->precision, args.targetDesc->scale);
    case kCFloat:
        *args.outLength = 4;
        // A value beyond float precision is rounded without a code: 16777217 is stored as 16777216
        // and the call still returns 0.
        storeClient(args.target, static_cast<float>(v));
        return 0;
    case kCDouble:
        *args.outLength = 8;
        storeClient(args.target, static_cast<double>(v));
        return 0;
    case kCBinary:
        return copyRaw(args.source, width, args.target, args.targetLength, args.outLength, kConvBinaryTruncated);
    default:
        *args.outLength = fixedClientSize(clientType);
        if (storeInteger(clientType, args.target, v)) return 0;
        // The code for a value that does not fit depends on the source width: 70000 from a 4-byte
        // field into kCU16 gives kConvIntegerOutOfRange, while the same value from an 8-byte field
        // gives kConvOutOfRange.
        return width == 8 ? kConvOutOfRange : kConvIntegerOutOfRange;
    }
}

// Applies the host scale in one of two ways. Character, wide, numeric record and integer targets
// are made from the decimal text after its point has been shifted; float and double divide the
// binary value instead. Bit, binary and host form ignore the scale, and the host form returns
// before the descriptor is read at all.
uint32_t hostScaledIntegerToClient(uint32_t width, uint32_t clientType, const CellArgs& args) {
    if (clientType == kCHostForm) return swapCell(width, args.source, args.target, args.sourceLength, args.targetLength, args.outLength);
    uint32_t scale = args.sourceDesc->scale;
    // The scale comes from the descriptor and drives both the point shift and the division loop,
    // so it is bounded before either runs.
    if (args.sourceLength < width || scale > kMaxHostScale) {
        *args.outLength = 0;
        return kConvInvalidData;
    }
    if (targetTooShort(clientType, args.targetLength, args.outLength)) return kConvInvalidData;
    int64_t v = readHostInteger(args.source, width);
    NumericText text;
    decimalTextOf(&text, v, width);
    NumericText::shiftPoint(&text, static_cast<int32_t>(scale), '.');
    switch (clientType) {
    case kCChar:
        *args.outLength = text.length;
        return NumericText::copyText(&text, reinterpret_cast<char*>(args.target), args.targetLength) ? kConvTextTruncated : 0;
    case kCWide:
        *args.outLength = 2 * text.length;
        return textToWide(text.text, text.length, args.target, args.targetLength);
    case kCBit:
        *args.outLength = 1;
        // The unscaled integer is enough, because a power of ten cannot turn a non-zero value into
        // zero: 5 with scale 2 is 0.05 and gives 1.
        args.target[0] = v != 0;
        return 0;
    case kCNumeric:
        *args.outLength = kNumericRecordSize;
        return textToNumericRecord(text.text, args.target, args.targetDesc->precision, args.targetDesc->scale);
    case kCFloat: {
        *args.outLength = 4;
        // A 2-byte value is divided in double precision and narrowed once, with the range check of
        // doubleToFloatChecked.
        if (width == 2) {
            float value;
            uint32_t code = doubleToFloatChecked(scaledDouble(static_cast<double>(v), scale), &value);
            storeClient(args.target, value);
            return code;
        }
        // Wider values are rounded to float before the division and again after it. The order
        // shows in the result: 16777217 becomes 16777216 before any digit is shifted, so dividing
        // first could give a different last digit.
        double single = static_cast<float>(v);
        storeClient(args.target, static_cast<float>(scaledDouble(single, scale)));
        return 0;
    }
    case kCDouble:
        *args.outLength = 8;
        storeClient(args.target, scaledDouble(static_cast<double>(v), scale));
        return 0;
    case kCBinary:
        return copyRaw(args.source, width, args.target, args.targetLength, args.outLength, kConvBinaryTruncated);
    default:
        *args.outLength = fixedClientSize(clientType);
        // The text still carries its fraction here, so how that is treated, and which code comes
        // back, is up to the parser for the target type.
        return textToClientInteger(clientType, text.text, args.target);
    }
}
