// The conversion-table request and reply of the download (layouts in nl_cntb_layout.h).
//
// The request lists every code point of the source CCSID (bytes 0x00 to 0xFF for a CCSID without a
// catalogue record, else every double-byte pair of its record); the reply carries the mapped values in
// the same order. The reply is outside input: its lengths are checked where its bytes enter (check,
// checkRc), so that what they hand on lies inside the received data.
#pragma once

#include <cstdint>

#include "platform/pi_byte_buffer.h"
#include "platform/pi_data_stream_header.h"

class PiNlCntbRequest : public PiDataStreamHeader {
  public:
    PiNlCntbRequest(uint32_t correlationId, uint32_t sourceCcsid, uint32_t targetCcsid, uint16_t flag);

    // Fills `out` with the whole request (N + 40 bytes); 0, or 8 when the buffer cannot be had
    // (message 2004 logged).
    uint32_t build(PiByteBuffer& out);

    // The CCSID that the request names for a CCSID: a double-byte or mixed one by its double-byte part.
    static uint32_t wireCcsid(uint32_t ccsid);

    uint32_t isComplete() override { return 0; }
    PiByteBufferList* nextReplyBuffers(PiByteBuffer*) override { return nullptr; }
    PiByteBufferList* requestBuffers() override { return nullptr; }

  private:
    uint32_t correlation_;
    uint32_t sourceCcsid_;
    uint32_t targetCcsid_;
    uint16_t flag_;
};

class PiNlCntbReply : public PiDataStreamHeader {
  public:
    // The most reply data taken: the largest table file less its header, and the template and
    // return codes before the parameter.
    static constexpr uint32_t kMaxDataLength = 150000;

    // Takes the 20 header bytes in; requires the central server's identifier and the table reply's,
    // and a data length of at most kMaxDataLength; allocates `data` for the data length. 0, or 2004
    // (message 2004 logged) for a mismatch or an empty or failed allocation.
    uint32_t check(const uint8_t* header, PiByteBuffer& data);
    // Reads the return codes and, when the data is longer than the template, the table parameter,
    // whose length word it rewrites in client byte order. The sum of the two codes (as signed 16-bit
    // numbers); 2004 when the data is too short for the codes or the parameter's length runs past the
    // data or is below its own 6 bytes. Logs 2005 when the primary code is not 0.
    int32_t checkRc(PiByteBuffer& data);

    int16_t primaryRc() const { return primary_; }
    int16_t secondaryRc() const { return secondary_; }
    // The table parameter's length (0: the reply has no table) and its bytes inside the data buffer.
    uint32_t tableLength() const { return tableLength_; }
    const uint8_t* tableParameter() const { return parameter_; }

    uint32_t isComplete() override { return 0; }
    PiByteBufferList* nextReplyBuffers(PiByteBuffer*) override { return nullptr; }
    PiByteBufferList* requestBuffers() override { return nullptr; }

  private:
    int16_t primary_ = 0;
    int16_t secondary_ = 0;
    uint32_t tableLength_ = 0;
    const uint8_t* parameter_ = nullptr;
};

// The 38-byte exchange-attributes request naming the client CCSID.
void nlBuildExchangeAttributes(uint8_t* request, uint32_t clientCcsid);
