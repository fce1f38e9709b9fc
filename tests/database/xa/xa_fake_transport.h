// An in-memory connection for the XA exchange: what was sent, and replies queued as bytes, read by
// the exchange in whatever pieces it asks for. A receive past the queued bytes fails as a closed
// connection does (8405).
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "database/xa/xa_transport.h"

namespace hlx::test {

// Takes the place of the network under the XA exchange. The constructor makes the object current
// and installs a table of static functions, which find the object through one process-wide
// pointer; the destructor undoes both. So one object at a time may be alive, and it must outlive
// the exchanges that use it. A mutex guards the sent and the queued bytes.
class FakeXaConnection {
  public:
    static constexpr uint32_t kServer = 77;
    static constexpr uint32_t kClosed = 8405;

    FakeXaConnection() {
        current() = this;
        hlx::xa::setXaTransportForTesting(&kTransport);
    }
    ~FakeXaConnection() {
        hlx::xa::setXaTransportForTesting(nullptr);
        current() = nullptr;
    }

    void queue(const std::vector<uint8_t>& bytes) {
        std::lock_guard<std::mutex> guard(lock_);
        incoming_.insert(incoming_.end(), bytes.begin(), bytes.end());
    }
    std::vector<uint8_t> sent() {
        std::lock_guard<std::mutex> guard(lock_);
        return sent_;
    }
    size_t unread() {
        std::lock_guard<std::mutex> guard(lock_);
        return incoming_.size();
    }
    uint32_t receives() const { return receives_; }

  private:
    static FakeXaConnection*& current() {
        static FakeXaConnection* c = nullptr;
        return c;
    }
    static uint32_t getSrvHandle(uint32_t, uint32_t) { return kServer; }
    static uint32_t release(uint32_t, uint32_t) { return 0; }
    static uint32_t send(uint32_t, const uint8_t* bytes, uint32_t length) {
        std::lock_guard<std::mutex> guard(current()->lock_);
        current()->sent_.insert(current()->sent_.end(), bytes, bytes + length);
        return 0;
    }
    static uint32_t flush(uint32_t) { return 0; }
    static uint32_t receive(uint32_t, uint8_t* bytes, uint32_t* count, uint32_t atMost) {
        FakeXaConnection& c = *current();
        std::lock_guard<std::mutex> guard(c.lock_);
        ++c.receives_;
        // *count is the least that the caller accepts. With fewer bytes queued nothing is
        // consumed, but the call has already been counted.
        if (c.incoming_.size() < *count) return kClosed;
        // Gives as much as is queued, up to atMost: with 60 bytes queued, a minimum of 40 and
        // atMost 50, 50 are copied and 10 stay.
        const uint32_t n = c.incoming_.size() < atMost ? static_cast<uint32_t>(c.incoming_.size()) : atMost;
        for (uint32_t i = 0; i < n; ++i) {
            bytes[i] = c.incoming_.front();
            c.incoming_.pop_front();
        }
        *count = n;
        return 0;
    }
    static constexpr hlx::xa::XaTransport kTransport{getSrvHandle, release, send, flush, receive};

    std::mutex lock_;
    std::vector<uint8_t> sent_;
    std::deque<uint8_t> incoming_;
    uint32_t receives_ = 0;
};

}  // namespace hlx::test
