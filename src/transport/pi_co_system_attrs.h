// PiCoSystemAttrs: the connection properties of a system object, read by every connection of the
// system (PiCoParms, PiCoServer, the sockets).
//
// The system object (comm/pi_co_system.h) owns the block and keeps it current; the connections only
// read it. The system name pointers are set by the system object after each name it accepted (the
// narrow name held by its security object); the security object is reached through the small link
// that the transport declares, so that nothing here depends on the security layer.
#pragma once

#include <cstdint>

class PiCoCallback;
class PiCoSCfg;
class PiCoSecurityLink;

struct PiCoSystemAttrs {
    uint32_t ipAddressLookupMode = 0;  // 0 to 5; 4: never look up, use ipAddrOverride
    uint32_t portLookupMode = 0;       // 0 to 2
    uint32_t sslEnabled = 0;           // 0 or 1
    char ipAddrOverride[48] = {};      // dotted address, at most 46 characters; empty: none
    PiCoCallback* callback = nullptr;  // progress and cancel sink of new connections; null: none
    PiCoSecurityLink* pSecurity = nullptr;  // the security object: system name, start-server exchange
    PiCoSCfg* config = nullptr;        // owned by the system object
    uint32_t timeout = 0;              // connect time-out in seconds: 0, or 1 to 3600
    const char* systemName = nullptr;  // the system name (narrow and wide), used when pSecurity is null
    const char16_t* systemNameW = nullptr;
    uint32_t sequence = 0;             // 1 to 9999
    char traceLabel[12] = {};          // "SysObj " and the sequence number
    const char* labelNumber = nullptr;  // the first digit inside traceLabel
};
