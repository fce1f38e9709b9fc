/*
 * Gathers what a connection needs to know before it opens: system name, port, service name, tuning
 * and the source of a cancel. The constructor picks the service's table row and loads the tuning;
 * later getters prefer an override held here and otherwise go back to the table. The system
 * properties are read through a pointer at each call, so later changes to them show up in the
 * names, the port column and the callback, but not in tuning already loaded.
 */
#include "transport/pi_co_parms.h"

#include <cstring>
#include <new>

#include "config/pi_co_scfg.h"
#include "platform/tuning_block.h"
#include "service/trace_stream.h"
#include "transport/pi_co_security_link.h"
#include "transport/pi_co_system_attrs.h"

namespace {
constexpr uint32_t kMaxSendBufSize = 65536;
// 32 characters and the terminator.
constexpr uint32_t kServiceNameBufferSize = 33;
}  // namespace

PiCoParms::PiCoParms(uint32_t serviceNumber, PiCoSystemAttrs* systemAttrs) : attrs(systemAttrs) {
    const hlx::transport::ServiceRow& row = hlx::transport::serviceRow(serviceNumber);
    portOverride = 0;
    perfType = hlx::tuning::performanceTypeOf(serviceNumber);
    // Stored in range, so that later lookups hit the same row as the record: a service number past
    // the table is kept as 0.
    service = serviceNumber < hlx::transport::kServiceCount ? serviceNumber : 0;
    serviceNameOverride = nullptr;
    serviceNameOverrideLength = 0;
    serviceRecord = row.record;
    // Has to come last, because it uses service for the value name and attrs for the system name.
    loadTuning(static_cast<int32_t>(perfType));
}

PiCoParms::~PiCoParms() { delete[] serviceNameOverride; }

// Exactly 1 selects column 1; any other value, or no properties at all, selects column 0.
uint32_t PiCoParms::sslColumn() const { return attrs != nullptr && attrs->sslEnabled == 1 ? 1 : 0; }

const char* PiCoParms::getSystemName() const {
    if (attrs == nullptr) return "";
    // The security object's name takes precedence over the one in the properties.
    if (attrs->pSecurity != nullptr) return attrs->pSecurity->getSystemName();
    return attrs->systemName != nullptr ? attrs->systemName : "";
}

const char16_t* PiCoParms::getSystemNameW() const {
    if (attrs == nullptr) return u"";
    if (attrs->pSecurity != nullptr) return attrs->pSecurity->getSystemNameW();
    return attrs->systemNameW != nullptr ? attrs->systemNameW : u"";
}

uint16_t PiCoParms::getRemotePort() const {
    if (portOverride != 0) return static_cast<uint16_t>(portOverride);
    return hlx::transport::serviceRow(service).port[sslColumn()];
}

void PiCoParms::setServiceName(const char* name) {
    // Null is ignored and does not remove an earlier override.
    if (name == nullptr) return;
    if (serviceNameOverride == nullptr) {
        // Allocated once and reused by later calls. When memory runs out the name in force stays
        // the table's, since the length is still 0.
        serviceNameOverride = new (std::nothrow) char[kServiceNameBufferSize];
        if (serviceNameOverride == nullptr) return;
    }
    // A 40-character name keeps 32 and gets length 33. An empty name gets length 1.
    size_t kept = strnlen(name, kServiceNameBufferSize - 1);
    std::memcpy(serviceNameOverride, name, kept);
    serviceNameOverride[kept] = '\0';
    serviceNameOverrideLength = static_cast<uint32_t>(kept + 1);
}

const char* PiCoParms::getServiceName() const {
    // The length, not the text, tells whether an override is set, so an empty name given to
    // setServiceName still hides the table's name.
    if (serviceNameOverrideLength != 0) return serviceNameOverride;
    return hlx::transport::serviceRow(service).name[sslColumn()];
}

uint32_t PiCoParms::getServiceNameLength() const {
    if (serviceNameOverrideLength != 0) return serviceNameOverrideLength;
    return hlx::transport::serviceRow(service).nameLength[sslColumn()];
}

uint32_t PiCoParms::serviceNameMsgId(uint32_t serviceNumber) {
    return hlx::transport::serviceRow(serviceNumber).record->displayNameMsgId;
}

uint32_t PiCoParms::getServiceNameMsgId() const { return serviceNameMsgId(service); }

// Ignores stored values and any perfType set on an object. The block must have room for kBlockSize
// bytes.
uint8_t* PiCoParms::getDefaultTuning(uint8_t* block, uint32_t serviceNumber) {
    hlx::tuning::defaultBlockOf(serviceNumber, block);
    return block;
}

void PiCoParms::loadTuning(int32_t type) {
    uint32_t row = static_cast<uint32_t>(type);
    // The unsigned cast makes a negative type large, so -1 falls back to row 1 just as 8 does.
    if (row >= 8) row = 1;
    // These words stay in force only when the configuration call below returns non-zero.
    tuning = PiCoTuning::fromWords(hlx::tuning::builtInRow(1));
    uint8_t defaults[hlx::tuning::kBlockSize];
    uint8_t stored[hlx::tuning::kBlockSize];
    hlx::tuning::encode(hlx::tuning::builtInRow(row), defaults);
    // The buffer starts out as the built-in row, so it is never decoded uninitialized.
    std::memcpy(stored, defaults, sizeof(stored));
    char name[12];
    // Twelve bytes hold the longest 32-bit number, ten digits, with its terminator.
    std::snprintf(name, sizeof(name), "%u", service);
    PiCoSCfg config;
    if (config.getBinaryAttribute(name, getSystemName(), stored, defaults, hlx::tuning::kBlockSize, nullptr) == 0) {
        tuning = PiCoTuning::fromWords(hlx::tuning::decode(stored));
    }
    perfType = row;
}

void PiCoParms::setSendBufSizeAndThold(uint32_t size, uint32_t threshold) {
    if (size > kMaxSendBufSize) size = kMaxSendBufSize;
    if (threshold > kMaxSendBufSize) threshold = kMaxSendBufSize;
    // Raised after both are clamped, so the size cannot pass the limit: size 1000 with threshold
    // 70000 gives 65536 for both.
    if (size < threshold) size = threshold;
    tuning.sendCacheSize = size;
    tuning.sendThreshHold = threshold;
}

PiCoCallback* PiCoParms::callbackInForce() {
    if (attrs != nullptr && attrs->callback != nullptr) return attrs->callback;
    return &callback;
}

uint32_t PiCoParms::cancelInForce() {
    uint32_t word = callbackInForce()->cancel.load();
    // A cancel on the callback wins, and its code is what the connect stops with; this
    // connection's own flag counts only while that word is 0.
    return word != 0 ? word : connectCancel.load();
}

void PiCoParms::dump(TraceStream& trace) {
    if (!trace.isActive()) return;
    // Stands in for missing properties, so that the line below can print zeros without testing
    // attrs for each field.
    const PiCoSystemAttrs empty{};
    const PiCoSystemAttrs& a = attrs != nullptr ? *attrs : empty;
    uint32_t flags = serviceRecord->flags;
    trace << "PiCoParms Dump: systemName: " << getSystemName() << " ipAddressLookupMode: " << a.ipAddressLookupMode
          << " portLookupMode: " << a.portLookupMode << " sslEnabled: " << a.sslEnabled
          << " ipAddrOverride: " << a.ipAddrOverride << " callback: " << toHex(static_cast<const void*>(callbackInForce()))
          << " pSecurity: " << toHex(static_cast<const void*>(a.pSecurity)) << " timeout: " << a.timeout
          << " rcvThread: " << ((flags & hlx::transport::kRcvThread) != 0 ? 1u : 0u)
          << " flowStartServer: " << ((flags & hlx::transport::kFlowStartServer) != 0 ? 1u : 0u)
          << " workQ: " << ((flags & hlx::transport::kWorkQ) != 0 ? 1u : 0u)
          << " serverID: " << toHex(serviceRecord->serverId) << " remotePort: " << static_cast<uint32_t>(getRemotePort())
          << " perfType: " << perfType << " service: " << service << " serviceName: " << getServiceName()
          << " recvCacheSize: " << tuning.recvCacheSize << " sendCacheSize: " << tuning.sendCacheSize
          << " sendThreshHold: " << tuning.sendThreshHold << " sendMaxCount: " << tuning.sendMaxCount
          << " flushSendsAll: " << (tuning.flushSendsAll() ? 1u : 0u) << " wsSendBufferSize: " << tuning.wsSendBufferSize
          << " wsRecvBufferSize: " << tuning.wsRecvBufferSize << " nagleEnabled: " << (tuning.nagleEnabled() ? 1u : 0u)
          << " keepAlivesEnabled: " << (tuning.keepAlivesEnabled() ? 1u : 0u)
          << " bindRandom:  " << (tuning.bindRandom() ? 1u : 0u) << " sendTimeout: " << tuning.sendTimeout
          << " recvTimeout: " << tuning.recvTimeout << " sendMaxSize: " << tuning.sendMaxSize << std::endl;
}
