// The client's code pages as every layer below national language support reads them: the current
// code page, the ANSI code page, and the host CCSID of a configured system.
//
// Which code page applies is decided by the NLS settings, above the configuration store; the code
// that converts (the converter core, the base's strings, security's datastreams) sits below it. So
// national language support registers its answers here when the library loads (one provider; later
// needs extend this interface, never a second one). Unregistered, the answers are the OS seam's code
// pages (the OEM code page as the current one, the ANSI code page) and host CCSID 37.
#pragma once

#include <cstdint>

namespace hlx::platform {

class ClientCodePages {
  public:
    virtual uint32_t currentCodePage() const = 0;
    virtual uint32_t ansiCodePage() const = 0;
    // The host CCSID for the system (null or empty: the default system of the active environment).
    virtual uint32_t hostCcsid(const char* systemName) const = 0;

  protected:
    ~ClientCodePages() = default;
};

inline constexpr uint32_t kUnregisteredHostCcsid = 37;

// Installs the provider (null: back to the seam's answers). The provider lives as long as the library.
void registerClientCodePages(const ClientCodePages* provider);

uint32_t clientCurrentCodePage();
uint32_t clientAnsiCodePage();
uint32_t clientHostCcsid(const char* systemName);

}  // namespace hlx::platform
