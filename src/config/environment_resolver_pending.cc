// The built resolver until the environments code provides it: no active environment and no default
// system are known yet.
#include "config/environment_resolver.h"

namespace hlx::config {

namespace {

class PendingResolver final : public EnvironmentResolver {
public:
    PiWString activeEnvironment(PiConfigKey&) override { return PiWString(); }
    uint32_t defaultSystem(PiConfigKey&, PiWString& name, const char16_t*) override {
        name.clear();
        return 0;
    }
};

}  // namespace

EnvironmentResolver& builtEnvironmentResolver() {
    // Never destroyed: keys are also built during static destruction.
    static PendingResolver* resolver = new PendingResolver;
    return *resolver;
}

}  // namespace hlx::config
