/*
 * Links the service core to the usage counts; each call builds a temporary ServiceUsageKey and
 * drops the write's result.
 */
#include "service/settings/settings_providers.h"

#include "service/core_providers.h"
#include "service/settings/service_usage_key.h"

namespace {

class UsageCounter final : public hlx::service::ServiceUsageCounter {
  public:
    void increment(uint32_t log) const override { ServiceUsageKey().incrementUsageCount(log); }
    void decrement(uint32_t log) const override { ServiceUsageKey().decrementUsageCount(log); }
};

// Constant initialization makes this object ready before dynamic initializers run.
constinit const UsageCounter usageCounter;

}  // namespace

void registerServiceSettingsProviders() { hlx::service::registerServiceUsageCounter(&usageCounter); }
