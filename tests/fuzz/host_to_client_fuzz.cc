// Arbitrary host values, type codes and descriptors through both conversion entries; the source and
// target buffers are exactly as long as the lengths passed, so any read or write past them is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "database/conversion_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) return 0;
    int32_t hostType = static_cast<int16_t>(data[0] << 8 | data[1]);
    int32_t clientType = static_cast<int32_t>(data[2] % 22) - 1;
    SqlFieldDesc host{};
    host.scale = static_cast<uint16_t>(data[3] << 8 | data[4]);
    SqlFieldDesc client{};
    client.precision = static_cast<uint16_t>(data[5] << 8 | data[6]);
    client.scale = static_cast<uint16_t>(data[7] << 8 | data[8]);
    uint32_t targetLength = static_cast<uint32_t>(data[9] << 8 | data[10]) % 512;
    bool toHost = data[11] & 1;
    std::vector<uint8_t> source(data + 12, data + size);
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
