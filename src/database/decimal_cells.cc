// Host DECIMAL (packed) and NUMERIC (zoned) values into client types, and the NUMERIC host form
// back into a zoned field. Both read the value as number text with the host scale first.
#include "database/cell_support.h"
#include "database/host_to_client_cells.h"
#include "database/numeric_forms.h"
#include "database/numeric_text.h"
#include "database/text_to_wide.h"

using namespace hlx::database;

uint32_t hostDecimalToClient(bool zoned, uint32_t clientType, HLX_CELL_ARGS) {
    (void)result, (void)options;
    uint32_t n = sourceLength;
    if (targetTooShort(clientType, targetLength, outLength)) return kConvInvalidData;
    if (clientType == kCBinary) return copyRaw(source, n, target, targetLength, outLength, kConvBinaryTruncated);
    // A number text of 63 digits with sign, point and zero byte fits.
    char text[kMaxHostDecimalDigits + 4];
    uint32_t length = 0;
    bool plain = clientType != kCHostForm;
    uint32_t code = zoned ? zonedToText(source, n, text, sizeof text, sourceDesc->scale, plain, &length)
                          : packedToText(source, n, text, sizeof text, sourceDesc->scale, &length);
    if (code != 0) {
        *outLength = 0;
        return code;
    }
    switch (clientType) {
    case kCChar:
    case kCHostForm:
        *outLength = length;
        return copyCharText(text, length, target, targetLength);
    case kCWide:
        *outLength = 2 * length;
        return textToWide(text, length, target, targetLength);
    case kCBit: {
        *outLength = 1;
        uint8_t value = 0;
        code = textToU8(text, &value);
        target[0] = value != 0;
        return code;
    }
    case kCNumeric:
        *outLength = kNumericRecordSize;
        return textToNumericRecord(text, target, targetDesc->precision, targetDesc->scale);
    case kCFloat: {
        *outLength = 4;
        float value;
        code = doubleToFloatChecked(textToDouble(text), &value);
        storeClient(target, value);
        return code;
    }
    case kCDouble:
        *outLength = 8;
        storeClient(target, textToDouble(text));
        return 0;
    default:
        *outLength = fixedClientSize(clientType);
        return textToClientInteger(clientType, text, target);
    }
}

uint32_t zonedHostFormToHost(HLX_CELL_ARGS) {
    (void)sourceDesc, (void)targetDesc, (void)result, (void)options;
    uint32_t n = sourceLength, t = targetLength;
    *outLength = t;
    if (t == 0) return n > 0 ? kConvValueCut : 0;
    uint32_t copied = n < t ? n : t;
    for (uint32_t i = 0; i < t - copied; ++i) target[i] = '0';
    for (uint32_t i = 0; i < copied; ++i) target[t - copied + i] = source[i];
    for (uint32_t i = 0; i < t; ++i) target[i] |= 0xF0;
    if (n > 0 && (source[n - 1] & 0x70) == 0x70) target[t - 1] &= 0xDF;
    return n > t ? kConvValueCut : 0;
}
