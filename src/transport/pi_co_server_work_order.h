// PiCoServerWorkOrder: one request to a host server and the reply it expects, as a caller hands it
// to a connection (PiCoServer::enq) and waits for it (deqWait, deqQuery, deqAbort).
//
// The class belongs to the caller, who derives from it, creates and owns the order and keeps it
// alive until its wait is over (or deqAbort has returned). The connection fills in rc, done and the
// completed mark, and calls the virtual operations below; the reply is matched to the order by the
// four bytes 12 to 15 of its header, compared with correlationId exactly as they stand (so the
// order holds the identifier in the byte order of its request header).
//
// Two kinds:
// - kind 1: the request is a buffer list (requestList); the reply header is handed to getReply as
//   20 bytes whose total length has been turned into host order, and getReply answers with the
//   buffer list to fill (a PiCoBufferList*, or null when the order wants nothing).
// - kind 0: the requests are datastream objects (requestObjects, each asked for its buffers); the
//   reply header is handed to getReply in a PiByteBuffer of 20 bytes, and getReply answers with the
//   reply datastream object (a PiDataStreamHeader*, or null), which is then filled buffer by buffer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/win_types.h"
#include "platform/pi_co_event.h"

class PiDataStreamHeader;

// One buffer of a buffer list: its length in bytes and its memory (borrowed from the caller).
struct PiCoBuffer {
    uint32_t length;
    uint8_t* data;
};

// A buffer list: a count, a word that is not read, then `count` buffers right behind it (declare
// one with PiCoBufferListOf<N>).
struct PiCoBufferList {
    uint32_t count;
    uint32_t reserved;

    PiCoBuffer* buffers() { return reinterpret_cast<PiCoBuffer*>(reinterpret_cast<uint8_t*>(this) + sizeof(*this)); }
};

template <uint32_t N>
struct PiCoBufferListOf {
    PiCoBufferList list{N, 0};
    PiCoBuffer entries[N]{};

    PiCoBufferList* get() { return &list; }
};
static_assert(offsetof(PiCoBufferListOf<1>, entries) == sizeof(PiCoBufferList));

// The request datastream objects of a kind-0 order, sent in order.
using PiCoRequestList = std::vector<PiDataStreamHeader*>;

class HLX_EXPORT PiCoServerWorkOrder {
public:
    enum Kind : uint32_t { kDataStreams = 0, kBufferLists = 1 };

    // Creates the done event; kind 1, no requests.
    PiCoServerWorkOrder();
    PiCoServerWorkOrder(const PiCoServerWorkOrder&) = delete;
    PiCoServerWorkOrder& operator=(const PiCoServerWorkOrder&) = delete;

    // The virtual operations in their slot order; the connection calls slots 0, 2 and 5 only.
    // Slot 0: true when no (further) reply is expected.
    virtual bool isComplete() = 0;
    // Slot 1: not called by the connection.
    virtual void slot1();
    // Slot 2: the reply's target for this header (see the kinds above); null when none.
    virtual void* getReply(void* header) = 0;
    // Slots 3 and 4: not called by the connection.
    virtual void slot3();
    virtual void slot4();
    // Slot 5: called on a kind-0 order once the caller's wait for it is over.
    virtual void replyReceived();
    // Closes the done event.
    virtual ~PiCoServerWorkOrder();

    uint32_t correlationId = 0;
    uint32_t rc = 0;  // 0, or the failure that ended the order
    PiCoEvent done;   // auto-reset; set when the order is complete or has failed
    uint32_t kind = kBufferLists;
    uint8_t flushAfterSend = 1;  // flush the transport after this request; enq sets it to 1 again
    PiCoBufferList* requestList = nullptr;  // kind 1
    uintptr_t callerWords[7] = {};          // the caller's own
    PiCoRequestList* requestObjects = nullptr;  // kind 0
    // Set with done and kept until the next enq: a wait that finds it set returns at once, also
    // when a test of done (deqQuery) has taken the event's signal.
    std::atomic<uint8_t> completed{0};
};
