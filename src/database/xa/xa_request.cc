/*
 * Writes XA requests into a fixed buffer at given offsets and reads the caller's option record.
 * Each builder lays down the header first, then the template and the fixed parameters, and last
 * the optional ones at the end of what is there. The total length and the parameter count live
 * only in the buffer, so every optional parameter must raise both, and the header must be written
 * before either is read or raised.
 */
#include "database/xa/xa_request.h"

#include <atomic>
#include <cstring>

#include "platform/byte_order.h"
#include "security/user_id_ebcdic.h"

namespace hlx::xa {

using namespace hlx::xa::layout;
using hlx::platform::put16be;
using hlx::platform::put32be;

namespace {

std::atomic<uint32_t> correlationCounter{1};

// Indexed by the low four bits of an identifier's second byte.
constexpr const char* kRequestNames[16] = {"xa_close", "xa_commit", "xa_complete", "xa_end", "xa_forget",
                                           "xa_open",  "xa_prepare", "xa_recover", "xa_rollback", "xa_start",
                                           "?",        "?",          "?",          "?",           "?",
                                           "?"};

}  // namespace

XaOpenOptions XaOpenOptions::from(const hlx_xa_open_options* options) {
    XaOpenOptions result;
    // Without options the record stays all zero, so its mask asks for nothing.
    if (options != nullptr) std::memcpy(result.bytes, options, kSize);
    return result;
}

uint32_t XaOpenOptions::u32At(uint32_t offset) const {
    uint32_t value;
    // Copied rather than read through a pointer, since offsets such as 23 and 27 are not aligned
    // for a 32-bit value.
    std::memcpy(&value, bytes + offset, sizeof value);  // the caller's machine order
    return value;
}

std::string_view XaOpenOptions::textAt(uint32_t offset, uint32_t field) const {
    const auto* start = reinterpret_cast<const char*>(bytes + offset);
    const void* nul = std::memchr(start, 0, field);
    // The view points into this object's bytes and must not outlive it. A 19-byte field holding
    // "SALES" and a NUL gives 5 characters; without a NUL all 19 are given, so the view's data is
    // not a C string.
    return {start, nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - start) : field};
}

bool XaOpenOptions::terminated(uint32_t offset, uint32_t field) const {
    return std::memchr(bytes + offset, 0, field) != nullptr;
}

// Relaxed order is enough: callers need distinct numbers, and no other data is published through
// the counter. After 2^32 values it wraps to 0.
uint32_t nextCorrelationId() { return correlationCounter.fetch_add(1, std::memory_order_relaxed); }

// The mask keeps the index within 0 to 15, so any identifier is accepted: one ending in hex 7
// gives "xa_recover", one ending in A to F gives "?".
const char* requestName(uint16_t requestId) { return kRequestNames[requestId & 0x0F]; }

uint32_t XaRequest::length() const { return hlx::platform::get32be(buffer_ + hlx::datastream::kTotalLength); }

void XaRequest::initHeader(uint32_t total, uint16_t requestId, uint16_t serverId) {
    namespace ds = hlx::datastream;
    put32be(buffer_ + ds::kTotalLength, total);
    put16be(buffer_ + ds::kHeaderId, 0);
    put16be(buffer_ + ds::kServerId, serverId);
    put32be(buffer_ + ds::kInstance, 0);
    // The one header field written in little-endian order; the others are big-endian.
    hlx::platform::put32le(buffer_ + ds::kCorrelationId, nextCorrelationId());
    put16be(buffer_ + ds::kTemplateLength, kTemplateSize);
    put16be(buffer_ + ds::kRequestId, requestId);
}

void XaRequest::initTemplate(uint16_t parameterCount) {
    put32be(buffer_ + kTemplateFlags, kTemplateFlagsValue);
    put32be(buffer_ + kTemplateZero, 0);
    put16be(buffer_ + kTemplateOne1, 1);
    put16be(buffer_ + kTemplateOne2, 1);
    // Clears everything from the reserved field up to the parameter count, so a buffer used before
    // carries nothing over there.
    std::memset(buffer_ + kTemplateReserved, 0, kParameterCount - kTemplateReserved);
    put16be(buffer_ + kParameterCount, parameterCount);
}

void XaRequest::initCodePoint(uint32_t offset, uint32_t ll, uint16_t codePoint) {
    // LL counts the whole parameter, its own head included, which is why the same size constants
    // serve as LL and as the step to the next parameter.
    put32be(buffer_ + offset, ll);
    put16be(buffer_ + offset + 4, codePoint);
}

void XaRequest::addLength(uint32_t n) { put32be(buffer_, length() + n); }

void XaRequest::addParameterCount(uint16_t n) {
    put16be(buffer_ + kParameterCount, static_cast<uint16_t>(hlx::platform::get16be(buffer_ + kParameterCount) + n));
}

void XaRequest::initXid(uint32_t offset, const hlx_xa_xid& xid) {
    initCodePoint(offset, kXidParameterSize, kCpXid);
    uint8_t* value = buffer_ + offset + kParameterHead;
    put32be(value + kXidFormat, static_cast<uint32_t>(xid.formatID));
    put32be(value + kXidGtridLength, static_cast<uint32_t>(xid.gtrid_length));
    put32be(value + kXidBqualLength, static_cast<uint32_t>(xid.bqual_length));
    // The full data area is sent, and the lengths go out as the caller gave them, without a range
    // check here.
    std::memcpy(value + kXidData, xid.data, kXidDataSize);
}

void XaRequest::initU32Parameter(uint32_t offset, uint16_t codePoint, uint32_t value) {
    initCodePoint(offset, kU32ParameterSize, codePoint);
    put32be(buffer_ + offset + kParameterHead, value);
}

void XaRequest::initClientLevel(uint32_t offset) {
    initCodePoint(offset, kClientLevelParameterSize, kCpClientLevel);
    put16be(buffer_ + offset + kParameterHead, kCcsid37);
    std::memcpy(buffer_ + offset + kParameterHead + 2, kClientLevel, sizeof kClientLevel);
}

void XaRequest::initDatabaseName(uint32_t offset, std::string_view name) {
    initCodePoint(offset, kDatabaseNameParameterSize, kCpDatabaseName);
    put16be(buffer_ + offset + kParameterHead, kCcsid37);
    // A name longer than the field is cut to kDatabaseNameSize; the parameter keeps the same size
    // however short the name is.
    const uint32_t length = name.size() < kDatabaseNameSize ? static_cast<uint32_t>(name.size()) : kDatabaseNameSize;
    asciiToEbcdic(reinterpret_cast<const uint8_t*>(name.data()), length, buffer_ + offset + kParameterHead + 2,
                  kDatabaseNameSize, true);
}

// The RMID, the flags and the xid go out with every verb; options are added for xa_start alone,
// each only if its mask bit is set. With all three chosen, the parameter count grows from 3 to 6.
void XaRequest::buildTransaction(uint16_t requestId, const hlx_xa_xid& xid, int32_t rmid, uint32_t flags,
                                 const XaOpenOptions* options) {
    initHeader(kTransactionSize, requestId, kServerOther);
    initTemplate(3);
    initU32Parameter(kParametersAt, kCpRmid, static_cast<uint32_t>(rmid));
    initU32Parameter(kParametersAt + kU32ParameterSize, kCpFlags, flags);
    initXid(kParametersAt + 2 * kU32ParameterSize, xid);
    if (requestId != kRequestStart || options == nullptr) return;
    const uint32_t mask = options->mask();
    auto append = [&](uint32_t size, auto write) {
        // The current total is the offset of the first free byte, so the parameter is written
        // before the length grows; the other way round would leave a gap.
        write(length());
        addLength(size);
        addParameterCount(1);
    };
    if ((mask & HLXXA_OPT_RMTO) != 0) {
        append(kU32ParameterSize, [&](uint32_t at) { initU32Parameter(at, kCpRmto, options->rmto()); });
    }
    if ((mask & HLXXA_OPT_RMLK) != 0) {
        append(kU32ParameterSize, [&](uint32_t at) { initU32Parameter(at, kCpRmlk, options->rmlk()); });
    }
    if ((mask & HLXXA_OPT_START_BYTE) != 0) {
        append(kStartByteParameterSize, [&](uint32_t at) {
            initCodePoint(at, kStartByteParameterSize, kCpStartByte);
            buffer_[at + kParameterHead] = kStartByteValue;
        });
    }
}

void XaRequest::buildRecover(int32_t rmid, int32_t count, uint32_t flags) {
    initHeader(kRecoverSize, kRequestRecover, kServerOther);
    initTemplate(3);
    initU32Parameter(kParametersAt, kCpRmid, static_cast<uint32_t>(rmid));
    initU32Parameter(kParametersAt + kU32ParameterSize, kCpFlags, flags);
    initU32Parameter(kParametersAt + 2 * kU32ParameterSize, kCpCount, static_cast<uint32_t>(count));
}

void XaRequest::buildOpen(std::string_view databaseName) {
    initHeader(kOpenSize, kRequestOpen, kServerOpen);
    initTemplate(1);
    initClientLevel(kParametersAt);
    if (databaseName.empty() || databaseName[0] == '\0') return;
    // The header was just given kOpenSize as its total, so this offset is the end of the request
    // so far. A name that is empty or starts with a NUL leaves the request with the client level
    // alone.
    initDatabaseName(kOpenSize, databaseName);
    addLength(kDatabaseNameParameterSize);
    addParameterCount(1);
}

}  // namespace hlx::xa
