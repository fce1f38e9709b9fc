// The frame of the database value conversions: one call converts one host SQL value into one client
// data type (`ConvertHostToC`) or the reverse (`ConvertCToHost`). The host type code selects one of 29
// rows, the client type one of 19 columns, and a fixed table names the cell that converts the pair.
//
// Every host binary value is big-endian; every client integer and floating-point value is in the
// machine's byte order. All lengths are the caller's: a cell never reads more than the source length
// nor writes more than the target length. A host value whose own length prefix, offset or format
// claims more than the source length holds is refused with 31005: the source length must cover the
// whole value. The conversions keep no state and are safe on any thread.
#ifndef HLX_DATABASE_CONVERSION_FRAME_H
#define HLX_DATABASE_CONVERSION_FRAME_H

#include <cstdint>

#include "nls/convert/nl_convert_result.h"
#include "os/win_types.h"

// The field descriptor of one side of a conversion; the cells only read it.
struct SqlFieldDesc {
    uint16_t scale;              // decimal fraction digits
    uint16_t precision;          // total digits (numeric records; 16 or 34 for DECFLOAT)
    uint16_t ccsid;              // coded character set of character data
    uint32_t offset;             // host side: leading data bytes to skip
    uint16_t dateTimeFormat;     // host side: date or time format code
    uint16_t dateTimeSeparator;  // host side: separator code
};

// The conversion options, in the caller's layout. The reserved words belong to the callers.
struct ConvertOptions {
    uint32_t reserved0;
    uint8_t padFlag;             // pad fixed-length host fields
    uint16_t outputSeparator;    // 1: comma, else full stop, when a number becomes text
    uint32_t reserved1;
    uint32_t reserved2;
    uint16_t inputSeparator;     // the same coding, when text becomes a DECFLOAT value
    uint16_t textCcsid;          // CCSID of client date text in no standard form
    uint32_t rounding;           // rounding code of DECFLOAT results
};

// The return codes of the conversions (0 is success).
constexpr uint32_t kConvBinaryTruncated = 31001;
constexpr uint32_t kConvNotPossible = 31002;
constexpr uint32_t kConvTextTruncated = 31003;
constexpr uint32_t kConvOutOfRange = 31004;
constexpr uint32_t kConvInvalidData = 31005;
constexpr uint32_t kConvInvalidType = 31006;
constexpr uint32_t kConvFractionTruncated = 31007;
constexpr uint32_t kConvUnsupportedTimeFormat = 31008;
constexpr uint32_t kConvYearOutOfRange = 31009;
constexpr uint32_t kConvPartLost = 31010;
constexpr uint32_t kConvValueCut = 31011;
constexpr uint32_t kConvIntegerOutOfRange = 31012;
constexpr uint32_t kConvDecFloatDivision = 31013;
constexpr uint32_t kConvDecFloatClamped = 31014;
constexpr uint32_t kConvDecFloatInvalidContext = 31015;
constexpr uint32_t kConvDecFloatInvalidOperation = 31016;
constexpr uint32_t kConvDecFloatUnderflow = 31017;
constexpr uint32_t kConvDecFloatOverflow = 31018;
constexpr uint32_t kConvDecFloatStorage = 31019;
constexpr uint32_t kConvDecFloatInexact = 31020;
constexpr uint32_t kConvDecFloatSubnormal = 31021;

// Rows of the host SQL types, 1 to 29; 0 is a type code without a row.
enum HostSqlRow : uint32_t {
    kRowNone = 0,
    kRowChar = 1, kRowVarchar, kRowLongVarchar, kRowGraphic, kRowVargraphic, kRowLongVargraphic,
    kRowSmallint, kRowSmallintScaled, kRowInteger, kRowIntegerScaled, kRowBigint,
    kRowDecimal, kRowNumeric, kRowFloat,
    kRowBlob, kRowBlobLocator, kRowClob, kRowClobLocator, kRowDbclob, kRowDbclobLocator,
    kRowDate, kRowTime, kRowTimestamp, kRowDatalink, kRowRowid, kRowBinary, kRowVarbinary,
    kRowDecfloat, kRowXml,
};
constexpr uint32_t kHostRowCount = 29;

// Client data types, 1 to 19.
enum ClientCType : uint32_t {
    kCChar = 1, kCWide, kCBit, kCNumeric, kCU8, kCI8, kCU16, kCI16, kCU32, kCI32, kCI64, kCU64,
    kCFloat, kCDouble, kCBinary, kCDate, kCTime, kCTimestamp, kCHostForm,
};
constexpr uint32_t kClientTypeCount = 19;

// The arguments of one conversion routine, as the conversion entries received them.
struct CellArgs {
    const uint8_t* source;
    uint8_t* target;
    uint32_t sourceLength;
    uint32_t targetLength;
    const SqlFieldDesc* sourceDesc;  // the source side's descriptor
    const SqlFieldDesc* targetDesc;  // the target side's descriptor
    uint32_t* outLength;
    NlConvertResult* result;         // the character-conversion result; may be null
    const ConvertOptions* options;
};

// One conversion routine.
using ConversionCell = uint32_t (*)(const CellArgs& args);

// The row of a host type code; SMALLINT and INTEGER with a scale other than 0 are the scaled rows.
HostSqlRow SqlTypeToRow(int32_t typeCode, uint16_t scale);

// The cell of an unsupported pair: out-length 0, 31002.
uint32_t convertUnsupported(const CellArgs& args);

// The cell the tables hold for a pair (never null).
ConversionCell hostToClientCell(HostSqlRow row, uint32_t clientType);
ConversionCell clientToHostCell(uint32_t clientType, HostSqlRow row);

// Host value to client value. 31006 without touching the out-length when the client type is not
// 1 to 19 or the type code has no row; 31005 for a null source, out-length or descriptor, or a null
// target with a target length; else the cell's code.
HLX_EXPORT uint32_t ConvertHostToC(int32_t hostType, int32_t clientType, const uint8_t* source,
                                   uint8_t* target, uint32_t sourceLength, uint32_t targetLength,
                                   const SqlFieldDesc* hostDesc, const SqlFieldDesc* clientDesc,
                                   uint32_t* outLength, NlConvertResult* result,
                                   const ConvertOptions* options);

// Client value to host value; the row comes from the type code and the host descriptor's scale.
HLX_EXPORT uint32_t ConvertCToHost(int32_t clientType, int32_t hostType, const uint8_t* source,
                                   uint8_t* target, uint32_t sourceLength, uint32_t targetLength,
                                   const SqlFieldDesc* clientDesc, const SqlFieldDesc* hostDesc,
                                   uint32_t* outLength, NlConvertResult* result,
                                   const ConvertOptions* options);

#endif
