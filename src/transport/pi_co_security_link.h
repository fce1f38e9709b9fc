// PiCoSecurityLink: what a host connection asks of its system's security object.
//
// Declared here so that the transport, which lies below security, can run the start-server exchange
// while a connection opens without knowing the security object's class. The security object
// implements it; a system without one leaves the pointer null.
#pragma once

#include <cstdint>

class PiCoServer;

class PiCoSecurityLink {
public:
    virtual ~PiCoSecurityLink() = default;

    // The seed exchange and start-server request over the server's own, just connected transport:
    // 0, or the code that makes the connect fail.
    virtual uint32_t flowStartServerSecurity(PiCoServer* server) = 0;
};
