/*
 * Parses a reply in two steps: takeHeader() checks the lengths in the header before they size
 * anything, and fromBytes() then splits the bytes into template and code points.
 */
#include "security/signon_reply.h"

#include <cstring>

#include "platform/byte_order.h"
#include "platform/pi_data_stream_header.h"

using hlx::platform::get16be;
using hlx::platform::get32be;
namespace ds = hlx::datastream;
namespace so = hlx::signon;

uint32_t SignonReply::takeHeader(const uint8_t header[ds::kHeaderSize]) {
    if (!PiDataStreamHeader::isValidHeader(header)) return kInvalidReply;
    const uint32_t total = get32be(header + ds::kTotalLength);
    const uint32_t templateLength = get16be(header + ds::kTemplateLength);
    // Comparing the template with the total first keeps dataLength below from wrapping: total 30
    // with template 12 leaves 10 and is refused.
    if (templateLength > so::kMaxTemplateSize || total - ds::kHeaderSize < templateLength) return kInvalidReply;
    const uint32_t dataLength = total - ds::kHeaderSize - templateLength;
    if (dataLength > so::kMaxReplyDataSize) return kInvalidReply;
    std::memcpy(header_, header, ds::kHeaderSize);
    // A shorter template then leaves zeros behind it, not bytes of an earlier reply.
    std::memset(template_, 0, sizeof(template_));
    templateLength_ = templateLength;
    data_.clear();
    return 0;
}

uint32_t SignonReply::fromBytes(std::span<const uint8_t> bytes) {
    if (bytes.size() < ds::kHeaderSize) return kInvalidReply;
    if (uint32_t rc = takeHeader(bytes.data()); rc != 0) return rc;
    // The copies below stay inside the span because of this equality; takeHeader() saw just the
    // length the header claims.
    if (get32be(bytes.data()) != bytes.size()) return kInvalidReply;
    std::memcpy(template_, bytes.data() + ds::kHeaderSize, templateLength_);
    const size_t start = ds::kHeaderSize + templateLength_;
    data_.assign(bytes.begin() + static_cast<ptrdiff_t>(start), bytes.end());
    return 0;
}

uint32_t SignonReply::totalLength() const { return get32be(header_ + ds::kTotalLength); }
