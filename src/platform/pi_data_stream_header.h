// PiDataStreamHeader: the base class of every request and reply datastream, holding the common 20-byte
// header (layout in datastream_layout.h).
//
// The object keeps the header as it travels, big-endian, except that the first word holds the data
// length (total length - 20). A header from outside whose total length is below 20 is refused where the
// bytes enter: fromBuffer() reports it, and every receive path checks isValidHeader() before it hands
// the bytes to setFromBytes().
#pragma once

#include <cstdint>

#include "os/win_types.h"
#include "platform/datastream_layout.h"
#include "platform/pi_byte_buffer.h"

class HLX_EXPORT PiDataStreamHeader {
public:
    PiDataStreamHeader();
    PiDataStreamHeader(const PiDataStreamHeader& other);
    PiDataStreamHeader& operator=(const PiDataStreamHeader& other);
    virtual ~PiDataStreamHeader();

    // The data length in host order (total - 20). Derived classes may report their current length.
    virtual uint32_t getDataLength();
    // Reply objects: 0 while more reply data is expected.
    virtual uint32_t isComplete() = 0;
    // Reply objects: given the buffer just filled, the next buffers to fill (null when none).
    virtual PiByteBufferList* nextReplyBuffers(PiByteBuffer* filled) = 0;
    // Request objects: the buffers to send, in order.
    virtual PiByteBufferList* requestBuffers() = 0;

    void setDataLength(uint32_t length);
    // Takes a header in. The caller has checked it with isValidHeader(); a total length below 20 is
    // taken as 20 (data length 0), never as a length that wraps.
    void setFromBytes(const uint8_t* bytes);
    // Writes the header, with the total length getDataLength() + 20.
    void writeTo(uint8_t* target);
    // False unless the buffer holds exactly 20 bytes of capacity and a valid header.
    bool fromBuffer(const PiByteBuffer& buffer);
    // Allocates 20 bytes in the buffer and writes the header into it; false when the buffer refuses.
    bool toBuffer(PiByteBuffer& buffer);

    // A received header's total length counts the header itself: at least 20.
    static bool isValidHeader(const uint8_t* bytes);

    uint16_t headerId() const;
    void setHeaderId(uint16_t id);
    uint16_t serverId() const;
    void setServerId(uint16_t id);
    uint32_t instance() const;
    void setInstance(uint32_t instance);
    uint32_t correlationId() const;
    void setCorrelationId(uint32_t id);
    uint16_t templateLength() const;
    void setTemplateLength(uint16_t length);
    uint16_t requestId() const;
    void setRequestId(uint16_t id);

    // The word for derived classes (a request's send status).
    uint16_t status() const { return status_; }
    void setStatus(uint16_t status) { status_ = status; }

protected:
    // The header as held: big-endian, the first word the data length.
    uint8_t header_[hlx::datastream::kHeaderSize];
    uint16_t status_ = 0;
};
