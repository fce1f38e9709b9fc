// ServerLink: what the signon client needs of a host connection: its two seeds, sending a request
// and reading exact byte counts of a reply.
//
// The server object implements it once it exists; until then tests and callers supply their own.
// The link borrows every buffer for the length of the call only. Codes are those of the transport:
// 0 or the send, flush or receive error.
#pragma once

#include <cstdint>

namespace hlx::transport {

class ServerLink {
public:
    virtual ~ServerLink() = default;

    // The connection's 8-byte client seed, made before the connection opened.
    virtual const uint8_t* clientSeed() const = 0;
    // Stores the 8-byte server seed that a reply carried.
    virtual void setServerSeed(const uint8_t seed[8]) = 0;
    virtual const uint8_t* serverSeed() const = 0;

    // Queues the bytes for sending (the link may buffer them until flush).
    virtual uint32_t send(const uint8_t* bytes, uint32_t length) = 0;
    virtual uint32_t flush() = 0;
    // Fills exactly `length` bytes, or returns the error that stopped it.
    virtual uint32_t receive(uint8_t* target, uint32_t length) = 0;
};

}  // namespace hlx::transport
