/*
 * Forwards code page questions from lower layers to one registered provider, held in an atomic
 * pointer, and gives a fixed or system answer while there is none. Each query loads the pointer
 * once into a local, so the null test and the call use the same provider even if another thread
 * registers a different one in between.
 */
#include "platform/client_code_pages.h"

#include <atomic>

#include "os/code_pages.h"

namespace hlx::platform {

namespace {

// Constant-initialised, so that it is valid before any static constructor runs.
std::atomic<const ClientCodePages*> registered{nullptr};

}  // namespace

// The release store pairs with the acquire loads below: a thread that sees the pointer also sees
// the provider's earlier initialisation.
void registerClientCodePages(const ClientCodePages* provider) { registered.store(provider, std::memory_order_release); }

uint32_t clientCurrentCodePage() {
    const ClientCodePages* provider = registered.load(std::memory_order_acquire);
    return provider != nullptr ? provider->currentCodePage() : hlx::os::getOEMCP();
}

uint32_t clientAnsiCodePage() {
    const ClientCodePages* provider = registered.load(std::memory_order_acquire);
    return provider != nullptr ? provider->ansiCodePage() : hlx::os::getACP();
}

uint32_t clientHostCcsid(const char* systemName) {
    const ClientCodePages* provider = registered.load(std::memory_order_acquire);
    return provider != nullptr ? provider->hostCcsid(systemName) : kUnregisteredHostCcsid;
}

uint32_t clientCcsidReplacement(uint32_t ccsid) {
    const ClientCodePages* provider = registered.load(std::memory_order_acquire);
    return provider != nullptr ? provider->ccsidReplacement(ccsid) : 0;
}

bool clientBidiOverride(uint32_t ccsid, uint8_t* flag) {
    const ClientCodePages* provider = registered.load(std::memory_order_acquire);
    // Without a provider the flag is not written, so callers may read it only after a true result.
    return provider != nullptr && provider->bidiOverride(ccsid, flag);
}

uint32_t clientBidiTransform() {
    const ClientCodePages* provider = registered.load(std::memory_order_acquire);
    return provider != nullptr ? provider->bidiTransform() : 0;
}

HostBidiTransform clientHostBidiTransform() {
    const ClientCodePages* provider = registered.load(std::memory_order_acquire);
    return provider != nullptr ? provider->hostBidiTransform() : nullptr;
}

const ClientCodePages* registeredClientCodePages() { return registered.load(std::memory_order_acquire); }

}  // namespace hlx::platform
