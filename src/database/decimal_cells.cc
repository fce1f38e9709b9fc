// Host DECIMAL (packed) and NUMERIC (zoned) values into client types, and the NUMERIC host form
// back into a zoned field. Both read the value as number text with the host scale first.
#include "database/cell_support.h"
#include "database/host_to_client_cells.h"
#include "database/numeric_forms.h"
#include "database/numeric_text.h"
#include "database/text_to_wide.h"

using namespace hlx::database;

// Turns the host value into number text with its host scale once, then lets the client type decide
// how that text is parsed or copied. The size check comes first, so a fixed-size target that is
// too short is refused before any digit is read. Raw binary also leaves early: its bytes are
// copied as they stand, without a look at the digits.
uint32_t hostDecimalToClient(bool zoned, uint32_t clientType, const CellArgs& args) {
    uint32_t n = args.sourceLength;
    if (targetTooShort(clientType, args.targetLength, args.outLength)) return kConvInvalidData;
    if (clientType == kCBinary) return copyRaw(args.source, n, args.target, args.targetLength, args.outLength, kConvBinaryTruncated);
    // A number text of 63 digits with sign, point and zero byte fits.
    char text[kMaxHostDecimalDigits + 4];
    uint32_t length = 0;
    // Only the host form asks zonedToText for the other text style; packedToText has no such
    // choice.
    bool plain = clientType != kCHostForm;
    uint32_t code = zoned ? zonedToText(args.source, n, text, sizeof text, args.sourceDesc->scale, plain, &length)
                          : packedToText(args.source, n, text, sizeof text, args.sourceDesc->scale, &length);
    if (code != 0) {
        *args.outLength = 0;
        return code;
    }
    switch (clientType) {
    case kCChar:
    case kCHostForm:
        *args.outLength = length;
        return copyCharText(text, length, args.target, args.targetLength);
    // Out-length is the byte count of the whole text, two per character, set before the copy, so a
    // cut copy still reports the full size.
    case kCWide:
        *args.outLength = 2 * length;
        return textToWide(text, length, args.target, args.targetLength);
    case kCBit: {
        *args.outLength = 1;
        uint8_t value = 0;
        code = textToU8(text, &value);
        args.target[0] = value != 0;
        return code;
    }
    case kCNumeric:
        *args.outLength = kNumericRecordSize;
        return textToNumericRecord(text, args.target, args.targetDesc->precision, args.targetDesc->scale);
    case kCFloat: {
        *args.outLength = 4;
        float value;
        code = doubleToFloatChecked(textToDouble(text), &value);
        storeClient(args.target, value);
        return code;
    }
    case kCDouble:
        *args.outLength = 8;
        storeClient(args.target, textToDouble(text));
        return 0;
    default:
        *args.outLength = fixedClientSize(clientType);
        return textToClientInteger(clientType, text, args.target);
    }
}

// Right-aligns the text in the field, fills the left with zeros and forces every zone to F. A last
// source byte with zone 7 means negative and turns the last zone into D: "12s" (31 32 73) into 5
// bytes gives F0 F0 F1 F2 D3. An empty source gives a field of zeros.
uint32_t zonedHostFormToHost(const CellArgs& args) {
    uint32_t n = args.sourceLength, t = args.targetLength;
    *args.outLength = t;
    if (t == 0) return n > 0 ? kConvValueCut : 0;
    // When the source is longer than the field, its first t bytes are kept, but the sign still
    // comes from the last source byte.
    uint32_t copied = n < t ? n : t;
    for (uint32_t i = 0; i < t - copied; ++i) args.target[i] = '0';
    for (uint32_t i = 0; i < copied; ++i) args.target[t - copied + i] = args.source[i];
    for (uint32_t i = 0; i < t; ++i) args.target[i] |= 0xF0;
    if (n > 0 && (args.source[n - 1] & 0x70) == 0x70) args.target[t - 1] &= 0xDF;
    return n > t ? kConvValueCut : 0;
}
