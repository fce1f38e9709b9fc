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

uint32_t swapCell(uint32_t width, const uint8_t* source, uint8_t* target, uint32_t sourceLength,
                  uint32_t targetLength, uint32_t* outLength) {
    *outLength = width;
    if (sourceLength < width || targetLength < width) return kConvInvalidData;
    for (uint32_t i = 0; i < width; ++i) target[i] = source[width - 1 - i];
    return 0;
}

void decimalTextOf(NumericText* record, int64_t value, uint32_t width) {
    if (width == 2) NumericText::fromI16(record, static_cast<int16_t>(value));
    else if (width == 4) NumericText::fromI32(record, static_cast<int32_t>(value));
    else NumericText::fromI64(record, value);
}

// Stores v when it lies in the target type's range.
template <typename T>
bool storeInRange(uint8_t* target, int64_t v) {
    if constexpr (std::is_unsigned_v<T>) {
        if (v < 0 || static_cast<uint64_t>(v) > std::numeric_limits<T>::max()) return false;
    } else {
        if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
    }
    storeClient(target, static_cast<T>(v));
    return true;
}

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

double scaledDouble(double value, uint32_t scale) {
    for (uint32_t i = 0; i < scale; ++i) value /= 10.0;
    return value;
}

}  // namespace

uint32_t swap2Cell(HLX_CELL_ARGS) {
    (void)sourceDesc, (void)targetDesc, (void)result, (void)options;
    return swapCell(2, source, target, sourceLength, targetLength, outLength);
}
uint32_t swap4Cell(HLX_CELL_ARGS) {
    (void)sourceDesc, (void)targetDesc, (void)result, (void)options;
    return swapCell(4, source, target, sourceLength, targetLength, outLength);
}
uint32_t swap8Cell(HLX_CELL_ARGS) {
    (void)sourceDesc, (void)targetDesc, (void)result, (void)options;
    return swapCell(8, source, target, sourceLength, targetLength, outLength);
}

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

uint32_t hostIntegerToClient(uint32_t width, uint32_t clientType, HLX_CELL_ARGS) {
    (void)sourceDesc, (void)result, (void)options;
    if (clientType == kCHostForm) return swapCell(width, source, target, sourceLength, targetLength, outLength);
    if (sourceLength < width) {
        *outLength = 0;
        return kConvInvalidData;
    }
    if (targetTooShort(clientType, targetLength, outLength)) return kConvInvalidData;
    int64_t v = readHostInteger(source, width);
    NumericText text;
    switch (clientType) {
    case kCChar:
        decimalTextOf(&text, v, width);
        *outLength = text.length;
        return copyCharText(text.text, text.length, target, targetLength);
    case kCWide:
        decimalTextOf(&text, v, width);
        *outLength = 2 * text.length;
        return copyWideText(text.text, text.length, target, targetLength);
    case kCBit:
        *outLength = 1;
        target[0] = v != 0;
        return 0;
    case kCNumeric:
        decimalTextOf(&text, v, width);
        *outLength = kNumericRecordSize;
        return textToNumericRecord(text.text, target, targetDesc->precision, targetDesc->scale);
    case kCFloat:
        *outLength = 4;
        storeClient(target, static_cast<float>(v));
        return 0;
    case kCDouble:
        *outLength = 8;
        storeClient(target, static_cast<double>(v));
        return 0;
    case kCBinary:
        return copyRaw(source, width, target, targetLength, outLength, kConvBinaryTruncated);
    default:
        *outLength = fixedClientSize(clientType);
        if (storeInteger(clientType, target, v)) return 0;
        return width == 8 ? kConvOutOfRange : kConvIntegerOutOfRange;
    }
}

uint32_t hostScaledIntegerToClient(uint32_t width, uint32_t clientType, HLX_CELL_ARGS) {
    (void)result, (void)options;
    if (clientType == kCHostForm) return swapCell(width, source, target, sourceLength, targetLength, outLength);
    uint32_t scale = sourceDesc->scale;
    if (sourceLength < width || scale > kMaxHostScale) {
        *outLength = 0;
        return kConvInvalidData;
    }
    if (targetTooShort(clientType, targetLength, outLength)) return kConvInvalidData;
    int64_t v = readHostInteger(source, width);
    NumericText text;
    decimalTextOf(&text, v, width);
    NumericText::shiftPoint(&text, static_cast<int32_t>(scale), '.');
    switch (clientType) {
    case kCChar:
        *outLength = text.length;
        return NumericText::copyText(&text, reinterpret_cast<char*>(target), targetLength) ? kConvTextTruncated : 0;
    case kCWide:
        *outLength = 2 * text.length;
        return textToWide(text.text, text.length, target, targetLength);
    case kCBit:
        *outLength = 1;
        target[0] = v != 0;
        return 0;
    case kCNumeric:
        *outLength = kNumericRecordSize;
        return textToNumericRecord(text.text, target, targetDesc->precision, targetDesc->scale);
    case kCFloat: {
        *outLength = 4;
        if (width == 2) {
            float value;
            uint32_t code = doubleToFloatChecked(scaledDouble(static_cast<double>(v), scale), &value);
            storeClient(target, value);
            return code;
        }
        double single = static_cast<float>(v);
        storeClient(target, static_cast<float>(scaledDouble(single, scale)));
        return 0;
    }
    case kCDouble:
        *outLength = 8;
        storeClient(target, scaledDouble(static_cast<double>(v), scale));
        return 0;
    case kCBinary:
        return copyRaw(source, width, target, targetLength, outLength, kConvBinaryTruncated);
    default:
        *outLength = fixedClientSize(clientType);
        return textToClientInteger(clientType, text.text, target);
    }
}
