// Host character strings (CHAR, BINARY, the varying rows, CLOB) and double-byte strings (GRAPHIC,
// VARGRAPHIC, LONG VARGRAPHIC, DBCLOB) into client types. Text targets go through the character
// converter (binary data becomes hexadecimal text); the other targets are parsed from the ASCII text
// of the value: the fixed EBCDIC table for character data, the low byte of each character for
// Unicode graphic data (other graphic data gives 31002).
#include "database/cell_scratch.h"
#include "database/cell_support.h"
#include "database/character_forms.h"
#include "database/host_to_client_cells.h"
#include "database/string_cell_support.h"

using namespace hlx::database;

namespace {

constexpr uint32_t kNoPad = 0;
constexpr uint32_t kPadZero = 2;

bool isUnicodeGraphic(uint16_t ccsid) { return ccsid == 61952 || ccsid == 13488 || ccsid == 1200; }

// Converted text into char text (t - 1 bytes) or wide text (the whole characters of t less one),
// ended by a zero after the text, or in the target's last byte or last whole character when the
// text did not leave room for it. Wide text keeps to whole characters, so that a cut text never
// ends in half a character.
uint32_t convertedText(bool wide, const uint8_t* bytes, uint32_t m, int32_t shiftFlag, uint32_t padCode,
                       const CellArgs& args) {
    uint32_t unit = wide ? 2 : 1;
    uint32_t usable = wide ? args.targetLength & ~1u : args.targetLength;
    uint32_t room = usable >= unit ? usable - unit : 0;
    uint32_t length = 0;
    uint32_t code = convertTextFromHost(bytes, args.target, m, room, args.sourceDesc->ccsid, args.targetDesc->ccsid,
                                        &length, padCode, shiftFlag, args.result);
    *args.outLength = length;
    if (usable >= unit) {
        uint32_t at = length <= room ? length : room;
        if (wide) at &= ~1u;
        for (uint32_t i = 0; i < unit; ++i) args.target[at + i] = 0;
    }
    return code;
}

// The offset of the descriptor applied to the data of a text target.
bool skipOffset(const CellArgs& args, HostData* data) {
    uint32_t offset = args.sourceDesc->offset;
    if (offset > data->length) return false;
    data->bytes += offset;
    data->length -= offset;
    return true;
}

uint32_t charToClient(uint32_t clientType, HostData data, const CellArgs& args) {
    uint16_t ccsid = args.sourceDesc->ccsid;
    switch (clientType) {
    case kCChar:
    case kCWide: {
        bool wide = clientType == kCWide;
        if (!skipOffset(args, &data)) return refuseSource(args);
        if (ccsid == kBinaryCcsid) return hexTextTarget(wide, data.bytes, data.length, args);
        return convertedText(wide, data.bytes, data.length, 1, wide ? kPadZero : kNoPad, args);
    }
    case kCBit:
        if (targetTooShort(clientType, args.targetLength, args.outLength)) return kConvInvalidData;
        if (data.length == 0) return refuseSource(args);
        args.target[0] = data.bytes[0] & 1;
        *args.outLength = 1;
        return 0;
    case kCBinary: {
        uint32_t copied = data.length < args.targetLength ? data.length : args.targetLength;
        copyRaw(data.bytes, copied, args.target, args.targetLength, args.outLength, 0);
        return data.length > args.targetLength ? kConvBinaryTruncated : 0;
    }
    case kCHostForm:
        return convertUnsupported(args);
    default: {
        CellScratch text(data.length);
        hostCharToText(data.bytes, data.length, text.data(), data.length + 1, ccsid);
        return textToClientValue(clientType, reinterpret_cast<const char*>(text.data()), data.length, true, args);
    }
    }
}

uint32_t graphicToClient(uint32_t clientType, HostData data, const CellArgs& args) {
    switch (clientType) {
    case kCChar:
    case kCWide: {
        bool wide = clientType == kCWide;
        if (!skipOffset(args, &data)) return refuseSource(args);
        if (data.length != 0) return convertedText(wide, data.bytes, data.length, 0, kNoPad, args);
        uint32_t unit = wide ? 2 : 1;
        for (uint32_t i = 0; i < unit && args.targetLength >= unit; ++i) args.target[i] = 0;
        *args.outLength = 0;
        return 0;
    }
    case kCBinary:
        return copyRaw(data.bytes, data.length, args.target, args.targetLength, args.outLength, kConvBinaryTruncated);
    case kCHostForm:
        return convertUnsupported(args);
    default:
        break;
    }
    if (!isUnicodeGraphic(args.sourceDesc->ccsid)) {
        uint32_t size = fixedClientSize(clientType);
        *args.outLength = size != 0 ? size : clientRecordSize(clientType);
        return kConvNotPossible;
    }
    if (clientType == kCBit) {
        if (targetTooShort(clientType, args.targetLength, args.outLength)) return kConvInvalidData;
        if (data.length < 2) return refuseSource(args);
        args.target[0] = data.bytes[0] == 0 && data.bytes[1] == 0x30 ? 0 : 1;
        *args.outLength = 1;
        return 0;
    }
    uint32_t characters = data.length / 2;
    CellScratch text(characters);
    ucs2BeToText(data.bytes, data.length, text.data(), characters + 1);
    return textToClientValue(clientType, reinterpret_cast<const char*>(text.data()), characters, false, args);
}

}  // namespace

uint32_t hostCharToClient(uint32_t prefix, uint32_t clientType, const CellArgs& args) {
    HostData data;
    if (uint32_t code = readHostData(args, prefix, 1, &data)) return code;
    return charToClient(clientType, data, args);
}

uint32_t hostGraphicToClient(uint32_t prefix, uint32_t clientType, const CellArgs& args) {
    HostData data;
    if (uint32_t code = readHostData(args, prefix, 2, &data)) return code;
    return graphicToClient(clientType, data, args);
}

uint32_t varyingHostFormCell(const CellArgs& args) {
    if (args.sourceLength < 2) return refuseSource(args);
    uint32_t n = args.sourceLength - 2;
    uint32_t copied = n < args.targetLength ? n : args.targetLength;
    copyRaw(args.source + 2, copied, args.target, args.targetLength, args.outLength, 0);
    return n > args.targetLength ? kConvBinaryTruncated : 0;
}
