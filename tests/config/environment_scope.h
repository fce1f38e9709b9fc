// Installs a resolver of the active environment and the default system for the life of a scope, and
// records what the keys asked of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/environment_resolver.h"
#include "config/pi_config_key.h"

namespace hlx::test {

class EnvironmentScope final : public hlx::config::EnvironmentResolver {
public:
    explicit EnvironmentScope(std::u16string active = u"Active") : active_(std::move(active)) {
        previous_ = hlx::config::setEnvironmentResolver(this);
    }
    ~EnvironmentScope() { hlx::config::setEnvironmentResolver(previous_); }
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

    void setActive(std::u16string active) { active_ = std::move(active); }
    void setDefaultSystem(std::u16string system, uint32_t rc) {
        defaultSystem_ = std::move(system);
        defaultSystemRc_ = rc;
    }

    // The user hive of each key that asked for its active environment, in order.
    const std::vector<std::u16string>& activeAsked() const { return activeAsked_; }
    // What the last default-system request passed: the output's text and the environment (or "<null>").
    const std::u16string& lastSystemIn() const { return lastSystemIn_; }
    const std::u16string& lastEnvironmentIn() const { return lastEnvironmentIn_; }

    PiWString activeEnvironment(PiConfigKey& key) override {
        activeAsked_.push_back(key.getUserHiveW());
        return PiWString(active_);
    }
    uint32_t defaultSystem(PiConfigKey&, PiWString& name, const char16_t* environment) override {
        lastSystemIn_ = name;
        lastEnvironmentIn_ = environment != nullptr ? std::u16string(environment) : u"<null>";
        name = PiWString(defaultSystem_);
        return defaultSystemRc_;
    }

private:
    hlx::config::EnvironmentResolver* previous_ = nullptr;
    std::u16string active_;
    std::u16string defaultSystem_;
    uint32_t defaultSystemRc_ = 0;
    std::vector<std::u16string> activeAsked_;
    std::u16string lastSystemIn_;
    std::u16string lastEnvironmentIn_;
};

}  // namespace hlx::test
