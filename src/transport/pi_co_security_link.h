// PiCoSecurityLink: what a host connection asks of the security object of its system object.
//
// Security sits above transport, so transport knows the security object only through this
// interface, which the security object (security/pi_sy_sec.h) implements: its system name, and the
// start-server exchange while a connection opens. A system without one leaves the pointer null.
#pragma once

#include <cstdint>

class PiCoServer;

class PiCoSecurityLink {
  public:
    // The system name of the security object, in both text forms; never null.
    virtual const char* getSystemName() const = 0;
    virtual const char16_t* getSystemNameW() const = 0;

    // The seed exchange and start-server request over the server's own, just connected transport:
    // 0, or the code that makes the connect fail.
    virtual uint32_t flowStartServerSecurity(PiCoServer* server) = 0;

  protected:
    ~PiCoSecurityLink() = default;
};
