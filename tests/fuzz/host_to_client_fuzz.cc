// Arbitrary host values, type codes and descriptors through both conversion entries; the source and
// target buffers are exactly as long as the lengths passed, so any read or write past them is caught.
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
    source.shrink_to_fit();
    std::vector<uint8_t> target(targetLength);
    uint8_t empty = 0;
    const uint8_t* sourcePointer = source.empty() ? &empty : source.data();
    uint8_t* targetPointer = target.empty() ? nullptr : target.data();
    ConvertOptions options{};
    NlConvertResult result{};
    uint32_t outLength = 0;
    if (toHost)
        ConvertCToHost(clientType, hostType, sourcePointer, targetPointer, static_cast<uint32_t>(source.size()),
                       targetLength, &client, &host, &outLength, &result, &options);
    else
        ConvertHostToC(hostType, clientType, sourcePointer, targetPointer, static_cast<uint32_t>(source.size()),
                       targetLength, &host, &client, &outLength, &result, &options);
    return 0;
}
