// The client's code pages as every layer below national language support reads them: the current
// code page, the ANSI code page, the host CCSID of a configured system, and the settings that change
// how the converter core treats a CCSID (its replacement, the bidirectional transform), and the host
// bidirectional transform itself, which national language support implements.
//
// Which code page applies is decided by the NLS settings, above the configuration store; the code
// that converts (the converter core, the base's strings, security's datastreams) sits below it. So
// national language support registers its answers here when the library loads (one provider; later
// needs extend this interface, never a second one). Unregistered, the answers are the OS seam's code
// pages (the OEM code page as the current one, the ANSI code page), host CCSID 37, no CCSID
// replacement, no per-CCSID bidirectional override, the transform off, and no host bidirectional
// transform (the converter's bidirectional routines then answer 6101).
#pragma once

#include <cstdint>

namespace hlx::platform {

// The signature of the host bidirectional transform (nls/bidi/nl_host_bidi_transform.h).
using HostBidiTransform = void (*)(int32_t sourceCcsid, uint32_t* sourceStringType, const uint8_t* source,
                                   uint32_t sourceLength, int32_t targetCcsid, uint32_t* targetStringType,
                                   uint32_t targetLength, uint8_t* target, uint32_t* outputLength,
                                   uint32_t* reservedCount, uint32_t* result);

class ClientCodePages {
  public:
    virtual uint32_t currentCodePage() const = 0;
    virtual uint32_t ansiCodePage() const = 0;
    // The host CCSID for the system (null or empty: the default system of the active environment).
    virtual uint32_t hostCcsid(const char* systemName) const = 0;
    // The replacement that the CCSID override list names for the CCSID, 0 for none.
    virtual uint32_t ccsidReplacement(uint32_t ccsid) const = 0;
    // The per-CCSID bidirectional override: true with its flag when the settings name the CCSID.
    virtual bool bidiOverride(uint32_t ccsid, uint8_t* flag) const = 0;
    // The process-wide bidirectional transform setting (0: off).
    virtual uint32_t bidiTransform() const = 0;
    // The host bidirectional transform, null for none.
    virtual HostBidiTransform hostBidiTransform() const = 0;

  protected:
    ~ClientCodePages() = default;
};

inline constexpr uint32_t kUnregisteredHostCcsid = 37;

// Installs the provider (null: back to the seam's answers). The provider lives as long as the library.
void registerClientCodePages(const ClientCodePages* provider);

uint32_t clientCurrentCodePage();
uint32_t clientAnsiCodePage();
uint32_t clientHostCcsid(const char* systemName);
uint32_t clientCcsidReplacement(uint32_t ccsid);
bool clientBidiOverride(uint32_t ccsid, uint8_t* flag);
uint32_t clientBidiTransform();
HostBidiTransform clientHostBidiTransform();

// The registered provider (null when none), so that a test can put it back after replacing it.
const ClientCodePages* registeredClientCodePages();

}  // namespace hlx::platform
