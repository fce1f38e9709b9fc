#include "transport/pi_co_parms.h"

#include <cstring>
#include <new>

#include "transport/pi_co_system_attrs.h"
#include "config/pi_co_scfg.h"
#include "service/trace_stream.h"
#include "transport/tuning_block.h"

namespace hlx::tuning {

namespace {

constexpr uint32_t kMaxSend = 2147483647u;

// recvCacheSize, sendCacheSize, sendThreshHold, sendMaxCount, wsSendBufferSize, wsRecvBufferSize,
// option bits, sendTimeout, recvTimeout, sendMaxSize, five further words.
constexpr Words kRows[8] = {
    {0, 0, 0, 0, kNotSet, kNotSet, 1, 0, 0, kMaxSend, 0, 0, 0, 0, 0},
    {0, 8192, 8192, 999, kNotSet, kNotSet, 1, 0, 0, kMaxSend, 0, 0, 0, 0, 0},
    {0, 16384, 16384, 999, 16384, kNotSet, 1, 0, 0, kMaxSend, 0, 0, 0, 0, 0},
    {0, 1024, 1024, 1, kNotSet, 16384, 1, 0, 0, kMaxSend, 0, 0, 0, 0, 0},
    {0, 32768, 32768, 999, 32768, 32768, 5, 0, 0, kMaxSend, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, kNotSet, kNotSet, 1, 0, 0, kMaxSend, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, kNotSet, kNotSet, 7, 0, 0, kMaxSend, 0, 0, 0, 0, 0},
    {0, 32768, 32768, 999, 1000000, 1000000, 1, 0, 0, kMaxSend, 0, 0, 0, 0, 0},
};

}  // namespace

const Words& builtInRow(uint32_t performanceType) { return kRows[performanceType < 8 ? performanceType : 0]; }

uint32_t performanceTypeOf(uint32_t service) {
    return service < kServiceCount ? hlx::transport::serviceRow(service).perfType : 0;
}

void encode(const Words& words, uint8_t* block) {
    for (uint32_t i = 0; i < kWordCount; ++i) {
        for (uint32_t b = 0; b < 4; ++b) block[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    }
}

Words decode(const uint8_t* block) {
    Words words{};
    for (uint32_t i = 0; i < kWordCount; ++i) {
        uint32_t w = 0;
        for (uint32_t b = 0; b < 4; ++b) w |= static_cast<uint32_t>(block[i * 4 + b]) << (8 * b);
        words[i] = w;
    }
    return words;
}

}  // namespace hlx::tuning

PiCoTuning PiCoTuning::fromWords(const hlx::tuning::Words& w) {
    PiCoTuning t;
    t.recvCacheSize = w[0];
    t.sendCacheSize = w[1];
    t.sendThreshHold = w[2];
    t.sendMaxCount = w[3];
    t.wsSendBufferSize = w[4];
    t.wsRecvBufferSize = w[5];
    t.flags = w[6];
    t.sendTimeout = w[7];
    t.recvTimeout = w[8];
    t.sendMaxSize = w[9];
    for (uint32_t i = 0; i < 5; ++i) t.reserved[i] = w[10 + i];
    return t;
}

hlx::tuning::Words PiCoTuning::toWords() const {
    return {recvCacheSize, sendCacheSize, sendThreshHold, sendMaxCount, wsSendBufferSize, wsRecvBufferSize,
            flags, sendTimeout, recvTimeout, sendMaxSize, reserved[0], reserved[1], reserved[2], reserved[3],
            reserved[4]};
}

namespace {
constexpr uint32_t kMaxSendBufSize = 65536;
constexpr uint32_t kServiceNameBufferSize = 33;
}  // namespace

PiCoParms::PiCoParms(uint32_t serviceNumber, PiCoSystemAttrs* systemAttrs) : attrs(systemAttrs) {
    const hlx::transport::ServiceRow& row = hlx::transport::serviceRow(serviceNumber);
    portOverride = 0;
    perfType = row.perfType;
    service = serviceNumber < hlx::transport::kServiceCount ? serviceNumber : 0;
    serviceNameOverride = nullptr;
    serviceNameOverrideLength = 0;
    serviceRecord = row.record;
    loadTuning(static_cast<int32_t>(row.perfType));
}

PiCoParms::~PiCoParms() { delete[] serviceNameOverride; }

uint32_t PiCoParms::sslColumn() const { return attrs != nullptr && attrs->sslEnabled == 1 ? 1 : 0; }

const char* PiCoParms::getSystemName() const {
    if (attrs == nullptr) return "";
    return attrs->systemName != nullptr ? attrs->systemName : "";
}

const char16_t* PiCoParms::getSystemNameW() const {
    if (attrs == nullptr) return u"";
    return attrs->systemNameW != nullptr ? attrs->systemNameW : u"";
}

uint16_t PiCoParms::getRemotePort() const {
    if (portOverride != 0) return static_cast<uint16_t>(portOverride);
    return hlx::transport::serviceRow(service).port[sslColumn()];
}

void PiCoParms::setServiceName(const char* name) {
    if (name == nullptr) return;
    if (serviceNameOverride == nullptr) {
        serviceNameOverride = new (std::nothrow) char[kServiceNameBufferSize];
        if (serviceNameOverride == nullptr) return;
    }
    size_t kept = strnlen(name, kServiceNameBufferSize - 1);
    std::memcpy(serviceNameOverride, name, kept);
    serviceNameOverride[kept] = '\0';
    serviceNameOverrideLength = static_cast<uint32_t>(kept + 1);
}

const char* PiCoParms::getServiceName() const {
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

uint8_t* PiCoParms::getDefaultTuning(uint8_t* block, uint32_t serviceNumber) {
    hlx::tuning::encode(hlx::tuning::builtInRow(hlx::tuning::performanceTypeOf(serviceNumber)), block);
    return block;
}

void PiCoParms::loadTuning(int32_t type) {
    uint32_t row = static_cast<uint32_t>(type);
    if (row >= 8) row = 1;
    tuning = PiCoTuning::fromWords(hlx::tuning::builtInRow(1));
    uint8_t defaults[hlx::tuning::kBlockSize];
    uint8_t stored[hlx::tuning::kBlockSize];
    hlx::tuning::encode(hlx::tuning::builtInRow(row), defaults);
    std::memcpy(stored, defaults, sizeof(stored));
    char name[12];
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
    return word != 0 ? word : connectCancel.load();
}

void PiCoParms::dump(TraceStream& trace) {
    if (!trace.isActive()) return;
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
