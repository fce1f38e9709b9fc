// Host FLOAT (big-endian IEEE single or double precision) into client types.
#include <cmath>
#include <cstdio>

#include "database/cell_support.h"
#include "database/host_to_client_cells.h"
#include "database/numeric_forms.h"
#include "database/text_to_wide.h"

using namespace hlx::database;

namespace {

// Whether x lies within the target type's range, compared before truncation.
bool inIntegerRange(uint32_t clientType, double x) {
    // The bounds apply to the untruncated value, so 255.5 does not fit kCU8 and -0.5 fits no
    // unsigned type. A NaN fails every comparison.
    switch (clientType) {
    case kCU8: return x >= 0 && x <= 255;
    case kCI8: return x >= -128 && x <= 127;
    case kCU16: return x >= 0 && x <= 65535;
    case kCI16: return x >= -32768 && x <= 32767;
    case kCU32: return x >= 0 && x <= 4294967295.0;
    case kCI32: return x >= -2147483648.0 && x <= 2147483647.0;
    // The upper bound is exclusive because 2^63 - 1 has no exact double; written with <=, the
    // constant would round to 2^63 and admit a value whose cast is undefined. The unsigned case
    // below does the same at 2^64.
    case kCI64: return x >= -9223372036854775808.0 && x < 9223372036854775808.0;
    default: return x >= 0 && x < 18446744073709551616.0;
    }
}

// Requires that inIntegerRange accepted x for the same client type, since casting an out-of-range
// double to an integer is undefined. The cast drops the fraction towards zero: -3.9 becomes -3.
void storeTruncated(uint32_t clientType, uint8_t* target, double x) {
    switch (clientType) {
    case kCU8: storeClient(target, static_cast<uint8_t>(x)); break;
    case kCI8: storeClient(target, static_cast<int8_t>(x)); break;
    case kCU16: storeClient(target, static_cast<uint16_t>(x)); break;
    case kCI16: storeClient(target, static_cast<int16_t>(x)); break;
    case kCU32: storeClient(target, static_cast<uint32_t>(x)); break;
    case kCI32: storeClient(target, static_cast<int32_t>(x)); break;
    case kCI64: storeClient(target, static_cast<int64_t>(x)); break;
    default: storeClient(target, static_cast<uint64_t>(x)); break;
    }
}

}  // namespace

uint32_t hostFloatToClient(uint32_t clientType, const CellArgs& args) {
    // Any length other than 4 is taken as double precision, so 5 bytes fail the next check and a
    // longer source has its first 8 bytes read.
    uint32_t n = args.sourceLength == 4 ? 4 : 8;
    if (args.sourceLength < n) {
        *args.outLength = 0;
        return kConvInvalidData;
    }
    if (targetTooShort(clientType, args.targetLength, args.outLength)) return kConvInvalidData;
    if (clientType == kCBinary) return copyRaw(args.source, n, args.target, args.targetLength, args.outLength, kConvTextTruncated);
    // The host bytes are gathered into an integer first, which puts them in native order; the bit
    // pattern is then copied into a float or double with memcpy, which avoids an aliasing
    // violation.
    uint64_t bits = static_cast<uint64_t>(readHostInteger(args.source, n));
    float single = 0;
    double x;
    if (n == 4) {
        uint32_t word = static_cast<uint32_t>(bits);
        std::memcpy(&single, &word, sizeof single);
        x = single;
    } else {
        std::memcpy(&x, &bits, sizeof x);
    }
    bool nan = std::isnan(x);
    // Float and double can carry a NaN on to the client; text, bit, numeric record and integers
    // have no conversion for it here and return out of range.
    bool rejectsNan = clientType != kCFloat && clientType != kCDouble;
    if (nan && rejectsNan) {
        *args.outLength = clientType <= kCWide ? 0 : fixedClientSize(clientType);
        return kConvOutOfRange;
    }
    char text[160];
    switch (clientType) {
    case kCChar:
    case kCWide: {
        // %G keeps six significant digits and switches to an exponent for large or small values:
        // 1234567 becomes 1.23457E+06.
        uint32_t length = static_cast<uint32_t>(std::snprintf(text, sizeof text, "%G", x));
        if (clientType == kCChar) {
            *args.outLength = length;
            return copyCharText(text, length, args.target, args.targetLength);
        }
        *args.outLength = 2 * length;
        return copyWideText(text, length, args.target, args.targetLength);
    }
    case kCBit:
        *args.outLength = 1;
        args.target[0] = x != 0;
        return 0;
    case kCNumeric: {
        *args.outLength = kNumericRecordSize;
        uint32_t scale = args.sourceDesc->scale;
        if (scale > kMaxHostScale) return kConvInvalidData;
        // Infinity would also pass the magnitude test below, so it has to be caught first to get
        // its own code.
        if (std::isinf(x)) return kConvOutOfRange;
        // Beyond 10^38 the integer part has more digits than a record holds.
        if (std::fabs(x) >= 1e38) return kConvIntegerOutOfRange;
        // Fixed notation keeps an exponent out of the text and rounds to the host scale before the
        // record applies its own. With at most 38 integer digits, a sign, a point and the zero
        // byte, 119 bytes of the buffer remain for the fraction.
        std::snprintf(text, sizeof text, "%.*f", static_cast<int>(scale), x);
        return textToNumericRecord(text, args.target, args.targetDesc->precision, args.targetDesc->scale);
    }
    case kCFloat: {
        *args.outLength = 4;
        // A single-precision source is stored from the float already decoded, so it skips the
        // narrowing check that a double needs.
        if (n == 4) {
            storeClient(args.target, single);
            return 0;
        }
        float value;
        uint32_t code = doubleToFloatChecked(x, &value);
        storeClient(args.target, value);
        return code;
    }
    case kCDouble:
        *args.outLength = 8;
        storeClient(args.target, x);
        return 0;
    default:
        *args.outLength = fixedClientSize(clientType);
        // This check has to precede the store: it keeps the cast defined, leaves the target
        // untouched on failure and turns away infinities.
        if (!inIntegerRange(clientType, x)) return kConvOutOfRange;
        storeTruncated(clientType, args.target, x);
        return 0;
    }
}
