// kerb: the process's source of Kerberos service tickets for the host, through the Security Support
// Provider Interface of "security.dll" (os/sspi.h), loaded at run time.
//
// The package is looked up once, on the first question, and the answer stands for the life of the
// object: with the Kerberos package present the module stays loaded until the object ends, without it
// the module is released at once. A ticket is the first token of a client context for the service
// principal "krbsvrtarvos/<host name>" in lower case; each request acquires and frees its own
// credentials and context. A failed first attempt is retried once with the explicit identity of the
// Windows logon cached in the configuration. Trace lines go to the "Security" stream and begin with
// "kerb::"; no password or ticket byte is ever traced.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "os/sspi.h"
#include "os/win_types.h"
#include "platform/pi_co_library.h"

class HLX_EXPORT kerb {
  public:
    kerb() = default;
    // Releases the module when it is held.
    ~kerb();
    kerb(const kerb&) = delete;
    kerb& operator=(const kerb&) = delete;

    // 1 when the Kerberos package is present, else 0 (looked up on the first call).
    uint32_t isKerberosAvailable();
    // getTicket with the first attempt's form.
    uint32_t getKerberosTicket(const char* hostName, uint8_t* ticket, uint32_t* length);
    // On entry *length is the room in ticket; on success it is the ticket's length. 0 or the mapped
    // code (mapSSPItoRC): 8055 without the package, 8051 without usable credentials, 8052 no ticket
    // for the service, 8053 no authority reachable, 111 a ticket larger than the room; 4014 for a null
    // argument, 87 for a host name too long for a principal name.
    uint32_t getTicket(const char* hostName, uint8_t* ticket, uint32_t* length, bool shortTicket);
    // Looks the package up when that has not been done yet and returns the answer. Threads that ask
    // at the same time wait for one lookup.
    uint32_t loadSSPI();

  private:
    uint32_t lookUp();
    void releaseModule();

    PiCoLibrary module_;
    bool moduleHeld_ = false;
    hlx::os::sspi::FunctionTableA* functions_ = nullptr;
    std::atomic<uint32_t> available_{0xFFFFFFFF};
    uint32_t maxTokenSize_ = 0;
    std::mutex lookupLock_;
};

// The library's return code for a status of the security package (0 for 0).
HLX_EXPORT uint32_t mapSSPItoRC(int32_t status);

// The one object of the process.
extern kerb kerbInstance;
