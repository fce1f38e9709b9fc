// SignonReply: one reply of the signon or central server, or of a seed exchange or start server,
// held while it is parsed: its 20-byte header, its template (at most 20 bytes) and its code points.
//
// A reply is outside input. It enters only through fromBytes() or the read of sock::receiveReply,
// which both refuse (8006) a header that PiDataStreamHeader::isValidHeader rejects, a template longer
// than 20 bytes, a total length shorter than the header and template, and data beyond the cap in
// signon_layout.h; after that, templateLength + dataLength + 20 is the total length in the header.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/datastream_layout.h"
#include "security/signon_layout.h"

class SignonReply {
public:
    static constexpr uint32_t kInvalidReply = 8006;

    SignonReply() = default;

    // Takes a whole reply from bytes: 0, or 8006 when the bytes are not exactly one valid reply.
    uint32_t fromBytes(std::span<const uint8_t> bytes);

    // Checks a received header and sets the lengths from it: 0 or 8006.
    uint32_t takeHeader(const uint8_t header[hlx::datastream::kHeaderSize]);
    // Makes room for dataLength bytes of code points.
    void reserve(uint32_t dataLength) { data_.assign(dataLength, 0); }

    uint8_t* header() { return header_; }
    const uint8_t* header() const { return header_; }
    uint8_t* templateBytes() { return template_; }
    const uint8_t* templateBytes() const { return template_; }
    uint32_t templateLength() const { return templateLength_; }
    uint8_t* data() { return data_.data(); }
    const uint8_t* data() const { return data_.data(); }
    uint32_t dataLength() const { return static_cast<uint32_t>(data_.size()); }
    uint32_t totalLength() const;

private:
    uint8_t header_[hlx::datastream::kHeaderSize] = {};
    uint8_t template_[hlx::signon::kMaxTemplateSize] = {};
    uint32_t templateLength_ = 0;
    std::vector<uint8_t> data_;
};
