// Composing the registry key path of a configuration key (PiConfigKey::buildKeyPath and the paths of
// every read and write), written once for narrow and wide text.
//
// The root of the location comes first (the configuration tree of the scope, with "\Volatile" for
// persistence 0, or a policy tree), then the names of the path kind. A per-user key with a user hive
// (scope 3) carries the hive name in front of the configuration tree and of the registry policy trees
// alike, so that the policies of that user's tree are read from it. The persistence does not change
// the policy paths.
#pragma once

#include <cstdint>
#include <optional>

#include "config/pi_config_key.h"

namespace hlx::config {

// The path buffer: 1,023 characters (bytes for narrow text, 16-bit units for wide text) and a
// terminator.
inline constexpr uint32_t kKeyPathUnits = 1024;

// The arguments of a path: null names stand for the key's own; 4, 16 and 2 for its scope, path kind
// and persistence.
template <class Char>
struct KeyPathArgs {
    int32_t scope = kScopeOwn;
    int32_t pathKind = kPathOwn;
    const Char* subKeyName = nullptr;
    const Char* keyName = nullptr;
    const Char* systemName = nullptr;
    const Char* environmentName = nullptr;
    int32_t location = kLocationConfigured;
    int32_t persistence = kPersistenceOwn;
};

// The arguments of an operation with its scope, path kind and persistence resolved.
template <class Char>
KeyPathArgs<Char> resolvedArgs(const PiConfigKey& key, int32_t pathKind, const Char* subKeyName,
                               const Char* keyName, const Char* systemName, const Char* environmentName,
                               int32_t scope, int32_t persistence, int32_t location = kLocationConfigured) {
    return {key.resolveScope(scope),
            key.resolvePathKind(pathKind),
            subKeyName,
            keyName,
            systemName,
            environmentName,
            location,
            key.resolvePersistence(persistence)};
}

// The path when it fits the path buffer, else nothing (never a cut path).
template <class Char>
std::optional<TextOf<Char>> boundedKeyPath(const PiConfigKey& key, const KeyPathArgs<Char>& args);

// The path whole, however long.
template <class Char>
TextOf<Char> wholeKeyPath(const PiConfigKey& key, const KeyPathArgs<Char>& args);

// The name of the registry root of a resolved scope followed by a backslash.
template <class Char>
TextOf<Char> rootKeyName(int32_t resolvedScope);

}  // namespace hlx::config
