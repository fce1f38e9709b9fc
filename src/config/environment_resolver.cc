/*
 * Holds one process-wide atomic pointer to a replacement resolver; lookups use it while it is set
 * and fall back to the built resolver when it is null.
 */
#include "config/environment_resolver.h"

#include <atomic>

namespace hlx::config {

namespace {

std::atomic<EnvironmentResolver*> gInstalled{nullptr};

}  // namespace

EnvironmentResolver& environmentResolver() {
    EnvironmentResolver* installed = gInstalled.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : builtEnvironmentResolver();
}

EnvironmentResolver* setEnvironmentResolver(EnvironmentResolver* resolver) {
    return gInstalled.exchange(resolver, std::memory_order_acq_rel);
}

}  // namespace hlx::config
