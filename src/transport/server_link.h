// ServerLink: what the signon client needs of a host connection: its two seeds, the service it
// reaches, sending a request and reading exact byte counts of a reply.
//
// PiCoServer implements it; tests, fuzz targets and benchmarks supply links over memory. The link
// borrows every buffer for the length of the call only. Codes are those of the transport: 0 or the
// send, flush or receive error (8409 when the connection is not open).
#pragma once

#include <cstdint>

class PiCoCallback;

namespace hlx::transport {

class ServerLink {
public:
    virtual ~ServerLink() = default;

    // The connection's 8-byte client seed, made before the connection opened.
    virtual const uint8_t* clientSeed() const = 0;
    // Stores the 8-byte server seed that a reply carried.
    virtual void setServerSeed(const uint8_t seed[8]) = 0;
    virtual const uint8_t* serverSeed() const = 0;

    // The host's server identifier of the service (0xE009 signon, 0xE000 central, 0xE004 database, ...).
    virtual uint32_t serverId() const = 0;
    // The TCP service name of the connection, for the trace.
    virtual const char* serviceName() const = 0;
    // Where progress messages of the connection go: the system's verify callback when one is set,
    // else the connection's own.
    virtual PiCoCallback* progressCallback() = 0;
    // The host name of the connected address into text (cut to size, terminated).
    virtual uint32_t getHostByAddr(char* text, uint32_t size) = 0;

    // Queues the bytes for sending (the link may buffer them until flush).
    virtual uint32_t send(const uint8_t* bytes, uint32_t length) = 0;
    virtual uint32_t flush() = 0;
    // Fills exactly `length` bytes, or returns the error that stopped it.
    virtual uint32_t receive(uint8_t* target, uint32_t length) = 0;
};

}  // namespace hlx::transport
