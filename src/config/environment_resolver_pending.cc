// The built resolver until the environments code provides it: no active environment and no default
// system are known yet.
#include "config/environment_resolver.h"

namespace hlx::config {

namespace {

class PendingResolver final : public EnvironmentResolver {
public:
    constexpr PendingResolver() = default;
    PiWString activeEnvironment(PiConfigKey&) override { return PiWString(); }
    uint32_t defaultSystem(PiConfigKey&, PiWString& name, const char16_t*) override {
        name.clear();
        return 0;
    }
};

// Constant-initialized and never destroyed: keys are built from the first static constructor to the
// last static destructor.
constinit PendingResolver gPending;

}  // namespace

EnvironmentResolver& builtEnvironmentResolver() {
    return gPending;
}

}  // namespace hlx::config
