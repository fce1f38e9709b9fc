// NlCentralConnection: the connection to the host's central server that one conversion-table
// download holds, as the system objects provide it (NlSystemsProvider::openCentral).
//
// Opening it prepares the system object for an unattended signon (no wait dialog, resource signon on,
// the given resource text), connects service 1 (signing on as needed) and takes its server handle;
// destroying it releases the handle and disconnects service 1 (not the other services). A connection
// whose connect failed has no server handle; it still names its system.
#pragma once

#include <cstdint>
#include <string>

class NlCentralConnection {
  public:
    virtual ~NlCentralConnection() = default;

    virtual bool hasServerHandle() const = 0;
    virtual std::string systemName() const = 0;
    // The connection's next correlation number.
    virtual uint32_t nextCorrelationId() = 0;
    // 0 or the transport's return code.
    virtual uint32_t send(const uint8_t* data, uint32_t length) = 0;
    // Receives at least `minimum` and at most `maximum` bytes; the count goes to *received (also on
    // failure). 0 or the transport's return code.
    virtual uint32_t receive(uint8_t* buffer, uint32_t minimum, uint32_t maximum, uint32_t* received) = 0;
    // The server data kept with the connection (the exchange-attributes reply), and keeping it.
    virtual uint32_t serverDataLength() const = 0;
    virtual void setServerData(const uint8_t* data, uint32_t length) = 0;
};
