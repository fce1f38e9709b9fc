// What the service core (the trace streams and trace file, the message texts, the runtime block and the
// per-user object names) needs from the layers above it, as small interfaces that those layers register
// when the library loads (entry/providers.cc). The core sits in the base and includes only the seam and
// the base; each call below asks the registered provider, or gives the stated answer without one.
#pragma once

#include <cstdint>

#include "platform/pi_string.h"

namespace hlx::service {

// The product's level for the header of the communications trace file. Registered by the
// configuration store (config/product_attributes.cc); unregistered, both texts are empty.
class ProductLevelSource {
  public:
    virtual PiString versionReleaseModification() const = 0;
    virtual PiString fixLevel() const = 0;

  protected:
    ~ProductLevelSource() = default;
};
void registerProductLevelSource(const ProductLevelSource* source);
PiString productVersionReleaseModification();
PiString productFixLevel();

// The message-resource directory of the process's language (hlxNL_LangPathGet without a base
// directory). Registered by national language support; unregistered, 1 (no language directory).
class LanguagePathSource {
  public:
    // 0 and the directory in the buffer, or the call's error.
    virtual uint32_t languagePath(char* buffer, uint16_t size) const = 0;

  protected:
    ~LanguagePathSource() = default;
};
void registerLanguagePathSource(const LanguagePathSource* source);
uint32_t processLanguagePath(char* buffer, uint16_t size);

// The user ID of the process's logon system (".windows"), which names the per-user objects.
// Registered by the configuration store; unregistered, 1 (no user ID).
class LogonUserSource {
  public:
    static constexpr uint32_t kCapacity = 257;  // a Windows user name and its terminator
    // 0 and the user ID into a buffer of kCapacity bytes, or an error.
    virtual uint32_t logonUserId(char* user) const = 0;

  protected:
    ~LogonUserSource() = default;
};
void registerLogonUserSource(const LogonUserSource* source);
uint32_t logonUserId(char* user);

// The usage counts of the service logs (0 to 2) that the runtime block keeps with its window slots.
// Registered by the service settings (service/settings/service_usage_key.cc); unregistered, nothing
// is counted.
class ServiceUsageCounter {
  public:
    virtual void increment(uint32_t log) const = 0;
    virtual void decrement(uint32_t log) const = 0;

  protected:
    ~ServiceUsageCounter() = default;
};
void registerServiceUsageCounter(const ServiceUsageCounter* counter);
void incrementServiceUsage(uint32_t log);
void decrementServiceUsage(uint32_t log);

}  // namespace hlx::service
