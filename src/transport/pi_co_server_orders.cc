// The server object's work orders: sending them whole, matching each reply to its order by the
// correlation identifier, filling the order's own buffers, the receive thread and the waits.
#include <algorithm>
#include <cstring>
#include <thread>

#include "os/event.h"
#include "os/tick_count.h"
#include "platform/byte_order.h"
#include "platform/datastream_layout.h"
#include "platform/pi_byte_buffer.h"
#include "platform/pi_data_stream_header.h"
#include "service/scope_trace.h"
#include "transport/pi_co_server.h"
#include "transport/pi_co_tcp_socket.h"
#include "transport/transport_codes.h"

using hlx::service::ScopeTraceRc;
using namespace hlx::transport;
namespace layout = hlx::datastream;

namespace {

// Milliseconds findOrder waits for the order of a reply that matches none.
constexpr uint32_t kDefaultUnmatchedWaitMs = 5000;
// Shared by all connections and atomic, because receive threads read it on each pass of findOrder
// while another thread may store a new value.
std::atomic<uint32_t> gUnmatchedWaitMs{kDefaultUnmatchedWaitMs};
// Identifiers of aborted orders remembered at most (the oldest are forgotten first).
constexpr size_t kAbortedIdsKept = 4096;

// The identifier as it stands in the header, compared with the order's without any byte swap.
uint32_t wireCorrelationId(const uint8_t* header) {
    // Copied bytewise because the header is a plain byte array with no promised alignment.
    uint32_t id = 0;
    std::memcpy(&id, header + layout::kCorrelationId, sizeof(id));
    return id;
}

enum class Match { kFound, kAborted, kUnmatched, kStopping };

}  // namespace

void PiCoServer::setUnmatchedReplyWaitForTesting(uint32_t milliseconds) {
    gUnmatchedWaitMs.store(milliseconds == 0 ? kDefaultUnmatchedWaitMs : milliseconds);
}

// fetch_add returns the old value, so the counter at 0 yields 1. After 4294967295 the count wraps
// and yields 0.
uint32_t PiCoServer::nextCorrelationId() { return correlationCounter_.fetch_add(1) + 1; }

// Walks the list of outstanding orders, so the caller must hold the queue lock, as enq and
// findOrder do.
void PiCoServer::traceList(const char* label) {
    if (!trace_.isActive()) return;
    trace_ << "SVR:" << label << std::endl;
    for (PiCoServerWorkOrder* order : outstanding_.inSentOrder()) {
        trace_ << "SVR:" << " " << toHex(static_cast<const void*>(order)) << ":" << order->correlationId << std::endl;
    }
}

void PiCoServer::complete(PiCoServerWorkOrder* order) {
    // The mark is the last touch of the order: a waiter that sees it may free the order at once.
    order->done.SetEvent();
    order->completed.store(1, std::memory_order_release);
    // The empty locked section closes a gap: a caller that has just found its order unfinished
    // holds readerLock_ until it sleeps, so the notify cannot fall between its test and its sleep.
    // finishReply and failOutstanding come here with the queue lock held, so the queue lock must
    // not be taken while readerLock_ is held.
    if (!hasReceiveThread()) {
        // Callers waiting for their turn to read learn that their order is done.
        { std::lock_guard<std::mutex> turn(readerLock_); }
        readerTurn_.notify_all();
    }
}

bool PiCoServer::unlist(PiCoServerWorkOrder* order) { return outstanding_.remove(order); }

uint32_t PiCoServer::enq(PiCoServerWorkOrder* order) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace_, "SVR:enq", &rc);
    if (connectCount_.load() == 0) {
        order->flushAfterSend = 1;
        rc = kNotConnected;
        return rc;
    }
    // The result fields are reset before anything is sent, since a reply may arrive as soon as the
    // request is out. This also lets an order be enqueued again.
    order->rc = 0;
    order->completed.store(0);
    order->done.ResetEvent();
    // Asked once, before the send, and kept: an order that expects no reply is marked done here
    // and never enters the outstanding list.
    const bool complete = order->isComplete();
    if (complete) this->complete(order);
    {
        // Held over both the send and the append, so requests of different threads do not mix on
        // the wire and the list keeps the order of sending. The reply can still arrive before the
        // append; findOrder waits for that case.
        hlx::os::CriticalSectionGuard guard(objectLock_);
        rc = order->kind == PiCoServerWorkOrder::kBufferLists ? sendVossel(order) : sendWorkOrder(order);
        if (rc == 0 && !complete) {
            {
                std::lock_guard<std::mutex> queue(queueLock_);
                outstanding_.append(order);
                traceList("enq list:");
            }
            // Signalled only after the append, so a receive thread woken in findOrder finds the
            // order on its next search.
            orderArrived_.SetEvent();
        }
    }
    // Leaving out the flush holds for one enq only; a caller that batches requests clears the flag
    // before each one that is not to be flushed.
    order->flushAfterSend = 1;
    return rc;
}

// Sends the buffers back to back and stops at the first failure. A null list sends nothing and
// returns 0, so enq still lists the order when it expects a reply.
uint32_t PiCoServer::sendVossel(PiCoServerWorkOrder* order) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace_, "SVR:sendVossel", &rc);
    PiCoBufferList* list = order->requestList;
    if (list == nullptr) return rc;
    PiCoBuffer* buffers = list->buffers();
    for (uint32_t i = 0; i < list->count && rc == 0; ++i) rc = transport_->send(buffers[i].data, buffers[i].length);
    if (rc == 0 && order->flushAfterSend != 0) rc = transport_->flush();
    // The order being sent is not listed yet, so cleanup fails the earlier orders only and this
    // one's failure reaches the caller as enq's result. The queue lock must be free here, because
    // cleanup takes it.
    if (rc != 0) cleanup(rc);
    return rc;
}

uint32_t PiCoServer::sendWorkOrder(PiCoServerWorkOrder* order) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace_, "SVR:sendWorkOrder", &rc);
    PiCoRequestList* requests = order->requestObjects;
    if (requests == nullptr) return rc;
    PiDataStreamHeader* sending = nullptr;
    for (PiDataStreamHeader* request : *requests) {
        sending = request;
        // A request that already carries a status is not sent; that status becomes the result,
        // without a cleanup of the connection.
        if (request->status() != 0) {
            rc = request->status();
            return rc;
        }
        PiByteBufferList* buffers = request->requestBuffers();
        if (buffers == nullptr) continue;
        for (PiByteBuffer* buffer : *buffers) {
            rc = transport_->send(buffer->data(), buffer->length());
            if (rc != 0) break;
        }
        if (rc != 0) break;
    }
    if (rc == 0 && order->flushAfterSend != 0) rc = transport_->flush();
    if (rc != 0) {
        cleanup(rc);
        // The status goes to the request whose send failed, or to the last one in the list when
        // the flush failed. It keeps only the low 16 bits of the code.
        if (sending != nullptr) sending->setStatus(static_cast<uint16_t>(rc));
    }
    return rc;
}

// Passes the length as both the least and the most count wanted, so a success means exactly that
// many bytes. A length of 0 does not touch the transport.
uint32_t PiCoServer::receiveExact(uint8_t* target, uint32_t length) {
    if (length == 0) return 0;
    uint32_t got = length;
    return transport_->receive(target, &got, length);
}

uint32_t PiCoServer::drain(uint64_t count) {
    if (count != 0 && trace_.isActive()) trace_ << "SVR:reading past reply data: " << count << std::endl;
    uint8_t scratch[4096];
    while (count != 0) {
        // A count of 10000 is read as 4096, 4096 and 1808 bytes.
        uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(count, sizeof(scratch)));
        if (uint32_t rc = receiveExact(scratch, piece)) return rc;
        count -= piece;
    }
    return 0;
}

PiCoServerWorkOrder* PiCoServer::findOrder(uint32_t id, bool* stopping) {
    *stopping = false;
    // The bound runs from here over all passes, so orders that arrive for other replies do not
    // prolong it.
    const uint32_t start = hlx::os::getTickCount();
    for (;;) {
        {
            std::lock_guard<std::mutex> queue(queueLock_);
            traceList("rcvList:");
            if (PiCoServerWorkOrder* order = outstanding_.latest(id)) {
                // Set under the same lock as the search, so withdraw either removes the order
                // before it is found or waits until the filling is over.
                filling_ = order;
                return order;
            }
            // The outstanding orders are searched first, so a live order wins over an aborted one
            // with the same identifier. An entry serves for one reply and is then dropped.
            auto aborted = std::find(abortedIds_.begin(), abortedIds_.end(), id);
            if (aborted != abortedIds_.end()) {
                abortedIds_.erase(aborted);
                if (trace_.isActive()) trace_ << "SVR:reply of an aborted order: " << id << std::endl;
                return nullptr;
            }
        }
        if (trace_.isActive()) trace_ << "SVR:corrID not in list: " << id << std::endl;
        if (!hasReceiveThread()) return nullptr;
        // The reply may have overtaken the enqueueing of its order: wait for further orders, for
        // a bounded time, unless the connection is being closed.
        uint32_t waited = hlx::os::tickElapsed(start, hlx::os::getTickCount());
        uint32_t bound = gUnmatchedWaitMs.load();
        // Any enq can end this wait, not just the wanted one, so the loop searches again and waits
        // only for the rest: with a bound of 5000 and 1200 elapsed, at most 3800 ms more.
        if (stopReceiving_.load() == 0 && waited < bound) orderArrived_.event()->wait(bound - waited);
        if (stopReceiving_.load() != 0) {
            *stopping = true;
            return nullptr;
        }
        if (hlx::os::tickElapsed(start, hlx::os::getTickCount()) >= bound) {
            // One last search under the lock, for an order that was appended after the search at
            // the top of this pass.
            std::lock_guard<std::mutex> queue(queueLock_);
            if (PiCoServerWorkOrder* order = outstanding_.latest(id)) {
                filling_ = order;
                return order;
            }
            if (trace_.isActive()) trace_ << "SVR:no order came for corrID: " << id << std::endl;
            return nullptr;
        }
    }
}

// Releases the order on the paths that did not reach finishReply. After finishReply filling_ is
// already null and nothing happens.
void PiCoServer::endReading() {
    // Only the reader sets filling_, so it may look at its own value without the lock.
    if (filling_ == nullptr) return;
    bool waiting = false;
    {
        std::lock_guard<std::mutex> queue(queueLock_);
        waiting = releaseFilling();
    }
    if (waiting) fillingDone_.notify_all();
}

// The caller holds the queue lock and, when this returns true, notifies fillingDone_ after letting
// go of it.
bool PiCoServer::releaseFilling() {
    filling_ = nullptr;
    return withdrawing_ != 0;
}

uint32_t PiCoServer::receiveReply(bool* lost) {
    *lost = false;
    uint8_t header[layout::kHeaderSize];
    uint32_t rc = receiveExact(header, sizeof(header));
    if (rc != 0) {
        *lost = true;
        return rc;
    }
    // The stop may have been set while the header was being received. Returning 0 lets the
    // thread's loop see it and end without a cleanup of its own.
    if (hasReceiveThread() && stopReceiving_.load() != 0) return rc;
    // The subtractions of the header size from the total further down rely on a total that is at
    // least that large; otherwise they would wrap to a huge count.
    if (!PiDataStreamHeader::isValidHeader(header)) {
        if (trace_.isActive()) trace_ << "SVR:reply header too short: " << hlx::platform::get32be(header) << std::endl;
        *lost = true;
        return kHostClosed;
    }
    const uint32_t total = hlx::platform::get32be(header);
    const uint32_t id = wireCorrelationId(header);
    bool stopping = false;
    // A non-null result is also recorded in filling_, so each path from here has to release it
    // through finishReply or endReading, or a withdraw of that order would wait for ever.
    PiCoServerWorkOrder* order = findOrder(id, &stopping);
    if (stopping) return 0;
    if (order == nullptr) {
        // Nobody takes this reply: read past it, so that the next header is read where it begins.
        rc = drain(total - layout::kHeaderSize);
        if (rc != 0) {
            *lost = true;
            return rc;
        }
        return hasReceiveThread() ? 0 : kHostClosed;
    }
    if (order->kind == PiCoServerWorkOrder::kBufferLists) {
        rc = fillBufferList(order, header, total, lost);
    } else {
        rc = fillReplyObject(order, header, total, lost);
    }
    // The order may already be freed by its owner here, so it must not be touched; endReading
    // looks only at filling_.
    endReading();
    return rc;
}

uint32_t PiCoServer::fillBufferList(PiCoServerWorkOrder* order, uint8_t* header, uint32_t total, bool* lost) {
    // The caller's buffers see the total length in host order.
    std::memcpy(header + layout::kTotalLength, &total, sizeof(total));
    auto* list = static_cast<PiCoBufferList*>(order->getReply(header));
    // Summed in 64 bits, so that large buffer lengths cannot wrap and pass the comparison with the
    // total.
    uint64_t room = 0;
    PiCoBuffer* buffers = list != nullptr ? list->buffers() : nullptr;
    for (uint32_t i = 0; list != nullptr && i < list->count; ++i) room += buffers[i].length;
    // The buffers must hold at least the header and no more than the reply; a larger room would
    // read into the next reply or block for bytes that are not coming.
    if (list == nullptr || room < layout::kHeaderSize || room > total) {
        if (trace_.isActive()) {
            trace_ << "SVR:swo doesn't want any data!: " << toHex(static_cast<const void*>(order)) << " room: " << room
                   << " total: " << total << std::endl;
        }
        // With no target the rest is read past, which leaves the stream at the next header, so
        // lost is set only if that reading fails. With an unusable list nothing has been read past
        // and the stream position is lost.
        if (list == nullptr) {
            uint32_t rc = drain(total - layout::kHeaderSize);
            *lost = rc != 0;
            return rc != 0 ? rc : kHostClosed;
        }
        *lost = true;
        return kHostClosed;
    }
    // The header first, across the buffers in order, then the rest of each buffer from the wire.
    uint32_t headerLeft = layout::kHeaderSize;
    uint32_t rc = 0;
    // Example: a reply of 60 bytes with a 20-byte header and buffers of 8 and 40. The first takes
    // 8 header bytes and none from the wire; the second takes the other 12 and receives 28. The
    // room is 48, so 12 bytes are left to drain.
    for (uint32_t i = 0; i < list->count && rc == 0; ++i) {
        uint32_t fromHeader = std::min(headerLeft, buffers[i].length);
        std::memcpy(buffers[i].data, header + (layout::kHeaderSize - headerLeft), fromHeader);
        headerLeft -= fromHeader;
        // Leaves in the middle of a reply because the connection is stopping; the order is neither
        // unlisted nor marked done here.
        if (hasReceiveThread() && stopReceiving_.load() != 0) return 0;
        rc = receiveExact(buffers[i].data + fromHeader, buffers[i].length - fromHeader);
    }
    if (rc == 0) rc = drain(total - room);
    if (rc != 0) {
        *lost = true;
        return rc;
    }
    // For buffer lists an rc set in the order ends it even when isComplete still says no.
    return finishReply(order, true);
}

uint32_t PiCoServer::fillReplyObject(PiCoServerWorkOrder* order, uint8_t* header, uint32_t total, bool* lost) {
    PiByteBuffer headerBuffer;
    // The buffer wraps the header array on receiveReply's stack, so it is valid only during this
    // call.
    headerBuffer.attach(header, layout::kHeaderSize);
    headerBuffer.setLength(layout::kHeaderSize);
    auto* reply = static_cast<PiDataStreamHeader*>(order->getReply(&headerBuffer));
    if (reply == nullptr) {
        if (trace_.isActive()) {
            trace_ << "SVR:swo doesn't want any data!: " << toHex(static_cast<const void*>(order)) << std::endl;
        }
        uint32_t rc = drain(total - layout::kHeaderSize);
        *lost = rc != 0;
        return rc != 0 ? rc : kHostClosed;
    }
    reply->setFromBytes(header);
    // Bytes of this reply still on the wire. For a total of 120 it starts at 100; a list of 60
    // leaves 40, and a next list asking for 50 is refused.
    uint64_t left = total - layout::kHeaderSize;
    // The buffer filled last, handed to nextReplyBuffers so the reply object can choose the next
    // ones from its content; the header plays that part in the first round.
    PiByteBuffer* filled = &headerBuffer;
    uint32_t rc = 0;
    while (rc == 0 && reply->isComplete() == 0) {
        PiByteBufferList* list = reply->nextReplyBuffers(filled);
        uint64_t room = 0;
        if (list != nullptr) {
            for (PiByteBuffer* buffer : *list) room += buffer->capacity();
        }
        // A list that asks for nothing, or for more than the reply holds, would loop for ever or
        // read into the next reply.
        if (room == 0 || room > left) {
            if (trace_.isActive()) {
                trace_ << "SVR:reply object asks for " << room << " of " << left << " bytes: "
                       << toHex(static_cast<const void*>(order)) << std::endl;
            }
            *lost = true;
            return kHostClosed;
        }
        for (PiByteBuffer* buffer : *list) {
            if (hasReceiveThread() && stopReceiving_.load() != 0) return 0;
            // Each buffer is filled to its whole capacity, which is why the room is summed from
            // capacities.
            rc = receiveExact(buffer->data(), buffer->capacity());
            if (rc != 0) break;
            buffer->setLength(buffer->capacity());
            filled = buffer;
        }
        left -= room;
    }
    // A reply object may be complete before the reply's bytes are used up; the rest is dropped so
    // that the next header is read where it begins.
    if (rc == 0) rc = drain(left);
    if (rc != 0) {
        *lost = true;
        return rc;
    }
    return finishReply(order, false);
}

// Decides, unlists, marks and releases under one hold of the queue lock, so a withdraw sees the
// order either still being filled or finished. An order that expects further replies stays listed.
uint32_t PiCoServer::finishReply(PiCoServerWorkOrder* order, bool failedCounts) {
    uint32_t result = 0;
    bool waiting = false;
    {
        std::lock_guard<std::mutex> queue(queueLock_);
        // Read before the order is marked done: its owner may free it from then on.
        result = order->rc;
        if ((failedCounts && result != 0) || order->isComplete()) {
            // Unlisted before it is marked, because the owner may free it after the mark and the
            // list would then hold a dangling pointer.
            unlist(order);
            complete(order);
        }
        waiting = releaseFilling();
    }
    if (waiting) fillingDone_.notify_all();
    return result;
}

uint32_t PiCoServer::receiveThreadMain(void* argument) {
    auto* server = static_cast<PiCoServer*>(argument);
    uint32_t rc = 0;
    bool lost = false;
    while (rc == 0 && server->stopReceiving_.load() == 0) rc = server->receiveReply(&lost);
    // Any nonzero code ends the thread, whether or not lost is set, and cleanup passes it to the
    // orders still outstanding so that their waiters wake.
    if (rc != 0) server->cleanup(rc);
    return rc;
}

void PiCoServer::failOutstanding(uint32_t code, const char* label) {
    std::lock_guard<std::mutex> queue(queueLock_);
    // Works on a copy and empties the list first, since each order may be freed by its owner once
    // it is marked done.
    std::vector<PiCoServerWorkOrder*> orders = outstanding_.inSentOrder();
    outstanding_.clear();
    for (PiCoServerWorkOrder* order : orders) {
        if (trace_.isActive()) {
            trace_ << label << toHex(static_cast<const void*>(order)) << " key: " << order->correlationId << std::endl;
        }
        // Stored before complete, whose release store makes it visible to a waiter that reads the
        // mark with acquire.
        order->rc = code;
        complete(order);
    }
}

// Stops the receiving before failing the orders. The transport is left as it is; the caller must
// not hold the queue lock, which failOutstanding takes and which is not re-entrant.
void PiCoServer::cleanup(uint32_t code) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace_, "SVR:cleanup", &rc);
    stopReceiving_.store(1);
    failOutstanding(code, "SVR:cleanup - swo: ");
}

uint32_t PiCoServer::deqWait(PiCoServerWorkOrder* order) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace_, "SVR:deqWait", &rc);
    if (connectCount_.load() == 0) {
        rc = kNotConnected;
        return rc;
    }
    // Once stopReceiving is set, waits go to the other branch even with a receive thread; an order
    // that cleanup has marked returns its rc there at once.
    if (hasReceiveThread() && stopReceiving_.load() == 0) {
        // The mark decides, not the event, whose signal a deqQuery may already have taken.
        while (order->completed.load(std::memory_order_acquire) == 0) {
            order->done.WaitEvent();
            // The signal comes an instant before the mark.
            while (order->completed.load(std::memory_order_acquire) == 0) std::this_thread::yield();
        }
        rc = order->rc;
    } else {
        // The callers read the replies themselves, one at a time, each for whichever order the next
        // reply belongs to, until their own order is done.
        for (;;) {
            {
                std::unique_lock<std::mutex> turn(readerLock_);
                // Wakes for either reason: another caller's reading has completed this order, or
                // nobody is reading and this caller can take the turn.
                readerTurn_.wait(turn, [&] { return order->completed.load() != 0 || !readerActive_; });
                if (order->completed.load(std::memory_order_acquire) != 0) {
                    rc = order->rc;
                    break;
                }
                if (order->isComplete()) break;
                // The flag holds the turn while the lock is released: complete takes readerLock_
                // during receiveReply on this same thread and would deadlock if it were still
                // held.
                readerActive_ = true;
            }
            bool lost = false;
            rc = receiveReply(&lost);
            if (lost) cleanup(rc);
            {
                std::lock_guard<std::mutex> turn(readerLock_);
                readerActive_ = false;
            }
            // All are woken, since the reply just read may belong to any of them; those still
            // unfinished compete for the next turn.
            readerTurn_.notify_all();
            if (rc != 0) break;
        }
    }
    // Called after a failed wait too, but not when the connection was already down on entry.
    if (order->kind == PiCoServerWorkOrder::kDataStreams) order->replyReceived();
    return rc;
}

uint32_t PiCoServer::deqQuery(PiCoServerWorkOrder* order) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace_, "SVR:deqQuery", &rc);
    if (order->completed.load() == 0) {
        rc = kNotComplete;
        return rc;
    }
    // Takes the auto-reset signal, while the completed mark stays, so a later deqWait still
    // returns. A failed order also gives 0 here; its code is in the order's rc.
    order->done.TestEvent();
    return rc;
}

uint32_t PiCoServer::withdraw(PiCoServerWorkOrder* order, bool readPastReply) {
    std::unique_lock<std::mutex> queue(queueLock_);
    // A reply being received into this order's buffers is finished first: the caller may free the
    // order as soon as this returns.
    ++withdrawing_;
    // Must not be reached from the order's own getReply: the reader would wait for itself. The
    // count raised before the wait tells releaseFilling that a notify is needed.
    fillingDone_.wait(queue, [&] { return filling_ != order; });
    --withdrawing_;
    bool listed = unlist(order);
    if (trace_.isActive()) {
        trace_ << "SVR:removing: " << toHex(static_cast<const void*>(order)) << ":" << order->correlationId
               << " rc: " << order->rc << std::endl;
    }
    // The reply that was waited for may have finished and unlisted the order; then there is
    // nothing to remember and the result is 0.
    if (!listed) return 0;
    if (readPastReply) {
        abortedIds_.push_back(order->correlationId);
        // An identifier pushed out by the 4097th entry is forgotten, and its late reply then takes
        // the bounded wait in findOrder like any unmatched one.
        if (abortedIds_.size() > kAbortedIdsKept) abortedIds_.pop_front();
    }
    return order->rc;
}

// Does not remember the identifier, so with a receive thread a late reply is read past only after
// the unmatched-reply wait, 5000 ms by default.
uint32_t PiCoServer::removeWorkOrder(PiCoServerWorkOrder* order) { return withdraw(order, false); }

uint32_t PiCoServer::deqAbort(PiCoServerWorkOrder* order) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace_, "SVR:deqAbort", &rc);
    // Its reply may still come: it is read past as soon as it does.
    rc = withdraw(order, true);
    return rc;
}
