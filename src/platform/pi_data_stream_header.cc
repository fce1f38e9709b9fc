/*
 * Holds a datastream header in wire byte order and converts its first word at the edges: the
 * header size is subtracted from the total length on the way in and added back on the way out. The
 * other fields are read and written in place, big-endian, at their layout offsets. status_ lives
 * outside the header bytes, so copying an object carries it along but writeTo() does not send it.
 */
#include "platform/pi_data_stream_header.h"

#include <cstring>

#include "platform/byte_order.h"
#include "platform/datastream_layout.h"

using hlx::platform::get16be;
using hlx::platform::get32be;
using hlx::platform::put16be;
using hlx::platform::put32be;
namespace ds = hlx::datastream;

PiDataStreamHeader::PiDataStreamHeader() { std::memset(header_, 0, sizeof header_); }

PiDataStreamHeader::PiDataStreamHeader(const PiDataStreamHeader& other) : status_(other.status_) {
    std::memcpy(header_, other.header_, sizeof header_);
}

PiDataStreamHeader& PiDataStreamHeader::operator=(const PiDataStreamHeader& other) {
    std::memcpy(header_, other.header_, sizeof header_);
    status_ = other.status_;
    return *this;
}

PiDataStreamHeader::~PiDataStreamHeader() = default;

uint32_t PiDataStreamHeader::getDataLength() { return get32be(header_ + ds::kTotalLength); }

// Changes the stored word only. A derived class that overrides getDataLength() decides itself
// whether this value reaches writeTo().
void PiDataStreamHeader::setDataLength(uint32_t length) { put32be(header_ + ds::kTotalLength, length); }

bool PiDataStreamHeader::isValidHeader(const uint8_t* bytes) {
    // A total equal to the header size is valid and means no data follows.
    return bytes != nullptr && get32be(bytes + ds::kTotalLength) >= ds::kHeaderSize;
}

void PiDataStreamHeader::setFromBytes(const uint8_t* bytes) {
    std::memcpy(header_, bytes, ds::kHeaderSize);
    uint32_t total = get32be(bytes + ds::kTotalLength);
    // Replaces the total just copied with the data length: 52 becomes 32, 20 becomes 0. The
    // comparison comes first because an unsigned 12 - 20 would wrap to a huge length.
    setDataLength(total >= ds::kHeaderSize ? total - ds::kHeaderSize : 0);
}

void PiDataStreamHeader::writeTo(uint8_t* target) {
    std::memcpy(target, header_, ds::kHeaderSize);
    // Overwrites the copied data length with the total. getDataLength() is virtual, so a derived
    // class's current length is what goes out, while header_ stays unchanged.
    put32be(target + ds::kTotalLength, getDataLength() + ds::kHeaderSize);
}

bool PiDataStreamHeader::fromBuffer(const PiByteBuffer& buffer) {
    // The capacity is tested first, so the length word is read only from a buffer of exactly the
    // header size. On refusal the object keeps its former header.
    if (buffer.capacity() != ds::kHeaderSize || !isValidHeader(buffer.data())) return false;
    setFromBytes(buffer.data());
    return true;
}

bool PiDataStreamHeader::toBuffer(PiByteBuffer& buffer) {
    if (!buffer.allocate(ds::kHeaderSize)) return false;
    writeTo(buffer.data());
    // Set after the bytes are written, so that the buffer's length covers the whole header.
    buffer.setLength(ds::kHeaderSize);
    return true;
}

uint16_t PiDataStreamHeader::headerId() const { return get16be(header_ + ds::kHeaderId); }
void PiDataStreamHeader::setHeaderId(uint16_t id) { put16be(header_ + ds::kHeaderId, id); }
uint16_t PiDataStreamHeader::serverId() const { return get16be(header_ + ds::kServerId); }
void PiDataStreamHeader::setServerId(uint16_t id) { put16be(header_ + ds::kServerId, id); }
uint32_t PiDataStreamHeader::instance() const { return get32be(header_ + ds::kInstance); }
void PiDataStreamHeader::setInstance(uint32_t instance) { put32be(header_ + ds::kInstance, instance); }
uint32_t PiDataStreamHeader::correlationId() const { return get32be(header_ + ds::kCorrelationId); }
void PiDataStreamHeader::setCorrelationId(uint32_t id) { put32be(header_ + ds::kCorrelationId, id); }
uint16_t PiDataStreamHeader::templateLength() const { return get16be(header_ + ds::kTemplateLength); }
void PiDataStreamHeader::setTemplateLength(uint16_t length) { put16be(header_ + ds::kTemplateLength, length); }
uint16_t PiDataStreamHeader::requestId() const { return get16be(header_ + ds::kRequestId); }
void PiDataStreamHeader::setRequestId(uint16_t id) { put16be(header_ + ds::kRequestId, id); }
