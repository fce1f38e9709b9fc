/*
 * Routes calls from the core to providers of the layers above, each held in one atomic pointer. A
 * call loads its pointer once and both tests and uses that local value, so a registration running
 * at the same time cannot change it between the check and the call. The objects are not owned
 * here: a registered one must outlive every later call. Registering again replaces the former
 * provider.
 */
#include "service/core_providers.h"

#include <atomic>

namespace hlx::service {

namespace {

// Constant-initialised, so that they are valid before any static constructor runs.
std::atomic<const ProductLevelSource*> productLevel{nullptr};
std::atomic<const LanguagePathSource*> languagePath{nullptr};
std::atomic<const LogonUserSource*> logonUser{nullptr};
std::atomic<const ServiceUsageCounter*> usageCounter{nullptr};

}  // namespace

void registerProductLevelSource(const ProductLevelSource* source) { productLevel.store(source); }

PiString productVersionReleaseModification() {
    const ProductLevelSource* source = productLevel.load();
    return source != nullptr ? source->versionReleaseModification() : PiString();
}

PiString productFixLevel() {
    const ProductLevelSource* source = productLevel.load();
    return source != nullptr ? source->fixLevel() : PiString();
}

void registerLanguagePathSource(const LanguagePathSource* source) { languagePath.store(source); }

uint32_t processLanguagePath(char* buffer, uint16_t size) {
    // Without a source the 1 comes back with the buffer untouched, so its contents count only
    // after a 0.
    const LanguagePathSource* source = languagePath.load();
    return source != nullptr ? source->languagePath(buffer, size) : 1;
}

void registerLogonUserSource(const LogonUserSource* source) { logonUser.store(source); }

uint32_t logonUserId(char* user) {
    const LogonUserSource* source = logonUser.load();
    return source != nullptr ? source->logonUserId(user) : 1;
}

void registerServiceUsageCounter(const ServiceUsageCounter* counter) { usageCounter.store(counter); }

void incrementServiceUsage(uint32_t log) {
    // With no counter registered the change is dropped, not kept for later.
    if (const ServiceUsageCounter* counter = usageCounter.load()) counter->increment(log);
}

void decrementServiceUsage(uint32_t log) {
    if (const ServiceUsageCounter* counter = usageCounter.load()) counter->decrement(log);
}

}  // namespace hlx::service
