/*
 * Builds the requests that a table download sends and takes the table reply apart. A request
 * object sets its header fields on construction, and build() writes header, fixed fields and code
 * points into one buffer. For a reply, check() comes first, as it validates the header and sizes
 * the data buffer; once that buffer is filled, checkRc() reads the return codes and locates the
 * table parameter in place. The parameter pointer lies inside the caller's buffer and must not
 * outlive it.
 */
#include "nls/convert/pi_nl_cntb_datastreams.h"

#include <cstring>

#include "nls/convert/nl_ccsid_catalogue.h"
#include "nls/convert/nl_cntb_layout.h"
#include "nls/convert/nl_convert_codes.h"
#include "platform/byte_order.h"
#include "service/error_handles.h"
#include "service/trace_stream.h"

namespace cntb = hlx::nls::cntb;
namespace ds = hlx::datastream;
using hlx::platform::get16be;
using hlx::platform::get32be;
using hlx::platform::put16be;
using hlx::platform::put32be;
using hlx::platform::put32le;

namespace {

void logFailed() { logNlMessage(kNlMsgDownloadFailed, 2, 0, nullptr, nullptr, nullptr, nullptr, nullptr); }

}  // namespace

// The data length is not set here because it depends on the number of code points; build() sets
// it.
PiNlCntbRequest::PiNlCntbRequest(uint32_t correlationId, uint32_t sourceCcsid, uint32_t targetCcsid, uint16_t flag)
    : correlation_(correlationId), sourceCcsid_(sourceCcsid), targetCcsid_(targetCcsid), flag_(flag) {
    setHeaderId(0);
    setServerId(cntb::kServerId);
    setInstance(0);
    setCorrelationId(correlationId);
    setTemplateLength(cntb::kRequestTemplateLength);
    setRequestId(cntb::kTableRequestId);
}

uint32_t PiNlCntbRequest::wireCcsid(uint32_t ccsid) {
    const NlCcsidDesc* record = nlCcsidDescriptor(ccsid);
    return record->kind == kNlKindDouble ? record->dbcsPart : ccsid;
}

uint32_t PiNlCntbRequest::build(PiByteBuffer& out) {
    const NlCcsidDesc* source = nlCcsidDescriptor(sourceCcsid_);
    // Counted in bytes, not in characters, so it adds straight to the offset of the list: 256
    // single-byte points make a request of 296 bytes.
    const uint32_t points = source->tableSize;
    const uint32_t total = cntb::kRequestCodePoints + points;
    if (!out.allocate(total)) {
        logFailed();
        return kNlNoMemory;
    }
    uint8_t* p = out.data();
    // Must come before writeTo(), so that the header written out has the final length. The header
    // itself is not counted.
    setDataLength(total - ds::kHeaderSize);
    writeTo(p);
    // The one field of the header that goes least significant byte first.
    put32le(p + ds::kCorrelationId, correlation_);
    put16be(p + cntb::kRequestReserved, 0);
    put32be(p + cntb::kRequestSourceCcsid, wireCcsid(sourceCcsid_));
    put32be(p + cntb::kRequestTargetCcsid, wireCcsid(targetCcsid_));
    put16be(p + cntb::kRequestFlag, flag_);
    put16be(p + cntb::kRequestParameterCount, 1);
    // The parameter's length includes its own length word and code point: 256 points give 262.
    put32be(p + cntb::kRequestParameterLength, points + cntb::kParameterValues);
    put16be(p + cntb::kRequestCodePoint, cntb::kCodePointTable);
    // A record with CCSID 0 stands for a CCSID that the catalogue does not hold; its list is
    // simply each byte value in ascending order.
    if (source->ccsid == 0) {
        for (uint32_t b = 0; b < points; ++b) p[cntb::kRequestCodePoints + b] = static_cast<uint8_t>(b);
    } else if (!NlDbcsRanges::expand(source, p, total, cntb::kRequestCodePoints)) {
        // The buffer is given back so that the caller is not left with a half-filled request.
        out.release();
        logFailed();
        return kNlNoMemory;
    }
    out.setLength(total);
    return 0;
}

uint32_t PiNlCntbReply::check(const uint8_t* header, PiByteBuffer& data) {
    if (!isValidHeader(header)) {
        logFailed();
        return kNlMsgDownloadFailed;
    }
    setFromBytes(header);
    // The length limits are tested before allocate() in the condition below, so a header claiming
    // 150001 bytes is refused without an allocation.
    const uint32_t length = getDataLength();
    if (serverId() != cntb::kServerId || requestId() != cntb::kTableRequestId || length == 0 ||
        length > kMaxDataLength || !data.allocate(length)) {
        logFailed();
        return kNlMsgDownloadFailed;
    }
    data.setLength(length);
    return 0;
}

int32_t PiNlCntbReply::checkRc(PiByteBuffer& data) {
    const uint32_t length = data.length();
    uint8_t* p = data.data();
    // Cleared first, so that an early return does not leave the table of a previous reply visible.
    tableLength_ = 0;
    parameter_ = nullptr;
    if (p == nullptr || length < cntb::kReplySecondaryRc + 2) return static_cast<int32_t>(kNlMsgDownloadFailed);
    // The cast keeps the sign: the bytes FF FF read as -1, not 65535.
    primary_ = static_cast<int16_t>(get16be(p + cntb::kReplyPrimaryRc));
    secondary_ = static_cast<int16_t>(get16be(p + cntb::kReplySecondaryRc));
    // A refusal is only logged here; a parameter that follows is still read, and the codes reach
    // the caller through the return value.
    if (primary_ != 0) {
        logNlMessage(kNlMsgHostRefused, 2, 0, toDec(static_cast<int32_t>(primary_)),
                     toDec(static_cast<int32_t>(secondary_)), nullptr, nullptr, nullptr);
    }
    if (length > templateLength()) {
        // The parameter's length word and code point, and no more than the data holds.
        if (length < cntb::kReplyParameter + cntb::kParameterValues) return static_cast<int32_t>(kNlMsgDownloadFailed);
        uint8_t* parameter = p + cntb::kReplyParameter;
        const uint32_t parameterLength = get32be(parameter + cntb::kParameterLength);
        // The previous length test guarantees that the subtraction cannot go below zero.
        if (parameterLength < cntb::kParameterValues || parameterLength > length - cntb::kReplyParameter) {
            return static_cast<int32_t>(kNlMsgDownloadFailed);
        }
        // The word is changed in place, so this may run only once per received buffer: 262 arrives
        // as 00 00 01 06 and becomes 06 01 00 00, which a second run would read as a huge length
        // and refuse.
        put32le(parameter + cntb::kParameterLength, parameterLength);
        tableLength_ = parameterLength;
        parameter_ = parameter;
    }
    return static_cast<int32_t>(primary_) + static_cast<int32_t>(secondary_);
}

// The caller must supply room for the whole exchange request. Header fields not written below stay
// zero from the memset.
void nlBuildExchangeAttributes(uint8_t* request, uint32_t clientCcsid) {
    std::memset(request, 0, cntb::kExchangeSize);
    put32be(request + ds::kTotalLength, cntb::kExchangeSize);
    put16be(request + ds::kServerId, cntb::kServerId);
    put16be(request + ds::kTemplateLength, cntb::kExchangeTemplateLength);
    put16be(request + ds::kRequestId, cntb::kExchangeRequestId);
    put32be(request + cntb::kExchangeClientCcsid, clientCcsid);
    put16be(request + cntb::kExchangeLevel, 3);
    request[cntb::kExchangeFlag] = 1;
}
