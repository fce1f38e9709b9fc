#include "database/conversion_frame.h"

#include <array>
#include <cstddef>
#include <new>
#include <utility>

#include "database/client_to_host_cells.h"
#include "database/host_to_client_cells.h"
#include "platform/return_codes.h"

namespace {

// The family of each host-to-client pair, one line per row, one column per client type:
// I, J binary integers (unscaled, scaled), P packed, Z zoned, F floating point, R raw copy into the
// binary target, 2/4/8 byte swaps; C V G B L D X H the character, varying host form, graphic, large
// object, locator, date-time, decimal-float and date-time host-form families; - unsupported.
constexpr const char* kHostToClientFamilies[kHostRowCount] = {
    //         1234567890123456789
    /*  1 */ "CCCCCCCCCCCCCCRCCC-",
    /*  2 */ "CCCCCCCCCCCCCCRCCCV",
    /*  3 */ "CCCCCCCCCCCCCCRCCCV",
    /*  4 */ "GGGGGGGGGGGGGGRGGG-",
    /*  5 */ "GGGGGGGGGGGGGGRGGGV",
    /*  6 */ "GGGGGGGGGGGGGGRGGGV",
    /*  7 */ "IIIIIII2IIIIIIR---2",
    /*  8 */ "JJJJJJJJJJJJJJR---2",
    /*  9 */ "IIIIIIIII4IIIIR---4",
    /* 10 */ "JJJJJJJJJJJJJJR---4",
    /* 11 */ "IIIIIIIIII8IIIR---8",
    /* 12 */ "PPPPPPPPPPPPPPR----",
    /* 13 */ "ZZZZZZZZZZZZZZR---Z",
    /* 14 */ "FFFFFFFFFFFFFFR----",
    /* 15 */ "BB------------R----",
    /* 16 */ "--------LL----L---L",
    /* 17 */ "CCCCCCCCCCCCCCRCCC-",
    /* 18 */ "--------LL----L---L",
    /* 19 */ "GGGGGGGGGGGGGGRGGG-",
    /* 20 */ "--------LL----L---L",
    /* 21 */ "DD------------RD-DH",
    /* 22 */ "DD------------R-DDH",
    /* 23 */ "DD------------RDDDH",
    /* 24 */ "CCCCCCCCCCCCCCRCCC-",
    /* 25 */ "CCCCCCCCCCCCCCRCCC-",
    /* 26 */ "CCCCCCCCCCCCCCRCCC-",
    /* 27 */ "CCCCCCCCCCCCCCRCCCV",
    /* 28 */ "XXXXXXXXXXXXXXR----",
    /* 29 */ "--------LL----L---L",
};

constexpr char familyOf(uint32_t row, uint32_t type) { return kHostToClientFamilies[row - 1][type - 1]; }

// The numeric rows, whose binary column is a raw copy of their own family.
constexpr bool isNumericRow(uint32_t row) { return row >= kRowSmallint && row <= kRowFloat; }

template <uint32_t Row, uint32_t Type>
uint32_t numericCell(const CellArgs& args) {
    switch (Row) {
    case kRowSmallint: return hostIntegerToClient(2, Type, args);
    case kRowInteger: return hostIntegerToClient(4, Type, args);
    case kRowBigint: return hostIntegerToClient(8, Type, args);
    case kRowSmallintScaled: return hostScaledIntegerToClient(2, Type, args);
    case kRowIntegerScaled: return hostScaledIntegerToClient(4, Type, args);
    case kRowDecimal: return hostDecimalToClient(false, Type, args);
    case kRowNumeric: return hostDecimalToClient(true, Type, args);
    default: return hostFloatToClient(Type, args);
    }
}

// The prefix of the character and graphic rows: none for the fixed rows, 4 bytes for the large
// objects, 2 for the others.
constexpr uint32_t prefixOf(uint32_t row) {
    switch (row) {
    case kRowChar: case kRowBinary: case kRowGraphic: return 0;
    case kRowClob: case kRowDbclob: return 4;
    default: return 2;
    }
}

template <uint32_t Row, uint32_t Type>
uint32_t characterCell(const CellArgs& args) { return hostCharToClient(prefixOf(Row), Type, args); }

template <uint32_t Row, uint32_t Type>
uint32_t graphicCell(const CellArgs& args) { return hostGraphicToClient(prefixOf(Row), Type, args); }

template <uint32_t Type>
uint32_t blobCell(const CellArgs& args) { return hostBlobToClient(Type, args); }

template <uint32_t Type>
uint32_t locatorCell(const CellArgs& args) { return hostLocatorToClient(Type, args); }

template <uint32_t Row, uint32_t Type>
uint32_t dateTimeCell(const CellArgs& args) { return hostDateTimeToClient(Row, Type, args); }

template <uint32_t Type>
uint32_t decFloatCell(const CellArgs& args) { return hostDecFloatToClient(Type, args); }

constexpr bool isGraphicRow(uint32_t row) {
    return row == kRowGraphic || row == kRowVargraphic || row == kRowLongVargraphic || row == kRowDbclob;
}

template <std::size_t Index>
constexpr ConversionCell hostToClientEntry() {
    constexpr uint32_t row = Index / kClientTypeCount + 1;
    constexpr uint32_t type = Index % kClientTypeCount + 1;
    constexpr char family = familyOf(row, type);
    if constexpr (family == '2') return swap2Cell;
    else if constexpr (family == '4') return swap4Cell;
    else if constexpr (family == '8') return swap8Cell;
    else if constexpr (family == '-') return convertUnsupported;
    else if constexpr (isNumericRow(row)) return numericCell<row, type>;
    else if constexpr (family == 'V') return varyingHostFormCell;
    else if constexpr (family == 'H') return hostDateTimeToCharCell;
    else if constexpr (family == 'L') return locatorCell<type>;
    else if constexpr (family == 'X' || row == kRowDecfloat) return decFloatCell<type>;
    else if constexpr (family == 'B' || row == kRowBlob) return blobCell<type>;
    else if constexpr (family == 'D' || (row >= kRowDate && row <= kRowTimestamp)) return dateTimeCell<row, type>;
    else if constexpr (family == 'G' || isGraphicRow(row)) return graphicCell<row, type>;
    else return characterCell<row, type>;
}

template <std::size_t... Index>
constexpr std::array<ConversionCell, sizeof...(Index)> hostToClientTable(std::index_sequence<Index...>) {
    return {hostToClientEntry<Index>()...};
}

// Entry (r - 1) x 19 + (c - 1) converts row r into client type c.
constexpr auto kHostToClient = hostToClientTable(std::make_index_sequence<kHostRowCount * kClientTypeCount>{});

// The kind of each client-to-host pair, one line per client type, one column per host row: C
// character data (or hexadecimal text for CCSID 65535), X hexadecimal text into a BLOB, N a bit or
// number as host text, P packed, Z zoned, I binary integer, J scaled binary integer, F floating
// point, D DECFLOAT, T date or time, B bytes copied, L 4-byte copy, 2/4/8 byte swaps; - unsupported.
constexpr const char* kClientToHostKinds[kClientTypeCount] = {
    //         12345678901234567890123456789
    /*  1 */ "CCCCCCIJIJIPZFX-C-C-TTTCCCCD-",
    /*  2 */ "CCCCCCIJIJIPZFX-C-C-TTTCCCCD-",
    /*  3 */ "NNNNNNIIIIIPZF--N-N----NNNND-",
    /*  4 */ "NNNNNNIJIJIPZF--N-N----NNNND-",
    /*  5 */ "NNNNNNIJIJIPZF--N-N----NNNND-",
    /*  6 */ "NNNNNNIJIJIPZF--N-N----NNNND-",
    /*  7 */ "NNNNNNIJIJIPZF--N-N----NNNND-",
    /*  8 */ "NNNNNN2JIJIPZF--N-N----NNNND-",
    /*  9 */ "NNNNNNIJIJIPZF-LNLNL---NNNNDL",
    /* 10 */ "NNNNNNIJ4JIPZF-LNLNL---NNNNDL",
    /* 11 */ "NNNNNNIJIJ8PZF--N-N----NNNND-",
    /* 12 */ "NNNNNNIJIJIPZF--N-N----NNNND-",
    /* 13 */ "NNNNNNIJIJIPZF--N-N----NNNND-",
    /* 14 */ "NNNNNNIJIJIPZF--N-N----NNNND-",
    /* 15 */ "BBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
    /* 16 */ "TTTTTT----------T-T-T-TTTTT--",
    /* 17 */ "TTTTTT----------T-T--TTTTTT--",
    /* 18 */ "TTTTTT----------T-T-TTTTTTT--",
    /* 19 */ "-BB-BB22448-Z--L-L-L---------",
};

constexpr char kindOf(uint32_t type, uint32_t row) { return kClientToHostKinds[type - 1][row - 1]; }

template <uint32_t Type, uint32_t Row>
uint32_t clientCell(const CellArgs& args) {
    if constexpr (Type == kCChar) return charTextToHost(Row, args);
    else if constexpr (Type == kCWide) return wideTextToHost(Row, args);
    else if constexpr (Type == kCBinary || Type == kCHostForm) return binaryToHost(Row, args);
    else if constexpr (Type >= kCDate && Type <= kCTimestamp) return dateTimeToHost(Type, Row, args);
    else return numberToHost(Type, Row, args);
}

template <std::size_t Index>
constexpr ConversionCell clientToHostEntry() {
    constexpr uint32_t type = Index / kHostRowCount + 1;
    constexpr uint32_t row = Index % kHostRowCount + 1;
    constexpr char kind = kindOf(type, row);
    if constexpr (kind == '2') return swap2Cell;
    else if constexpr (kind == '4') return swap4Cell;
    else if constexpr (kind == '8') return swap8Cell;
    else if constexpr (kind == 'L') return copy4Cell;
    else if constexpr (kind == '-') return convertUnsupported;
    else if constexpr (type == kCHostForm && kind == 'Z') return zonedHostFormToHost;
    else return clientCell<type, row>;
}

template <std::size_t... Index>
constexpr std::array<ConversionCell, sizeof...(Index)> clientToHostTable(std::index_sequence<Index...>) {
    return {clientToHostEntry<Index>()...};
}

// Entry (c - 1) x 29 + (r - 1) converts client type c into row r.
constexpr auto kClientToHost = clientToHostTable(std::make_index_sequence<kClientTypeCount * kHostRowCount>{});

bool argumentsUsable(const uint8_t* source, const uint8_t* target, uint32_t targetLength, const SqlFieldDesc* a,
                     const SqlFieldDesc* b, const uint32_t* outLength) {
    return source != nullptr && outLength != nullptr && a != nullptr && b != nullptr &&
           (target != nullptr || targetLength == 0);
}

// Runs a cell; a work buffer that cannot be allocated gives 8 (not enough memory) instead of an
// exception across the exported entry. The cells release their buffers as the exception leaves.
uint32_t withoutExceptions(ConversionCell cell, const CellArgs& args) {
    try {
        return cell(args);
    } catch (const std::bad_alloc&) {
        return hlx::rc::kOutOfMemory;
    }
}

}  // namespace

HostSqlRow SqlTypeToRow(int32_t typeCode, uint16_t scale) {
    if (typeCode < 0 || typeCode >= 2456) return kRowNone;
    switch ((typeCode & ~1) / 4) {
    case 452 / 4: return kRowChar;
    case 448 / 4: return kRowVarchar;
    case 456 / 4: return kRowLongVarchar;
    case 468 / 4: return kRowGraphic;
    case 464 / 4: return kRowVargraphic;
    case 472 / 4: return kRowLongVargraphic;
    case 500 / 4: return scale != 0 ? kRowSmallintScaled : kRowSmallint;
    case 496 / 4: return scale != 0 ? kRowIntegerScaled : kRowInteger;
    case 492 / 4: return kRowBigint;
    case 484 / 4: return kRowDecimal;
    case 488 / 4: return kRowNumeric;
    case 480 / 4: return kRowFloat;
    case 404 / 4: return kRowBlob;
    case 960 / 4: return kRowBlobLocator;
    case 408 / 4: return kRowClob;
    case 964 / 4: return kRowClobLocator;
    case 412 / 4: return kRowDbclob;
    case 968 / 4: return kRowDbclobLocator;
    case 384 / 4: return kRowDate;
    case 388 / 4: return kRowTime;
    case 392 / 4: return kRowTimestamp;
    case 396 / 4: return kRowDatalink;
    case 904 / 4: return kRowRowid;
    case 912 / 4: return kRowBinary;
    case 908 / 4: return kRowVarbinary;
    case 996 / 4: return kRowDecfloat;
    case 2452 / 4: return kRowXml;
    default: return kRowNone;
    }
}

uint32_t convertUnsupported(const CellArgs& args) {
    *args.outLength = 0;
    return kConvNotPossible;
}

ConversionCell hostToClientCell(HostSqlRow row, uint32_t clientType) {
    if (row < 1 || row > kHostRowCount || clientType < 1 || clientType > kClientTypeCount) return convertUnsupported;
    return kHostToClient[(row - 1) * kClientTypeCount + (clientType - 1)];
}

ConversionCell clientToHostCell(uint32_t clientType, HostSqlRow row) {
    if (row < 1 || row > kHostRowCount || clientType < 1 || clientType > kClientTypeCount) return convertUnsupported;
    return kClientToHost[(clientType - 1) * kHostRowCount + (row - 1)];
}

uint32_t ConvertHostToC(int32_t hostType, int32_t clientType, const uint8_t* source, uint8_t* target,
                        uint32_t sourceLength, uint32_t targetLength, const SqlFieldDesc* hostDesc,
                        const SqlFieldDesc* clientDesc, uint32_t* outLength, NlConvertResult* result,
                        const ConvertOptions* options) {
    HostSqlRow row = SqlTypeToRow(hostType, hostDesc ? hostDesc->scale : 0);
    if (clientType < 1 || clientType > static_cast<int32_t>(kClientTypeCount) || row == kRowNone) return kConvInvalidType;
    if (!argumentsUsable(source, target, targetLength, hostDesc, clientDesc, outLength)) return kConvInvalidData;
    return withoutExceptions(hostToClientCell(row, static_cast<uint32_t>(clientType)),
                             {source, target, sourceLength, targetLength, hostDesc, clientDesc, outLength, result, options});
}

uint32_t ConvertCToHost(int32_t clientType, int32_t hostType, const uint8_t* source, uint8_t* target,
                        uint32_t sourceLength, uint32_t targetLength, const SqlFieldDesc* clientDesc,
                        const SqlFieldDesc* hostDesc, uint32_t* outLength, NlConvertResult* result,
                        const ConvertOptions* options) {
    HostSqlRow row = SqlTypeToRow(hostType, hostDesc ? hostDesc->scale : 0);
    if (clientType < 1 || clientType > static_cast<int32_t>(kClientTypeCount) || row == kRowNone) return kConvInvalidType;
    if (!argumentsUsable(source, target, targetLength, clientDesc, hostDesc, outLength)) return kConvInvalidData;
    // A target of length 0 may be null; the varying rows still write their count in front of it.
    uint8_t prefixOnly[4];
    if (target == nullptr) target = prefixOnly;
    return withoutExceptions(clientToHostCell(static_cast<uint32_t>(clientType), row),
                             {source, target, sourceLength, targetLength, clientDesc, hostDesc, outLength, result, options});
}
