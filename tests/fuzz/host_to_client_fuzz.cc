// Arbitrary host values, type codes and descriptors through both conversion entries; the target
// buffer is exactly as long as the length passed (with the length prefix of a varying host row in
// front, client to host), and so is a host source, so any read or write past
// them is caught. A client source is followed by 32 zero bytes: the fixed-size client values (up to
// the 19-byte numeric record) are read whatever the length, and the TIMESTAMP and DECFLOAT texts
// are zero-ended by contract. The options' pad flag, separators and rounding code come from the input.
// The host descriptor's CCSID (binary, UTF-8, single-byte, Unicode and double-byte graphic), offset,
// date-time format and precision come from the input, so that length prefixes, offsets and short
// fixed-width texts reach the string, large-object, date-time and decimal-float rows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "database/conversion_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHeader = 16;
    if (size < kHeader) return 0;
    static constexpr uint16_t kCcsids[8] = {37, 65535, 1208, 13488, 1200, 300, 835, 0};
    int32_t hostType = static_cast<int16_t>(data[0] << 8 | data[1]);
    int32_t clientType = static_cast<int32_t>(data[2] % 22) - 1;
    SqlFieldDesc host{};
    host.scale = static_cast<uint16_t>(data[3] << 8 | data[4]);
    SqlFieldDesc client{};
    client.precision = static_cast<uint16_t>(data[5] << 8 | data[6]);
    client.scale = static_cast<uint16_t>(data[7] << 8 | data[8]);
    uint32_t targetLength = static_cast<uint32_t>(data[9] << 8 | data[10]) % 512;
    bool toHost = data[11] & 1;
    host.ccsid = kCcsids[data[12] % 8];
    client.ccsid = (data[12] & 0x80) ? 1202 : 1252;
    host.offset = (data[13] & 0x80) ? 0xFFFFFF00u | data[13] : data[13] % 40;
    host.dateTimeFormat = data[14] % 10;
    host.dateTimeSeparator = data[14] / 10 % 6;
    host.precision = (data[15] & 1) ? 16 : 34;
    std::vector<uint8_t> source(data + kHeader, data + size);
    if (toHost) source.resize(source.size() + 32, 0);
    source.shrink_to_fit();
    uint32_t sourceLength = static_cast<uint32_t>(size - kHeader);
    // Client to host, the target length counts the data after a varying row's length prefix.
    uint32_t prefix = 0;
    switch (SqlTypeToRow(hostType, host.scale)) {
    case kRowVarchar: case kRowLongVarchar: case kRowVargraphic: case kRowLongVargraphic:
    case kRowDatalink: case kRowRowid: case kRowVarbinary: prefix = 2; break;
    case kRowBlob: case kRowClob: case kRowDbclob: prefix = 4; break;
    default: break;
    }
    std::vector<uint8_t> target(targetLength + (toHost ? prefix : 0));
    uint8_t empty = 0;
    const uint8_t* sourcePointer = source.empty() ? &empty : source.data();
    uint8_t* targetPointer = target.empty() ? nullptr : target.data();
    ConvertOptions options{};
    options.padFlag = data[15] >> 7;
    options.outputSeparator = (data[15] >> 6) & 1;
    options.inputSeparator = (data[15] >> 5) & 1;
    options.rounding = (data[15] >> 1) & 0xF;
    options.textCcsid = 1252;
    NlConvertResult result{};
    uint32_t outLength = 0;
    if (toHost)
        ConvertCToHost(clientType, hostType, sourcePointer, targetPointer, sourceLength,
                       targetLength, &client, &host, &outLength, &result, &options);
    else
        ConvertHostToC(hostType, clientType, sourcePointer, targetPointer, sourceLength,
                       targetLength, &host, &client, &outLength, &result, &options);
    return 0;
}
