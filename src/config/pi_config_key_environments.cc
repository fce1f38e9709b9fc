// Environments and configured systems: existence tests across the trees, locations, lists, create,
// rename and delete, the default system and the removal of a system.
#include <atomic>

#include "config/environment_codes.h"
#include "config/pi_co_comm_cfg.h"
#include "config/pi_config_key.h"
#include "config/policy_reads.h"
#include "config/registry_primitives.h"
#include "config/restrictions.h"
#include "os/registry_names.h"
#include "service/trace_stream.h"

using namespace hlx::config;

namespace {

// Null means the registry's own copyKeyAndSubKeysW is used. The pointer is shared by the whole
// process, so a replacement affects renames through every key object and on every thread.
std::atomic<EnvironmentCopy> gCopy{nullptr};

uint32_t copyEnvironment(int32_t sourceScope, const PiWString& sourcePath, int32_t targetScope,
                         const PiWString& targetPath, int32_t persistence) {
    // The pointer is loaded once into a local, so the null test and the call see the same function
    // even if another thread exchanges it in between.
    EnvironmentCopy copy = gCopy.load(std::memory_order_acquire);
    if (copy != nullptr) return copy(sourceScope, sourcePath, targetScope, targetPath, persistence);
    return copyKeyAndSubKeysW(sourceScope, sourcePath, targetScope, targetPath, persistence);
}

// Answers whether a key exists in at least one of the trees that `lookup` selects. Finding nothing
// is a success with `*exists` 0, and so is a path that cannot be built; the one error code this
// function returns is for a null `exists`. Callers must therefore read the flag, not the code, to
// learn whether the key is there.
template <class Char>
uint32_t keyExists(const PiConfigKey& key, int32_t* exists, PiConfigLookup lookup, int32_t pathKind,
                   const Char* systemName, const Char* environmentName, int32_t scope, int32_t persistence) {
    if (exists == nullptr) return kEnvInvalidArgument;
    *exists = 0;
    // The scope is resolved once, so the path and the existence test in each tree use the same
    // one.
    const int32_t resolvedScope = key.resolveScope(scope);
    // One tree: the sub-key and key names are not part of these paths.
    auto found = [&](int32_t location, bool throughPolicyLibrary) {
        KeyPathArgs<Char> args;
        args.scope = resolvedScope;
        args.pathKind = pathKind;
        args.systemName = systemName;
        args.environmentName = environmentName;
        args.location = location;
        // For the two mandated trees the persistence goes through the key's own resolution; the
        // other trees get the caller's value unchanged.
        args.persistence = location == kLocationEnvMandates || location == kLocationMandates
                               ? key.resolvePersistence(persistence)
                               : persistence;
        // boundedKeyPath gives nothing when it cannot produce a path. That tree then counts as not
        // holding the key, and the search moves on to the next one.
        std::optional<TextOf<Char>> path = boundedKeyPath<Char>(key, args);
        if (!path) return false;
        if constexpr (std::is_same_v<Char, char>) {
            return (throughPolicyLibrary ? policyKeyExists(resolvedScope, *path)
                                         : regKeyExists(resolvedScope, *path)) != 0;
        } else {
            return (throughPolicyLibrary ? policyKeyExistsW(resolvedScope, *path)
                                         : regKeyExistsW(resolvedScope, *path)) != 0;
        }
    };
    // The trees are tried in the order mandated, configured, suggested, and the search stops at
    // the first hit. Within each policy pair the environment tree comes first and is asked through
    // the policy library, while the second tree is read from the registry directly. With
    // kLookupConfigured alone a single tree is tested, and a lookup with none of the three bits
    // leaves the flag at 0.
    const bool any = ((lookup & kLookupMandated) != 0 &&
                      (found(kLocationEnvMandates, true) || found(kLocationMandates, false))) ||
                     ((lookup & kLookupConfigured) != 0 && found(kLocationConfigured, false)) ||
                     ((lookup & kLookupSuggested) != 0 &&
                      (found(kLocationEnvSuggestions, true) || found(kLocationSuggestions, false)));
    if (any) *exists = 1;
    return 0;
}

// An environment test through keyExistsEx, with its trace on failure.
uint32_t environmentTest(const PiConfigKey& key, const char* what, PiConfigLookup lookup,
                         const PiWString& environment, int32_t* flag) {
    if (flag == nullptr) return kEnvInvalidArgument;
    // The key path is the environment itself, with no system name. The scope constant is only a
    // request: keyExists passes it through resolveScope before it is used.
    uint32_t rc = key.keyExistsExW(flag, nullptr, lookup, kPathEnvironment, nullptr, nullptr, nullptr,
                                   environment.c_str(), kScopeCurrentUser, kPersistenceOrdinary);
    if (rc != 0) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << what << " - keyExistsEx rc=" << rc << " env=" << traceText(environment) << std::endl;
        }
        // The detailed code goes to the trace only; callers of the environment tests see
        // kEnvLookupFailed for a lookup that went wrong.
        return kEnvLookupFailed;
    }
    return 0;
}

// A system test through keyExistsEx (configured, available), with its trace on failure.
uint32_t systemTest(const PiConfigKey& key, const char* what, PiConfigLookup lookup, const char16_t* system,
                    const PiWString& environment, int32_t* flag) {
    if (flag == nullptr) return kEnvInvalidArgument;
    // This differs from environmentTest in its path kind and in passing a system name, so it asks
    // for the system's key below the environment, not for the environment's key.
    uint32_t rc = key.keyExistsExW(flag, nullptr, lookup, kPathEnvironmentSystem, nullptr, nullptr, system,
                                   environment.c_str(), kScopeCurrentUser, kPersistenceOrdinary);
    if (rc != 0) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << what << " - keyExistsEx rc=" << rc << " sys=" << traceText(system)
                         << " env=" << traceText(environment) << std::endl;
        }
        return kEnvLookupFailed;
    }
    return 0;
}

// systemIsMandated and systemIsSuggested test the two trees themselves.
uint32_t systemInPolicyTrees(const PiConfigKey& key, bool mandated, const char16_t* system,
                             const char16_t* environment, int32_t* flag) {
    // Unlike the configured and available tests, this one builds the paths itself and does not go
    // through keyExistsEx. It returns either 0 or kEnvInvalidArgument, and a failed path simply
    // counts as "not in this tree".
    const char* what = mandated ? "systemIsMandated" : "systemIsSuggested";
    // The system name is checked before the flag is cleared, so an empty name leaves the caller's
    // flag as it was.
    if (isEmpty(system)) {
        if (dTraceConfig.isActive()) dTraceConfig << what << " - invalid sysName parameter" << std::endl;
        return kEnvInvalidArgument;
    }
    if (flag == nullptr) return kEnvInvalidArgument;
    *flag = 0;
    const PiWString env = key.resolveEnvironmentNameW(environment);
    const int32_t scope = key.resolveScope(kScopeCurrentUser);
    // `first` has to stay the environment tree, because the loop below uses `location == first` to
    // decide between the policy library and the plain registry test.
    const int32_t first = mandated ? kLocationEnvMandates : kLocationEnvSuggestions;
    const int32_t second = mandated ? kLocationMandates : kLocationSuggestions;
    for (int32_t location : {first, second}) {
        KeyPathArgs<char16_t> args;
        args.scope = scope;
        args.pathKind = kPathEnvironmentSystem;
        args.systemName = system;
        args.environmentName = env.c_str();
        args.location = location;
        args.persistence = kPersistenceOrdinary;
        std::optional<PiWString> path = boundedKeyPath<char16_t>(key, args);
        // A path that cannot be built in one tree must not end the search, since the other tree
        // may still hold the system.
        if (!path) continue;
        const bool exists = location == first ? policyKeyExistsW(scope, *path) != 0 : regKeyExistsW(scope, *path) != 0;
        if (exists) {
            *flag = 1;
            if (dTraceConfig.isActive()) {
                dTraceConfig << (mandated ? "systemIsMandated - sys=" : "systemIsSuggested sys=") << traceText(system)
                             << " env=" << traceText(env) << std::endl;
            }
            break;
        }
    }
    return 0;
}

}  // namespace

namespace hlx::config {

// Returns the function that was in place before, so that a test can put it back afterwards.
// Passing null brings back the ordinary registry copy.
EnvironmentCopy setEnvironmentCopyForTesting(EnvironmentCopy copy) {
    return gCopy.exchange(copy, std::memory_order_acq_rel);
}

}  // namespace hlx::config

// ---- Existence tests ----

uint32_t PiConfigKey::keyExistsEx(int32_t* exists, int32_t*, PiConfigLookup lookup, int32_t pathKind, const char*,
                                  const char*, const char* systemName, const char* environmentName, int32_t scope,
                                  int32_t persistence) const {
    // The unnamed parameters are accepted but have no effect: the second int32_t pointer is not
    // written, and the sub-key and key names play no part in the paths tested.
    return keyExists<char>(*this, exists, lookup, pathKind, systemName, environmentName, scope, persistence);
}

uint32_t PiConfigKey::keyExistsExW(int32_t* exists, int32_t*, PiConfigLookup lookup, int32_t pathKind,
                                   const char16_t*, const char16_t*, const char16_t* systemName,
                                   const char16_t* environmentName, int32_t scope, int32_t persistence) const {
    return keyExists<char16_t>(*this, exists, lookup, pathKind, systemName, environmentName, scope, persistence);
}

// The name goes through resolveEnvironmentNameW before the test, so an empty name is not refused
// at this point. environmentIsConfiguredW behaves differently: it refuses an empty name and tests
// the given name exactly as it stands.
uint32_t PiConfigKey::environmentIsAvailableW(const char16_t* environment, int32_t* flag) const {
    return environmentTest(*this, "environmentIsAvailable", kLookupAll, resolveEnvironmentNameW(environment), flag);
}

uint32_t PiConfigKey::environmentIsConfiguredW(const char16_t* environment, int32_t* flag) const {
    if (isEmpty(environment)) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << "environmentIsConfigured - Invalid environment name passed in" << std::endl;
        }
        return kEnvInvalidArgument;
    }
    return environmentTest(*this, "environmentIsConfigured", kLookupConfigured, PiWString(environment), flag);
}

uint32_t PiConfigKey::environmentIsMandatedW(const char16_t* environment, int32_t* flag) const {
    return environmentTest(*this, "environmentIsMandated", kLookupMandated, resolveEnvironmentNameW(environment),
                           flag);
}

uint32_t PiConfigKey::environmentIsSuggestedW(const char16_t* environment, int32_t* flag) const {
    return environmentTest(*this, "environmentIsSuggested", kLookupSuggested, resolveEnvironmentNameW(environment),
                           flag);
}

// The narrow forms convert and forward. The temporary WideArgument lives until the end of the full
// expression, so the pointer from get() stays valid for the whole call, but it must not be stored
// for later use.
uint32_t PiConfigKey::environmentIsAvailable(const char* environment, int32_t* flag) const {
    return environmentIsAvailableW(WideArgument(environment).get(), flag);
}
uint32_t PiConfigKey::environmentIsConfigured(const char* environment, int32_t* flag) const {
    return environmentIsConfiguredW(WideArgument(environment).get(), flag);
}
uint32_t PiConfigKey::environmentIsMandated(const char* environment, int32_t* flag) const {
    return environmentIsMandatedW(WideArgument(environment).get(), flag);
}
uint32_t PiConfigKey::environmentIsSuggested(const char* environment, int32_t* flag) const {
    return environmentIsSuggestedW(WideArgument(environment).get(), flag);
}

uint32_t PiConfigKey::systemIsAvailableW(const char16_t* system, int32_t* flag, const char16_t* environment) const {
    // The flag is cleared before the name is checked, so a caller who ignores the code for an
    // empty name still reads "not available".
    if (flag != nullptr) *flag = 0;
    if (isEmpty(system)) {
        if (dTraceConfig.isActive()) dTraceConfig << "systemIsAvailable - Invalid system name passed in" << std::endl;
        return kEnvInvalidArgument;
    }
    return systemTest(*this, "systemIsAvailable", kLookupAll, system, resolveEnvironmentNameW(environment), flag);
}

uint32_t PiConfigKey::systemIsConfiguredW(const char16_t* system, int32_t* flag, const char16_t* environment) const {
    // An empty name returns before the flag is touched, unlike in systemIsAvailableW. Callers have
    // to look at the code before they trust the flag.
    if (isEmpty(system)) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << "systemIsConfigured - Invalid pointer passed for sysName" << std::endl;
        }
        return kEnvInvalidArgument;
    }
    return systemTest(*this, "systemIsConfigured", kLookupConfigured, system, resolveEnvironmentNameW(environment),
                      flag);
}

uint32_t PiConfigKey::systemIsMandatedW(const char16_t* system, int32_t* flag, const char16_t* environment) const {
    return systemInPolicyTrees(*this, true, system, environment, flag);
}

uint32_t PiConfigKey::systemIsSuggestedW(const char16_t* system, int32_t* flag, const char16_t* environment) const {
    return systemInPolicyTrees(*this, false, system, environment, flag);
}

uint32_t PiConfigKey::systemIsAvailable(const char* system, int32_t* flag, const char* environment) const {
    return systemIsAvailableW(WideArgument(system).get(), flag, WideArgument(environment).get());
}
uint32_t PiConfigKey::systemIsConfigured(const char* system, int32_t* flag, const char* environment) const {
    return systemIsConfiguredW(WideArgument(system).get(), flag, WideArgument(environment).get());
}
uint32_t PiConfigKey::systemIsMandated(const char* system, int32_t* flag, const char* environment) const {
    return systemIsMandatedW(WideArgument(system).get(), flag, WideArgument(environment).get());
}
uint32_t PiConfigKey::systemIsSuggested(const char* system, int32_t* flag, const char* environment) const {
    return systemIsSuggestedW(WideArgument(system).get(), flag, WideArgument(environment).get());
}

// ---- Locations ----

uint32_t PiConfigKey::getEnvironmentLocationsW(const char16_t* environment, uint32_t* mask) const {
    // The mask is written only after all three tests have succeeded, so on an error the caller's
    // value stays unchanged. getSystemLocationsW works differently and clears its mask at the
    // start.
    if (isEmpty(environment) || mask == nullptr) return kEnvInvalidArgument;
    struct Test {
        const char* name;
        // A pointer to member lets one loop run the three tests, which share this signature.
        uint32_t (PiConfigKey::*test)(const char16_t*, int32_t*) const;
        uint32_t bit;
    };
    // Each row pairs a test with the lookup bit of the tree it covers. The finished mask can
    // therefore be checked with the kLookup constants, as deleteEnvironmentW does.
    static constexpr Test kTests[] = {
        {"environmentIsMandated", &PiConfigKey::environmentIsMandatedW, kLookupMandated},
        {"environmentIsConfigured", &PiConfigKey::environmentIsConfiguredW, kLookupConfigured},
        {"environmentIsSuggested", &PiConfigKey::environmentIsSuggestedW, kLookupSuggested},
    };
    uint32_t found = 0;
    for (const Test& test : kTests) {
        int32_t flag = 0;
        uint32_t rc = (this->*test.test)(environment, &flag);
        if (rc != 0) {
            if (dTraceConfig.isActive()) {
                dTraceConfig << "getEnvironmentLocations - " << test.name << " rc=" << rc
                             << " env=" << traceText(environment) << std::endl;
            }
            return kEnvLookupFailed;
        }
        if (flag != 0) found |= test.bit;
    }
    *mask = found;
    return 0;
}

uint32_t PiConfigKey::getSystemLocationsW(const char16_t* system, const char16_t* environment, uint32_t* mask) const {
    // The mask is cleared first and then filled bit by bit in the caller's variable. If a later
    // test fails, bits from earlier tests are still set, so the mask is meaningful only when the
    // code is 0.
    if (mask != nullptr) *mask = 0;
    if (isEmpty(system)) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << "getSystemLocations - invalid parameter passed for sysName" << std::endl;
        }
        return kEnvInvalidArgument;
    }
    if (mask == nullptr) return kEnvInvalidArgument;
    // The name is resolved once up front, so the three tests and the trace all start from the same
    // environment name.
    const PiWString env = resolveEnvironmentNameW(environment);
    struct Test {
        const char* name;
        uint32_t (PiConfigKey::*test)(const char16_t*, int32_t*, const char16_t*) const;
        uint32_t bit;
    };
    static constexpr Test kTests[] = {
        {"systemIsMandated", &PiConfigKey::systemIsMandatedW, kLookupMandated},
        {"systemIsConfigured", &PiConfigKey::systemIsConfiguredW, kLookupConfigured},
        {"systemIsSuggested", &PiConfigKey::systemIsSuggestedW, kLookupSuggested},
    };
    for (const Test& test : kTests) {
        int32_t flag = 0;
        uint32_t rc = (this->*test.test)(system, &flag, env.c_str());
        if (rc != 0) {
            if (dTraceConfig.isActive()) {
                dTraceConfig << "getSystemLocations - " << test.name << " rc=" << rc << " sys=" << traceText(system)
                             << " env=" << traceText(env) << std::endl;
            }
            return kEnvLookupFailed;
        }
        // A system found in the mandated and the configured tree but not in the suggested one ends
        // with kLookupMandated | kLookupConfigured.
        if (flag != 0) *mask |= test.bit;
    }
    return 0;
}

uint32_t PiConfigKey::getEnvironmentLocations(const char* environment, uint32_t* mask) const {
    return getEnvironmentLocationsW(WideArgument(environment).get(), mask);
}
uint32_t PiConfigKey::getSystemLocations(const char* system, const char* environment, uint32_t* mask) const {
    return getSystemLocationsW(WideArgument(system).get(), WideArgument(environment).get(), mask);
}

// ---- Lists ----

uint32_t PiConfigKey::getEnvironmentList(std::vector<PiString>& names, PiConfigLookup lookup) const {
    // Environments are the sub-keys of the "Environments" key, so listing them means listing
    // sub-key names. This form spells the key name out while the wide form uses kEnvironmentsKey;
    // the two must name the same key or the lists would differ.
    uint32_t rc = getSubKeyNamesEx(names, lookup, 1, kPathSubKey, "Environments", nullptr, nullptr, nullptr,
                                   kScopeCurrentUser, kPersistenceOrdinary);
    if (rc != 0 && dTraceConfig.isActive()) {
        dTraceConfig << "getEnvironmentList - getSubKeyNamesEx rc=" << rc << std::endl;
    }
    return rc;
}

uint32_t PiConfigKey::getEnvironmentListW(std::vector<PiWString>& names, PiConfigLookup lookup) const {
    uint32_t rc = getSubKeyNamesExW(names, lookup, 1, kPathSubKey, kEnvironmentsKey, nullptr, nullptr, nullptr,
                                    kScopeCurrentUser, kPersistenceOrdinary);
    if (rc != 0 && dTraceConfig.isActive()) {
        dTraceConfig << "getEnvironmentList - getSubKeyNamesEx rc=" << rc << std::endl;
    }
    return rc;
}

// Counts by building the complete list over all trees, so mandated and suggested environments are
// included as well as configured ones. `count` is left unchanged when the list cannot be read.
uint32_t PiConfigKey::getNumEnvironments(uint32_t* count) const {
    if (count == nullptr) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << "getNumEnvironments - Invalid pointer to number of environments passed in" << std::endl;
        }
        return kEnvInvalidArgument;
    }
    std::vector<PiWString> names;
    uint32_t rc = getEnvironmentListW(names, kLookupAll);
    if (rc != 0) {
        if (dTraceConfig.isActive()) dTraceConfig << "getNumEnvironments - getEnvironmentListW rc=" << rc << std::endl;
        return rc;
    }
    *count = static_cast<uint32_t>(names.size());
    if (dTraceConfig.isActive()) dTraceConfig << "getNumEnvironments - num=" << *count << std::endl;
    return 0;
}

namespace {

// Picks one entry by its zero-based position. The list is read anew on each call, so a position
// holds only as long as no environment is added or removed between calls.
template <class Text>
uint32_t environmentAt(const PiConfigKey& key, uint32_t index, Text& name) {
    std::vector<Text> names;
    uint32_t rc = 0;
    if constexpr (std::is_same_v<Text, PiString>) {
        rc = key.getEnvironmentList(names, kLookupAll);
    } else {
        rc = key.getEnvironmentListW(names, kLookupAll);
    }
    if (rc != 0) return rc;
    // With three environments, indexes 0 to 2 are valid and 3 gives kEnvNotFound, which a caller
    // counting upwards can use as the end of the list. `name` is not changed in that case.
    if (index >= names.size()) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << "getEnvironment - Input index=" << index << " too much for number of entries="
                         << static_cast<uint32_t>(names.size()) << std::endl;
        }
        return kEnvNotFound;
    }
    name = names[index];  // the narrow entry keeps its code page
    return 0;
}

// Systems are the sub-keys of an environment's key. A failure is reduced to kEnvLookupFailed here,
// whereas getEnvironmentList passes the code of the sub-key listing on.
template <class Text, class Char>
uint32_t systemList(const PiConfigKey& key, std::vector<Text>& names, const Char* environment) {
    uint32_t rc = 0;
    if constexpr (std::is_same_v<Char, char>) {
        // The resolved name is kept in a local because the call below uses its c_str() pointer.
        const PiString env = key.resolveEnvironmentName(environment);
        rc = key.getSubKeyNamesEx(names, kLookupAll, 0, kPathEnvironment, nullptr, nullptr, nullptr, env.c_str(),
                                  kScopeCurrentUser, kPersistenceOrdinary);
    } else {
        const PiWString env = key.resolveEnvironmentNameW(environment);
        rc = key.getSubKeyNamesExW(names, kLookupAll, 0, kPathEnvironment, nullptr, nullptr, nullptr, env.c_str(),
                                   kScopeCurrentUser, kPersistenceOrdinary);
    }
    if (rc != 0) {
        if (dTraceConfig.isActive()) dTraceConfig << "getConfigSystemList - getSubKeyNamesEx rc=" << rc << std::endl;
        return kEnvLookupFailed;
    }
    return 0;
}

}  // namespace

uint32_t PiConfigKey::getEnvironment(uint32_t index, PiString& name) const { return environmentAt(*this, index, name); }
uint32_t PiConfigKey::getEnvironmentW(uint32_t index, PiWString& name) const {
    return environmentAt(*this, index, name);
}

uint32_t PiConfigKey::getConfigSystemList(std::vector<PiString>& names, const char* environment) const {
    return systemList(*this, names, environment);
}
uint32_t PiConfigKey::getConfigSystemListW(std::vector<PiWString>& names, const char16_t* environment) const {
    return systemList(*this, names, environment);
}

// ---- Create, rename, delete ----

uint32_t PiConfigKey::createEnvironmentW(const char16_t* environment) const {
    // A backslash would make the name a path: the environment would be created (and later renamed or
    // deleted) as a key below another environment.
    if (isEmpty(environment) || PiWString(environment).find(u'\\') != PiWString::npos) {
        if (dTraceConfig.isActive()) dTraceConfig << "createEnvironment - invalid parameter passed for envName" << std::endl;
        return kEnvInvalidArgument;
    }
    // The policy is asked before the registry is searched, so a refused change gives the same code
    // whether or not the environment already exists.
    if (isPolicyAllowed(kRestrictEnvironmentList) == 0) {
        if (dTraceConfig.isActive()) dTraceConfig << "createEnvironment - Policies prevent environment list changes" << std::endl;
        return kEnvListChangeRefused;
    }
    const PiWString env(environment);
    int32_t mandated = 0;
    uint32_t rc = environmentIsMandatedW(environment, &mandated);
    if (rc != 0) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << "createEnvironment - environmentIsMandated rc=" << rc << " env=" << traceText(env) << std::endl;
        }
        return kEnvLookupFailed;
    }
    int32_t configured = 0;
    // The configured test runs even when the mandated one has already answered yes, which lets the
    // trace below name both places.
    rc = environmentIsConfiguredW(environment, &configured);
    if (rc != 0) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << "createEnvironment - environmentIsConfigured rc=" << rc << " env=" << traceText(env)
                         << std::endl;
        }
        return kEnvLookupFailed;
    }
    // A suggested environment of the same name does not stand in the way: it is not tested here,
    // and the new configured key is then created beside it.
    if (mandated != 0 || configured != 0) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << "createEnvironment - env=" << traceText(env) << (mandated != 0 ? " is mandated" : "")
                         << (configured != 0 ? " is configured" : "") << std::endl;
        }
        return kEnvExists;
    }
    // Always the ordinary tree, whatever the key's own persistence: an environment is never volatile.
    std::optional<PiWString> path = environmentPath(*this, env, nullptr, kPersistenceOrdinary);
    // A path that cannot be built is reported as an invalid argument. The code of
    // forceKeyExistenceW is passed on as it is, not reduced to kEnvLookupFailed like the lookups
    // above.
    rc = path ? forceKeyExistenceW(resolveScope(kScopeCurrentUser), *path, kPersistenceOrdinary) : kEnvInvalidArgument;
    if (dTraceConfig.isActive()) {
        if (rc == 0) {
            dTraceConfig << "createEnvironment - created env=" << traceText(env) << std::endl;
        } else {
            dTraceConfig << "createEnvironment - forceKeyExistence rc=" << rc << " env=" << traceText(env) << std::endl;
        }
    }
    return rc;
}

uint32_t PiConfigKey::createEnvironment(const char* environment) const {
    return createEnvironmentW(WideArgument(environment).get());
}

// Renames by creating the new environment, copying the old tree into it and then deleting the old
// one. The checks on both names come first so that a refusal changes nothing in the registry, and
// the delete comes last so that the old data stays until the copy has succeeded.
uint32_t PiConfigKey::renameEnvironmentW(const char16_t* oldName, const char16_t* newName) const {
    if (isEmpty(oldName)) {
        if (dTraceConfig.isActive()) dTraceConfig << "renameEnvironment - invalid old env=" << traceText(oldName) << std::endl;
        return kEnvInvalidArgument;
    }
    if (isEmpty(newName)) {
        if (dTraceConfig.isActive()) dTraceConfig << "renameEnvironment - invalid new env=" << traceText(newName) << std::endl;
        return kEnvInvalidArgument;
    }
    const PiWString from(oldName);
    const PiWString to(newName);
    if (isPolicyAllowed(kRestrictEnvironmentList) == 0) {
        if (dTraceConfig.isActive()) dTraceConfig << "renameEnvironment - Policies prevent environment list changes" << std::endl;
        return kEnvListChangeRefused;
    }
    // Renaming the active environment needs a second permission on top of the one for changing the
    // list.
    if (from == getActiveEnvironmentW() && isPolicyAllowed(kRestrictActiveEnvironment) == 0) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << "renameEnvironment - Policies prevent renaming current env=" << traceText(from) << std::endl;
        }
        return kEnvActiveChangeRefused;
    }
    // One test of steps 4 to 7; false when it failed (traced, 8999).
    auto test = [&](uint32_t (PiConfigKey::*which)(const char16_t*, int32_t*) const, const char* name,
                    const PiWString& env, int32_t* flag) {
        // `which` holds one of the environmentIs...W methods. The detailed code is traced here
        // because the callers only learn whether the test worked and return kEnvLookupFailed
        // themselves.
        uint32_t rc = (this->*which)(env.c_str(), flag);
        if (rc != 0 && dTraceConfig.isActive()) {
            dTraceConfig << "renameEnvironment - " << name << " rc=" << rc << " env=" << traceText(env) << std::endl;
        }
        return rc == 0;
    };
    int32_t flag = 0;
    // An old name found in the mandated trees is refused even if a configured environment of the
    // same name exists too.
    if (!test(&PiConfigKey::environmentIsMandatedW, "environmentIsMandated", from, &flag)) return kEnvLookupFailed;
    if (flag != 0) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << "renameEnvironment - Cannot rename mandated current env=" << traceText(from) << std::endl;
        }
        return kEnvIsMandated;
    }
    int32_t configured = 0;
    int32_t suggested = 0;
    if (!test(&PiConfigKey::environmentIsConfiguredW, "environmentIsConfigured", from, &configured)) {
        return kEnvLookupFailed;
    }
    // One hit is enough to prove that the old environment exists, so the suggested trees are
    // searched only when the configured one has nothing.
    if (configured == 0 && !test(&PiConfigKey::environmentIsSuggestedW, "environmentIsSuggested", from, &suggested)) {
        return kEnvLookupFailed;
    }
    if (configured == 0 && suggested == 0) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << "renameEnvironment - Current environment does not exist env=" << traceText(from) << std::endl;
        }
        return kEnvNotFound;
    }
    // The new name must be free in the mandated and the configured trees. A suggested environment
    // of that name does not block the rename, which matches the rule in createEnvironmentW.
    if (!test(&PiConfigKey::environmentIsMandatedW, "environmentIsMandated", to, &flag)) return kEnvLookupFailed;
    if (flag != 0) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << "renameEnvironment - New env=" << traceText(to) << " exists as a mandated environment"
                         << std::endl;
        }
        return kEnvExists;
    }
    if (!test(&PiConfigKey::environmentIsConfiguredW, "environmentIsConfigured", to, &flag)) return kEnvLookupFailed;
    if (flag != 0) {
        if (dTraceConfig.isActive()) dTraceConfig << "renameEnvironment - New env=" << traceText(to) << " is configured" << std::endl;
        return kEnvExists;
    }
    // createEnvironmentW repeats the policy and existence checks and adds the one for a backslash,
    // which is not made above for the new name. It has to succeed before anything is copied.
    uint32_t rc = createEnvironmentW(newName);
    if (rc != 0) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << "renameEnvironment - createEnvironment rc=" << rc << " env=" << traceText(to) << std::endl;
        }
        return rc;
    }
    const int32_t scope = resolveScope(kScopeCurrentUser);
    std::optional<PiWString> source = environmentPath(*this, from, nullptr, kPersistenceOrdinary);
    std::optional<PiWString> target = environmentPath(*this, to, nullptr, kPersistenceOrdinary);
    // When either path is missing, rc becomes nonzero and the method returns below. The later use
    // of `*source` relies on this, as it is reached only when both paths exist.
    rc = source && target ? copyEnvironment(scope, *source, scope, *target, kPersistenceOrdinary) : kEnvInvalidArgument;
    if (rc != 0) {
        // The copy may be partial: the old environment stays, whole.
        if (dTraceConfig.isActive()) {
            dTraceConfig << "renameEnvironment - copyKeyAndSubKeys rc=" << rc << " when renaming env=" << traceText(from)
                         << " to env=" << traceText(to) << std::endl;
        }
        return kEnvLookupFailed;
    }
    // The leading :: selects the free function that takes a scope and a path. It may run only
    // after a successful copy, because from here on the new environment is the one that holds the
    // data.
    rc = ::removeKeyAndSubKeysW(scope, *source);
    // Volatile data is not carried over to the new name: the copy above took the ordinary tree
    // alone, and the old volatile branch is dropped here. The result of this removal is not looked
    // at.
    if (std::optional<PiWString> volatileSource = environmentPath(*this, from, nullptr, kPersistenceVolatile)) {
        ::removeKeyAndSubKeysW(scope, *volatileSource);
    }
    // This is checked after the volatile cleanup, so that cleanup runs even when the ordinary tree
    // could not be removed. On this failure the new environment already exists with its copied
    // content.
    if (rc != 0) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << "renameEnvironment - removeKeyAndSubkeys rc=" << rc << " when deleting old env="
                         << traceText(from) << std::endl;
        }
        return kEnvLookupFailed;
    }
    return 0;
}

uint32_t PiConfigKey::renameEnvironment(const char* oldName, const char* newName) const {
    return renameEnvironmentW(WideArgument(oldName).get(), WideArgument(newName).get());
}

// Deletes a configured environment from the ordinary and the volatile tree. The order of the
// checks decides the code: bad name, policy, unknown environment, mandated, suggested only, and
// last the rule that one environment must remain.
uint32_t PiConfigKey::deleteEnvironmentW(const char16_t* environment) const {
    if (isEmpty(environment)) {
        if (dTraceConfig.isActive()) dTraceConfig << "deleteEnvironment - invalid environment name passed in" << std::endl;
        return kEnvInvalidArgument;
    }
    if (isPolicyAllowed(kRestrictEnvironmentList) == 0) {
        if (dTraceConfig.isActive()) dTraceConfig << "deleteEnvironment - Policies prevent environment list changes" << std::endl;
        return kEnvListChangeRefused;
    }
    const PiWString env(environment);
    uint32_t locations = 0;
    uint32_t rc = getEnvironmentLocationsW(environment, &locations);
    if (rc != 0) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << "deleteEnvironment - getEnvironmentLocations rc=" << rc << " env=" << traceText(env)
                         << std::endl;
        }
        return kEnvLookupFailed;
    }
    if (locations == 0) {
        if (dTraceConfig.isActive()) dTraceConfig << "deleteEnvironment - Env=" << traceText(env) << " does not exist" << std::endl;
        // The active environment is checked on this path too, as it is after a real delete,
        // although nothing was removed.
        getAndVerifyActiveEnvironment();
        return kEnvNotFound;
    }
    // The mask can hold several bits at once, and the mandated one wins: an environment that is
    // both mandated and configured is refused, and its configured part stays.
    if ((locations & kLookupMandated) != 0) {
        if (dTraceConfig.isActive()) dTraceConfig << "deleteEnvironment - Cannot delete mandated env=" << traceText(env) << std::endl;
        return kEnvIsMandated;
    }
    // Only the suggested bit can be left at this point. There is no configured key to remove, so
    // the call ends with success and the environment stays visible through its suggestion.
    if ((locations & kLookupConfigured) == 0) {
        if (dTraceConfig.isActive()) dTraceConfig << "deleteEnvironment - Ignoring suggested env=" << traceText(env) << std::endl;
        return 0;
    }
    uint32_t count = 0;
    // The environment is known to be configured here, so a count of 1 means it is the last one.
    // The count covers all trees: one configured environment and one suggested under another name
    // make 2, and the configured one may go. If the count cannot be read, the delete goes ahead.
    if (getNumEnvironments(&count) == 0 && count == 1) return kEnvOnlyOne;
    const int32_t scope = resolveScope(kScopeCurrentUser);
    std::optional<PiWString> path = environmentPath(*this, env, nullptr, kPersistenceOrdinary);
    rc = path ? ::removeKeyAndSubKeysW(scope, *path) : kEnvInvalidArgument;
    if (dTraceConfig.isActive()) {
        if (rc == 0) {
            dTraceConfig << "deleteEnvironment - Env=" << traceText(env) << " deleted from NON-VOLATILE section" << std::endl;
        } else {
            dTraceConfig << "deleteEnvironment - removeKeyAndSubKeys rc=" << rc << " NON-VOLATILE env=" << traceText(env)
                         << std::endl;
        }
    }
    // The volatile branch is removed whatever happened to the ordinary one, and its outcome is
    // only traced; the returned code remains that of the ordinary tree.
    if (std::optional<PiWString> volatilePath = environmentPath(*this, env, nullptr, kPersistenceVolatile)) {
        if (::removeKeyAndSubKeysW(scope, *volatilePath) == 0 && dTraceConfig.isActive()) {
            dTraceConfig << "deleteEnvironment - Env=" << traceText(env) << " deleted from VOLATILE section" << std::endl;
        }
    }
    // This has to follow both removals, since the environment just deleted may have been the
    // active one.
    getAndVerifyActiveEnvironment();
    return rc;
}

uint32_t PiConfigKey::deleteEnvironment(const char* environment) const {
    return deleteEnvironmentW(WideArgument(environment).get());
}

// ---- Default system and systems ----

uint32_t PiConfigKey::getAndVerifyDefaultSystemW(PiWString& name, const char16_t* environment) const {
    const PiWString env = resolveEnvironmentNameW(environment);
    if (dTraceConfig.isActive()) dTraceConfig << "getAndVerifyDefaultSystem - env=" << traceText(env) << std::endl;
    PiConfigOrigin origin = kOriginDefault;
    // `origin` tells a stored value apart from the empty default passed in: it stays
    // kOriginDefault when no tree supplied one.
    PiWString stored = getAttributeExW(&origin, kDefaultSystemValue, u"", kLookupAll, kPathEnvironment, nullptr, nullptr,
                                       nullptr, env.c_str(), kScopeCurrentUser, kPersistenceOrdinary);
    // The output is emptied before the decision, so the caller gets a name only when the system is
    // confirmed as available. The method returns 0 either way; an empty name is the sign that
    // there is no usable default.
    name.clear();
    if (origin != kOriginDefault && !stored.empty()) {
        int32_t available = 0;
        if (systemIsAvailableW(stored.c_str(), &available, env.c_str()) == 0 && available != 0) {
            name = stored;
        } else {
            // A default that names no available system is cleared; it is never handed out, also when
            // the clearing fails (or a mandated value keeps naming it).
            setDefaultSystemW(u"", env.c_str());
        }
    }
    if (dTraceConfig.isActive()) dTraceConfig << "getAndVerifyDefaultSystem - sys=" << traceText(name) << std::endl;
    return 0;
}

// Null is refused, but an empty name is valid and clears the default. getAndVerifyDefaultSystemW
// depends on this to get rid of a stale entry.
uint32_t PiConfigKey::setDefaultSystemW(const char16_t* system, const char16_t* environment) const {
    if (system == nullptr) {
        if (dTraceConfig.isActive()) dTraceConfig << "setDefaultSystem - invalid sysName parameter" << std::endl;
        return kEnvInvalidArgument;
    }
    const PiWString name(system);
    // The limit is inclusive: a name of exactly kDefaultSystemMaxLength characters is accepted,
    // one more is refused.
    if (name.size() > kDefaultSystemMaxLength) {
        if (dTraceConfig.isActive()) {
            dTraceConfig << "setDefaultSystem - sysName longer than " << static_cast<uint32_t>(kDefaultSystemMaxLength)
                         << " characters" << std::endl;
        }
        return kEnvInvalidArgument;
    }
    const PiWString env = resolveEnvironmentNameW(environment);
    // An empty name skips the availability test, which would refuse it as an invalid argument and
    // make clearing impossible.
    if (!name.empty()) {
        int32_t available = 0;
        uint32_t rc = systemIsAvailableW(system, &available, env.c_str());
        if (rc != 0) {
            if (dTraceConfig.isActive()) dTraceConfig << "setDefaultSystem - systemIsAvailable rc=" << rc << std::endl;
            return kEnvLookupFailed;
        }
        if (available == 0) return kEnvSystemNotAvailable;
    }
    // The name is stored in its folded form, not as the caller typed it, so reading it back can
    // give different letter case. The availability test above still used the name as passed.
    const PiWString upper(hlx::os::registry::fold(name));
    return setAttributeExW(kDefaultSystemValue, upper.c_str(), kPathEnvironment, nullptr, nullptr, nullptr, env.c_str(),
                           kScopeCurrentUser, kPersistenceOrdinary);
}

uint32_t PiConfigKey::setDefaultSystem(const char* system, const char* environment) const {
    return setDefaultSystemW(WideArgument(system).get(), WideArgument(environment).get());
}

// Removes a system's ordinary and volatile keys and its sign-on data, then checks the default
// system again. A failure in one step does not stop the later ones, and the returned code speaks
// for the ordinary key alone.
uint32_t PiConfigKey::removeSystemW(const char16_t* system, const char16_t* environment) const {
    if (isEmpty(system)) {
        if (dTraceConfig.isActive()) dTraceConfig << "removeSystem - invalid sysName parameter" << std::endl;
        return kEnvInvalidArgument;
    }
    const PiWString sys(system);
    const PiWString env = resolveEnvironmentNameW(environment);
    const int32_t scope = resolveScope(kScopeCurrentUser);
    // Passing `&sys` makes this the path of the system's key. With nullptr in its place, as in
    // deleteEnvironmentW, the path is that of the environment and the removal would take all its
    // systems.
    std::optional<PiWString> path = environmentPath(*this, env, &sys, kPersistenceOrdinary);
    const uint32_t rc = path ? ::removeKeyAndSubKeysW(scope, *path) : kEnvInvalidArgument;
    if (dTraceConfig.isActive()) {
        if (rc == 0) {
            dTraceConfig << "removeSystem - System deleted from NON-VOLATILE section sys=" << traceText(sys) << std::endl;
        } else {
            dTraceConfig << "removeSystem - removeKeyAndSubKeys NON-VOLATILE rc=" << rc << " sys=" << traceText(sys)
                         << std::endl;
        }
    }
    if (std::optional<PiWString> volatilePath = environmentPath(*this, env, &sys, kPersistenceVolatile)) {
        if (::removeKeyAndSubKeysW(scope, *volatilePath) == 0 && dTraceConfig.isActive()) {
            dTraceConfig << "removeSystem - System deleted from VOLATILE section:" << traceText(sys) << std::endl;
        }
    }
    PiCoCommCfg signon;
    // The call takes a narrow name; the temporary made by toNarrow() lives until the call returns.
    signon.removeSignonInfo(sys.toNarrow().c_str(), nullptr);
    PiWString ignored;
    // Called for its side effect, with the name thrown away: if the default named this system and
    // no tree offers it any more, the default is cleared. It must come after the removals, or the
    // system would still be found as available. A system that policy still mandates or suggests
    // stays the default.
    getAndVerifyDefaultSystemW(ignored, env.c_str());
    return rc;
}

uint32_t PiConfigKey::removeSystem(const char* system, const char* environment) const {
    return removeSystemW(WideArgument(system).get(), WideArgument(environment).get());
}
