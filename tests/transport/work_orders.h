// Work orders of both kinds for the server-object tests, the fuzz target and the benchmark, and the
// 20-byte datastream headers they send. Reply buffers are followed by guard bytes, so that a test
// sees any byte written past a buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "platform/pi_byte_buffer.h"
#include "platform/pi_data_stream_header.h"
#include "transport/pi_co_server_work_order.h"

namespace hlx::test {

// Builds work orders with known requests and pre-filled reply memory, so that a caller can run
// them and then check which bytes arrived. Both order classes encode their request with
// datastream() and take the correlation id from the encoded header. BufferOrder answers getReply
// with one fixed list of buffers and counts the calls, while StreamOrder answers with its
// StreamReply, which gives out one piece per nextReplyBuffers call. Reply memory is longer than
// the size its buffer states, and the extra bytes hold kGuard until something writes there.
inline constexpr uint8_t kGuard = 0xEE;
inline constexpr uint32_t kGuardBytes = 16;

// A datastream: the header (total length, server id, correlation id, request id) and the data.
inline std::vector<uint8_t> datastream(uint32_t correlationId, const std::string& data, uint16_t requestId = 0x1234,
                                       uint16_t serverId = 0xE007) {
    // The vector starts zeroed, so the header bytes not set below (4-5, 8-11 and 16-17) stay zero.
    // With 5 bytes of data the vector has 25 bytes, and 25 is also the length stored at offset 0.
    std::vector<uint8_t> bytes(20 + data.size());
    hlx::platform::put32be(bytes.data(), static_cast<uint32_t>(bytes.size()));
    hlx::platform::put16be(bytes.data() + 6, serverId);
    hlx::platform::put32be(bytes.data() + 12, correlationId);
    hlx::platform::put16be(bytes.data() + 18, requestId);
    std::memcpy(bytes.data() + 20, data.data(), data.size());
    return bytes;
}

inline std::string asText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Kind 1: one request buffer; each reply goes into buffers of the given sizes.
class BufferOrder : public PiCoServerWorkOrder {
public:
    BufferOrder(uint32_t id, const std::string& data, std::vector<uint32_t> replySizes, uint32_t replies = 1)
        : request_(datastream(id, data)), replies_(replies) {
        // Copying the raw bytes keeps correlationId in the header's big-endian order, not as the
        // number `id`: on a little-endian machine id 1 gives 0x01000000.
        std::memcpy(&correlationId, request_.data() + 12, 4);
        requestBuffers_.entries[0] = {static_cast<uint32_t>(request_.size()), request_.data()};
        requestList = requestBuffers_.get();
        replyBuffers_.list.count = static_cast<uint32_t>(replySizes.size());
        for (size_t i = 0; i < replySizes.size() && i < 4; ++i) {
            // A size of 8 allocates 24 bytes, but the entry below states only 8, so bytes 8 to 23
            // must still be 0xEE afterwards.
            memory_[i].assign(replySizes[i] + kGuardBytes, kGuard);
            replyBuffers_.entries[i] = {replySizes[i], memory_[i].data()};
        }
    }
    // Counts getReply calls, not bytes, so an order made with 0 replies is complete from the
    // start.
    bool isComplete() override { return received_ >= replies_; }
    void* getReply(void* header) override {
        // The header is kept and the reply counted before the choice below, so a reply declined
        // through wantsNothing still brings the order nearer to completion. The list returned is
        // the same each time, so a later reply lands on top of an earlier one.
        std::memcpy(lastHeader, header, 20);
        ++received_;
        return wantsNothing ? nullptr : replyBuffers_.get();
    }
    // The bytes of the reply buffers, one after the other.
    std::string reply() const {
        std::string out;
        for (uint32_t i = 0; i < replyBuffers_.list.count; ++i) {
            // Bytes that no reply has filled appear here as 0xEE.
            out.append(reinterpret_cast<const char*>(memory_[i].data()), replyBuffers_.entries[i].length);
        }
        return out;
    }
    bool guardsIntact() const {
        for (uint32_t i = 0; i < replyBuffers_.list.count; ++i) {
            for (uint32_t g = 0; g < kGuardBytes; ++g) {
                if (memory_[i][replyBuffers_.entries[i].length + g] != kGuard) return false;
            }
        }
        return true;
    }
    uint32_t received() const { return received_; }

    bool wantsNothing = false;
    uint8_t lastHeader[20] = {};

private:
    std::vector<uint8_t> request_;
    PiCoBufferListOf<1> requestBuffers_;
    PiCoBufferListOf<4> replyBuffers_;
    std::vector<uint8_t> memory_[4];
    uint32_t replies_;
    uint32_t received_ = 0;
};

// Kind 0: a request datastream object and a reply object that asks for its data in pieces of the
// given sizes.
class StreamRequest : public PiDataStreamHeader {
public:
    explicit StreamRequest(const std::vector<uint8_t>& bytes) {
        // The buffer takes the whole datastream, header included, and the object's own header
        // fields are then loaded from the same bytes.
        buffer_.allocate(static_cast<uint32_t>(bytes.size()));
        buffer_.write(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        setFromBytes(bytes.data());
    }
    uint32_t isComplete() override { return 1; }
    PiByteBufferList* nextReplyBuffers(PiByteBuffer*) override { return nullptr; }
    PiByteBufferList* requestBuffers() override { return &list_; }

private:
    PiByteBuffer buffer_;
    PiByteBufferList list_{&buffer_};
};

class StreamReply : public PiDataStreamHeader {
public:
    explicit StreamReply(std::vector<uint32_t> pieces) : pieces_(std::move(pieces)) {
        // Both vectors get their final size before the loop, because attach is given pointers into
        // memory_ that a later reallocation would leave dangling.
        memory_.resize(pieces_.size());
        buffers_.resize(pieces_.size());
        for (size_t i = 0; i < pieces_.size(); ++i) {
            memory_[i].assign(pieces_[i] + kGuardBytes, kGuard);
            buffers_[i].attach(memory_[i].data(), pieces_[i]);
        }
    }
    // Complete means that each piece has been handed out, so a reply without pieces is complete at
    // once.
    uint32_t isComplete() override { return next_ == pieces_.size() ? 1 : 0; }
    PiByteBufferList* nextReplyBuffers(PiByteBuffer*) override {
        // Call this only while isComplete() answers 0, since next_ is used as an index without a
        // check. The returned list is the member current_, which the next call overwrites.
        current_ = {&buffers_[next_++]};
        return &current_;
    }
    PiByteBufferList* requestBuffers() override { return nullptr; }
    std::string data() const {
        std::string out;
        for (size_t i = 0; i < pieces_.size(); ++i) {
            out.append(reinterpret_cast<const char*>(memory_[i].data()), buffers_[i].length());
        }
        return out;
    }
    bool guardsIntact() const {
        for (size_t i = 0; i < pieces_.size(); ++i) {
            for (uint32_t g = 0; g < kGuardBytes; ++g) {
                // The guard starts at the size first asked for, whereas data() goes by the length
                // that the buffer reports.
                if (memory_[i][pieces_[i] + g] != kGuard) return false;
            }
        }
        return true;
    }

private:
    std::vector<uint32_t> pieces_;
    std::vector<std::vector<uint8_t>> memory_;
    std::vector<PiByteBuffer> buffers_;
    PiByteBufferList current_;
    size_t next_ = 0;
};

class StreamOrder : public PiCoServerWorkOrder {
public:
    StreamOrder(uint32_t id, const std::string& data, std::vector<uint32_t> pieces)
        : request_(datastream(id, data)), reply(std::move(pieces)) {
        kind = kDataStreams;
        // request_ is no longer a plain byte vector, so a datastream without data is encoded again
        // just to read the id in header byte order.
        std::memcpy(&correlationId, datastream(id, "").data() + 12, 4);
        requestObjects = &requests_;
    }
    // got_ is needed because a reply without pieces already calls itself complete before getReply
    // has run.
    bool isComplete() override { return got_ && reply.isComplete() != 0; }
    void* getReply(void*) override {
        got_ = true;
        // The cast fixes which base address goes into the void pointer, so a receiver can turn it
        // back into a PiDataStreamHeader pointer.
        return wantsNothing ? nullptr : static_cast<PiDataStreamHeader*>(&reply);
    }
    void replyReceived() override { ++replyReceivedCalls; }

    bool wantsNothing = false;
    int replyReceivedCalls = 0;

private:
    StreamRequest request_;
    PiCoRequestList requests_{&request_};

public:
    StreamReply reply;

private:
    bool got_ = false;
};

}  // namespace hlx::test
