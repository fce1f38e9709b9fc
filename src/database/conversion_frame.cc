/*
 * Chooses the routine that converts one host value to or from a client type, and calls it. At
 * compile time the family text below is expanded into a flat table of function pointers, one for
 * each pair of host row and client type; the reverse direction picks its cell in a small function
 * instead. A call maps the SQL type code to a row, refuses bad types and then bad pointers, and
 * passes its arguments to the chosen cell as one CellArgs. The cells rely on those checks having
 * been made, so the order inside the two Convert entries matters.
 */
#include "database/conversion_frame.h"

#include <array>
#include <cstddef>
#include <utility>

#include "database/host_to_client_cells.h"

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

// Both numbers count from 1, so 1 is taken off each. The table below is evaluated at compile time,
// where an index outside the text fails the build instead of reading stray memory.
constexpr char familyOf(uint32_t row, uint32_t type) { return kHostToClientFamilies[row - 1][type - 1]; }

// The numeric rows, whose binary column is a raw copy of their own family.
constexpr bool isNumericRow(uint32_t row) { return row >= kRowSmallint && row <= kRowFloat; }

// Row and client type are template arguments so that each pair becomes a plain function with the
// ConversionCell signature, which a table can hold. The same holds for the wrappers below.
template <uint32_t Row, uint32_t Type>
uint32_t numericCell(const CellArgs& args) {
    // The first argument of the integer routines is the host width in bytes. Only rows that pass
    // isNumericRow are instantiated here, so the default stands for kRowFloat alone.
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
    // The default answers 2 for whatever row is not named, numeric rows included, so this may be
    // asked only for character and graphic rows. A new fixed-length row needs a case of its own,
    // or its first two data bytes would be taken for a count.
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

// Turns a flat index back into its pair. Index 121 gives 121 / 19 + 1 = row 7 and 121 % 19 + 1 =
// type 8, whose letter is '2', so the entry is swap2Cell.
template <std::size_t Index>
constexpr ConversionCell hostToClientEntry() {
    constexpr uint32_t row = Index / kClientTypeCount + 1;
    constexpr uint32_t type = Index % kClientTypeCount + 1;
    constexpr char family = familyOf(row, type);
    // The order of the tests carries meaning. The digits and '-' must come before isNumericRow,
    // which would otherwise claim every column of rows 7 to 14. The letter R is not tested at all:
    // such an entry falls through to the tests on the row and ends in the cell of the row's own
    // family, which then sees client type 15.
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
    // The pack expands in index order, which keeps the array in step with the index formula of
    // hostToClientCell.
    return {hostToClientEntry<Index>()...};
}

// Entry (r - 1) x 19 + (c - 1) converts row r into client type c.
constexpr auto kHostToClient = hostToClientTable(std::make_index_sequence<kHostRowCount * kClientTypeCount>{});

// The client-to-host cells built here: the byte swaps of the integer rows and the NUMERIC host form.
constexpr ConversionCell clientToHostEntry(uint32_t type, uint32_t row) {
    // Reversing the bytes of a value is its own inverse, so the swap cells of the host-to-client
    // table serve this direction as well. Both the scaled and the unscaled rows take them.
    bool smallint = row == kRowSmallint || row == kRowSmallintScaled;
    bool integer = row == kRowInteger || row == kRowIntegerScaled;
    if (smallint && (type == kCI16 || type == kCHostForm)) return swap2Cell;
    if (integer && (type == kCI32 || type == kCHostForm)) return swap4Cell;
    if (row == kRowBigint && (type == kCI64 || type == kCHostForm)) return swap8Cell;
    if (row == kRowNumeric && type == kCHostForm) return zonedHostFormToHost;
    return convertUnsupported;
}

bool argumentsUsable(const uint8_t* source, const uint8_t* target, uint32_t targetLength, const SqlFieldDesc* a,
                     const SqlFieldDesc* b, const uint32_t* outLength) {
    // A null target passes when the target length is 0, which lets a caller ask without a buffer.
    // The result and options pointers are not tested, because both may be null, and a cell has to
    // allow for that.
    return source != nullptr && outLength != nullptr && a != nullptr && b != nullptr &&
           (target != nullptr || targetLength == 0);
}

}  // namespace

// Dividing by 4 folds four neighbouring codes into one case: 452 to 455 all give 113 and so
// kRowChar. The scale matters only for codes 500 and 496; BIGINT has one row whatever its scale.
HostSqlRow SqlTypeToRow(int32_t typeCode, uint16_t scale) {
    // 2456 is the first code past the group of 2452, the highest one with a row.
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

// Writes through the out-length without a test, so a direct caller must pass a valid pointer; the
// Convert entries have checked it by then.
uint32_t convertUnsupported(const CellArgs& args) {
    *args.outLength = 0;
    return kConvNotPossible;
}

ConversionCell hostToClientCell(HostSqlRow row, uint32_t clientType) {
    // Row 0 must be caught before the subtraction below, where the unsigned result would wrap and
    // index far outside the table. Returning a real cell spares callers a null test.
    if (row < 1 || row > kHostRowCount || clientType < 1 || clientType > kClientTypeCount) return convertUnsupported;
    return kHostToClient[(row - 1) * kClientTypeCount + (clientType - 1)];
}

// Follows the same range rule as hostToClientCell, but with the arguments in the order client
// type, row.
ConversionCell clientToHostCell(uint32_t clientType, HostSqlRow row) {
    if (row < 1 || row > kHostRowCount || clientType < 1 || clientType > kClientTypeCount) return convertUnsupported;
    return clientToHostEntry(clientType, row);
}

uint32_t ConvertHostToC(int32_t hostType, int32_t clientType, const uint8_t* source, uint8_t* target,
                        uint32_t sourceLength, uint32_t targetLength, const SqlFieldDesc* hostDesc,
                        const SqlFieldDesc* clientDesc, uint32_t* outLength, NlConvertResult* result,
                        const ConvertOptions* options) {
    // The descriptor is read before it has been checked, hence the fallback to scale 0. That lets
    // an invalid type be reported as 31006 even when the descriptor is null; a valid type with a
    // null descriptor is refused two lines further on.
    HostSqlRow row = SqlTypeToRow(hostType, hostDesc ? hostDesc->scale : 0);
    // The comparison is signed so that a negative client type is refused before the cast to
    // unsigned below.
    if (clientType < 1 || clientType > static_cast<int32_t>(kClientTypeCount) || row == kRowNone) return kConvInvalidType;
    // The out-length may itself be the null pointer, so this refusal leaves it unwritten.
    if (!argumentsUsable(source, target, targetLength, hostDesc, clientDesc, outLength)) return kConvInvalidData;
    // The braces fill CellArgs by position, so the order must follow the fields of the struct.
    // Here the host descriptor is the source side.
    return hostToClientCell(row, static_cast<uint32_t>(clientType))(
        {source, target, sourceLength, targetLength, hostDesc, clientDesc, outLength, result, options});
}

uint32_t ConvertCToHost(int32_t clientType, int32_t hostType, const uint8_t* source, uint8_t* target,
                        uint32_t sourceLength, uint32_t targetLength, const SqlFieldDesc* clientDesc,
                        const SqlFieldDesc* hostDesc, uint32_t* outLength, NlConvertResult* result,
                        const ConvertOptions* options) {
    // The scale still comes from the host descriptor, which is the target side in this direction.
    HostSqlRow row = SqlTypeToRow(hostType, hostDesc ? hostDesc->scale : 0);
    if (clientType < 1 || clientType > static_cast<int32_t>(kClientTypeCount) || row == kRowNone) return kConvInvalidType;
    if (!argumentsUsable(source, target, targetLength, clientDesc, hostDesc, outLength)) return kConvInvalidData;
    // The client descriptor now goes in the source position and the host descriptor in the target
    // position, the reverse of ConvertHostToC.
    return clientToHostCell(static_cast<uint32_t>(clientType), row)(
        {source, target, sourceLength, targetLength, clientDesc, hostDesc, outLength, result, options});
}
