// Host DECFLOAT (decimal64 for a host precision of 16, else decimal128) into client types: the value
// is written as scientific text, which is then copied, widened or parsed like any number text.
// Infinities and NaNs are words, outside the numeric character set.
#include <cstring>

#include "database/cell_support.h"
#include "database/host_to_client_cells.h"
#include "database/numeric_forms.h"
#include "database/numeric_text.h"
#include "database/string_cell_support.h"
#include "database/text_to_wide.h"

using namespace hlx::database;

uint32_t hostDecFloatToClient(uint32_t clientType, const CellArgs& args) {
    uint16_t precision = args.sourceDesc->precision == 16 ? 16 : 34;
    uint32_t width = precision == 16 ? 8 : 16;
    if (args.sourceLength < width) return refuseSource(args);
    if (clientType == kCBinary)
        return copyRaw(args.source, args.sourceLength, args.target, args.targetLength, args.outLength,
                       kConvBinaryTruncated);
    if (clientType > kCBinary) return convertUnsupported(args);
    char text[64];
    decFloatToText(args.source, text, precision, args.options != nullptr ? args.options->outputSeparator : 0);
    uint32_t length = static_cast<uint32_t>(std::strlen(text));
    switch (clientType) {
    case kCChar:
        *args.outLength = length;
        return copyCharText(text, length, args.target, args.targetLength);
    case kCWide:
        *args.outLength = 2 * length;
        return textToWide(text, length, args.target, args.targetLength);
    case kCBit: {
        if (targetTooShort(clientType, args.targetLength, args.outLength)) return kConvInvalidData;
        uint8_t value = 0;
        uint32_t code = textToU8(text, &value);
        *args.outLength = 1;
        if (code != kConvInvalidData) args.target[0] = value != 0;
        return code;
    }
    default:
        return textToClientValue(clientType, text, length, true, args);
    }
}
