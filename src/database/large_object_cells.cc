// Host BLOB values (hexadecimal text or raw bytes) and the 4-byte handles of the locator and XML
// rows (handed over as they lie, without a change of byte order) into client types.
#include "database/cell_support.h"
#include "database/host_to_client_cells.h"
#include "database/string_cell_support.h"

using namespace hlx::database;

uint32_t hostBlobToClient(uint32_t clientType, const CellArgs& args) {
    HostData data;
    if (uint32_t code = readHostData(args, 4, 1, &data)) return code;
    uint32_t offset = args.sourceDesc->offset;
    if (offset > data.length) return refuseSource(args);
    const uint8_t* bytes = data.bytes + offset;
    uint32_t m = data.length - offset;
    switch (clientType) {
    case kCChar: return hexTextTarget(false, bytes, m, args);
    case kCWide: return hexTextTarget(true, bytes, m, args);
    case kCBinary: return copyRaw(bytes, m, args.target, args.targetLength, args.outLength, kConvBinaryTruncated);
    default: return convertUnsupported(args);
    }
}

uint32_t hostLocatorToClient(uint32_t clientType, const CellArgs& args) {
    constexpr uint32_t kLocatorSize = 4;
    if (clientType != kCU32 && clientType != kCI32 && clientType != kCBinary && clientType != kCHostForm)
        return convertUnsupported(args);
    if (args.sourceLength < kLocatorSize) return refuseSource(args);
    return copyRaw(args.source, kLocatorSize, args.target, args.targetLength, args.outLength, kConvBinaryTruncated);
}
