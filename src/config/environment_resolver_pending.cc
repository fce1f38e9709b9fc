// The built resolver until the environments code provides it: the stored values as they stand, read
// with mandated, configured and suggested; nothing is verified, created or repaired.
#include "config/environment_resolver.h"
#include "config/pi_config_key.h"

namespace hlx::config {

namespace {

class StoredValueResolver final : public EnvironmentResolver {
public:
    // "Current Environment" at the root of the key's per-user tree (or its user hive's).
    PiWString activeEnvironment(PiConfigKey& key) override {
        return key.getAttributeExW(nullptr, u"Current Environment", u"", kLookupAll, kPathRoot, nullptr, nullptr,
                                   nullptr, nullptr, kScopeCurrentUser, kPersistenceOrdinary);
    }
    // "DefaultSystem" of the environment's key.
    uint32_t defaultSystem(PiConfigKey& key, PiWString& name, const char16_t* environment) override {
        const PiWString resolved = key.resolveEnvironmentNameW(environment);
        name = key.getAttributeExW(nullptr, u"DefaultSystem", u"", kLookupAll, kPathEnvironment, nullptr, nullptr,
                                   nullptr, resolved.c_str(), kScopeCurrentUser, kPersistenceOrdinary);
        return 0;
    }
};

}  // namespace

EnvironmentResolver& builtEnvironmentResolver() {
    // Never destroyed: keys are also built during static destruction.
    static StoredValueResolver* resolver = new StoredValueResolver;
    return *resolver;
}

}  // namespace hlx::config
