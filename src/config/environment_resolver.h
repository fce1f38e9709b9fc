// The seam through which a configuration key learns the active environment of the tree it addresses
// and the default system of an environment.
//
// Every PiConfigKey constructor (not copy or assignment) and setUserHive/clearUserHive ask
// activeEnvironment(); getDefaultSystem asks defaultSystem(). The environments code provides the
// built resolver (builtEnvironmentResolver); tests may install their own.
#pragma once

#include <cstdint>

#include "platform/pi_string.h"

class PiConfigKey;

namespace hlx::config {

class EnvironmentResolver {
public:
    // The active environment of the key's tree (the current user's, or its user hive's), made valid.
    // It may read and write the registry through the key; the key's own names are all set.
    virtual PiWString activeEnvironment(PiConfigKey& key) = 0;
    // The default system of `environment` (null or empty: the key's resolved environment) into
    // `name`, whose current text it may read; returns a code (0 success).
    virtual uint32_t defaultSystem(PiConfigKey& key, PiWString& name, const char16_t* environment) = 0;

protected:
    // Never deleted through this class: the built resolver lives for the whole process.
    ~EnvironmentResolver() = default;
};

// The resolver in use: the one a test installed, else the built one.
EnvironmentResolver& environmentResolver();
// Installs a resolver (null: the built one again) and returns the one installed before (null for the
// built one). For tests; not for use while other threads build keys.
EnvironmentResolver* setEnvironmentResolver(EnvironmentResolver* resolver);
// The library's own resolver.
EnvironmentResolver& builtEnvironmentResolver();

}  // namespace hlx::config
