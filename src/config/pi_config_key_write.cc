// The writes of a configuration key: values into the configuration tree, value and key-tree
// deletion, the volatile-key test and the sub-key lists merged across the trees.
#include <algorithm>
#include <optional>

#include "config/key_path.h"
#include "config/pi_config_key.h"
#include "config/registry_forms.h"
#include "os/win_errors.h"

using hlx::config::KeyPathArgs;
using hlx::config::RegistryForm;
using hlx::config::TextOf;

namespace {

// The empty initialiser leaves each argument at what KeyPathArgs itself supplies, so those
// defaults decide where the plain set, list and remove calls act. Changing a default in that
// struct moves them together, while the plain deletions spell their place out themselves.
template <class Char>
KeyPathArgs<Char> ownPlace() {
    return {};
}

// Runs `operation` (scope, path) on the configuration-tree path of the arguments; a path that does
// not fit gives 87 and nothing is touched.
template <class Char, class Operation>
uint32_t atPath(const PiConfigKey& key, const KeyPathArgs<Char>& args, Operation operation) {
    // Works on a copy because the arguments belong to the caller. Scope and persistence are
    // resolved before the path is built, so the path and the operation see the same values. The
    // location is overwritten whatever the caller put there, which keeps these operations off the
    // policy and suggestion locations that listAt can read.
    KeyPathArgs<Char> resolved = args;
    resolved.scope = key.resolveScope(args.scope);
    resolved.persistence = key.resolvePersistence(args.persistence);
    resolved.location = kLocationConfigured;
    const std::optional<TextOf<Char>> path = hlx::config::boundedKeyPath(key, resolved);
    if (!path) return hlx::os::err::kInvalidParameter;
    // The operation's own code is handed back unchanged, so an 87 from the registry call looks the
    // same to the caller as a path that did not fit.
    return operation(resolved.scope, *path, resolved.persistence);
}

// The lambda captures by reference, which holds because atPath runs it before returning and does
// not store it. The text becomes a TextOf only inside the lambda, so nothing is copied when the
// path does not fit. Char is deduced from the name, the text and the arguments together, so the
// three must agree on one character type.
template <class Char>
uint32_t writeString(const PiConfigKey& key, const Char* name, const Char* text,
                     const KeyPathArgs<Char>& args) {
    return atPath(key, args, [&](int32_t scope, const TextOf<Char>& path, int32_t persistence) {
        return RegistryForm<Char>::setString(scope, path, name, TextOf<Char>(text), persistence);
    });
}

// Takes the same route as writeString, with the number passed on as it is: there is no range check
// here, and 0 is written like any other value.
template <class Char>
uint32_t writeDword(const PiConfigKey& key, const Char* name, uint32_t value, const KeyPathArgs<Char>& args) {
    return atPath(key, args, [&](int32_t scope, const TextOf<Char>& path, int32_t persistence) {
        return RegistryForm<Char>::setDword(scope, path, name, value, persistence);
    });
}

// The bytes reach setBinary without a copy made here, so `data` has to stay readable for `size`
// bytes until the call returns. Only the name and the path depend on Char; the data is the same
// for both character types.
template <class Char>
uint32_t writeBinary(const PiConfigKey& key, const Char* name, const unsigned char* data, uint32_t size,
                     const KeyPathArgs<Char>& args) {
    return atPath(key, args, [&](int32_t scope, const TextOf<Char>& path, int32_t persistence) {
        return RegistryForm<Char>::setBinary(scope, path, name, data, size, persistence);
    });
}

// The value deletion uses the key's own persistence whatever the other arguments.
template <class Char>
uint32_t deleteValue(const PiConfigKey& key, const Char* name, int32_t scope, int32_t pathKind,
                     const Char* systemName, const Char* environmentName, const Char* subKeyName,
                     const Char* keyName) {
    // The argument order changes here: this function takes scope, path kind, system, environment,
    // sub-key, key, while resolvedArgs wants path kind, sub-key, key, system, environment, scope.
    // The four names share one type and so do the integers, so a mixed-up order would still
    // compile.
    const KeyPathArgs<Char> args = hlx::config::resolvedArgs(key, pathKind, subKeyName, keyName, systemName,
                                                             environmentName, scope, kPersistenceOwn);
    // The persistence parameter stays unnamed because the registry deletion takes none; it can
    // matter only through the path that is already built.
    return atPath(key, args, [&](int32_t resolvedScope, const TextOf<Char>& path, int32_t) {
        return RegistryForm<Char>::deleteValue(resolvedScope, path, name);
    });
}

// Hands the whole subtree to one registry call. The caller's persistence is no argument of that
// call and can only influence which path boundedKeyPath builds. As atPath pins the location, the
// removal concerns the configured tree alone.
template <class Char>
uint32_t removeTree(const PiConfigKey& key, const KeyPathArgs<Char>& args) {
    return atPath(key, args, [&](int32_t scope, const TextOf<Char>& path, int32_t) {
        return RegistryForm<Char>::removeKeyAndSubKeys(scope, path);
    });
}

template <class Char>
int32_t volatileExists(const PiConfigKey& key, int32_t scope, int32_t pathKind, const Char* subKeyName,
                       const Char* keyName, const Char* systemName, const Char* environmentName) {
    // The initialiser is positional and has to follow the field order of KeyPathArgs; the four
    // names have one type, so a swap would compile and test another key. Persistence is fixed at
    // volatile, so the key's own persistence is not resolved here as it is in atPath.
    KeyPathArgs<Char> args{key.resolveScope(scope),
                           pathKind,
                           subKeyName,
                           keyName,
                           systemName,
                           environmentName,
                           kLocationConfigured,
                           kPersistenceVolatile};
    const std::optional<TextOf<Char>> path = hlx::config::boundedKeyPath(key, args);
    // The && keeps an empty path from being dereferenced and binds tighter than ?:, so the whole
    // test picks 1 or 0. A path that does not fit therefore gives 0, the same answer as an absent
    // key.
    return path && RegistryForm<Char>::keyExists(args.scope, *path) != 0 ? 1 : 0;
}

// The sub-key names of one tree: through the policy library at locations 5 and 6, else through the
// registry, replacing the list (`add`: appending the names it lacks in any letter case). A path that
// does not fit gives 87 and leaves the list as it was.
template <class Char>
uint32_t listAt(const PiConfigKey& key, KeyPathArgs<Char> args, int32_t location,
                std::vector<TextOf<Char>>& names, bool add = false) {
    // The arguments came in by value, so setting the location here leaves the caller's copy alone
    // and one set of arguments can serve several trees in turn.
    args.location = location;
    const std::optional<TextOf<Char>> path = hlx::config::boundedKeyPath(key, args);
    if (!path) return hlx::os::err::kInvalidParameter;
    // The policy library is asked by path only; scope and `add` play no part in this branch. That
    // fits subKeyNames, which asks for appending at the configured location alone.
    if (location == kLocationEnvSuggestions || location == kLocationEnvMandates) {
        return RegistryForm<Char>::policyGetSubKeyNames(names, *path);
    }
    return add ? RegistryForm<Char>::addSubKeyNames(names, args.scope, *path)
               : RegistryForm<Char>::getSubKeyNames(names, args.scope, *path);
}

// One policy tree pair: the environment-level tree unless left out, then, when that was not read or
// failed, the registry policy tree unless left out.
template <class Char>
void listPolicy(const PiConfigKey& key, const KeyPathArgs<Char>& args, PiConfigLookup lookup,
                int32_t environmentLevel, int32_t registryLevel, std::vector<TextOf<Char>>& names) {
    // Records that the environment-level read returned 0, not that it found names. A successful
    // read with no sub-keys thus still keeps the registry policy tree from being asked, while an
    // 87 for its path gives that tree its turn.
    bool done = false;
    if ((lookup & kLookupNoEnvironmentTrees) == 0) done = listAt(key, args, environmentLevel, names) == 0;
    // The code of this last read is dropped, so the caller sees only the list. With both exclusion
    // bits set neither read runs and the list stays as passed in, which is empty for both lists of
    // subKeyNames.
    if (!done && (lookup & kLookupNoPolicyTrees) == 0) listAt(key, args, registryLevel, names);
}

// Gathers mandated names apart from the others and joins them at the end. With all three sources
// asked, mandated A, suggested B and configured b and C give just A when `merge` is 0. Any other
// `merge` gives B, C, A: suggestions first, then the configured names not yet there in any letter
// case, then the mandated ones.
template <class Char>
uint32_t subKeyNames(const PiConfigKey& key, std::vector<TextOf<Char>>& names, PiConfigLookup lookup,
                     uint32_t merge, const KeyPathArgs<Char>& given) {
    // The place is resolved once here because listAt, unlike atPath, passes the scope it is given
    // straight to the path builder and the registry.
    KeyPathArgs<Char> args = given;
    args.scope = key.resolveScope(given.scope);
    args.pathKind = key.resolvePathKind(given.pathKind);
    args.persistence = key.resolvePersistence(given.persistence);
    // Emptying the list before any read keeps the caller's old content out of the result; a lookup
    // with none of the three source bits then gives an empty list and 0.
    names.clear();
    std::vector<TextOf<Char>> mandated;
    std::vector<TextOf<Char>> others;
    if ((lookup & kLookupMandated) != 0) {
        listPolicy(key, args, lookup, kLocationEnvMandates, kLocationMandates, mandated);
    }
    // This return skips the suggested and configured reads altogether. It needs at least one
    // mandated name: when the mandates yield none, the ordinary sources are used even though
    // `merge` is 0.
    if (!mandated.empty() && merge == 0) {
        names = std::move(mandated);
        return 0;
    }
    // The order of the two reads matters. listPolicy replaces the list, so it has to run before
    // the configured names are appended; the other way round it would wipe them out.
    if ((lookup & kLookupSuggested) != 0) {
        listPolicy(key, args, lookup, kLocationEnvSuggestions, kLocationSuggestions, others);
        if ((lookup & kLookupConfigured) != 0) listAt(key, args, kLocationConfigured, others, true);
    } else if ((lookup & kLookupConfigured) != 0) {
        // The list is still empty on this branch, so a replacing read is enough.
        listAt(key, args, kLocationConfigured, others);
    }
    // Mandated names are left over here only when `merge` is non-zero. They are compared with the
    // == of TextOf rather than through addSubKeyNames. Moving the strings out is fine because
    // `mandated` is not read again.
    for (TextOf<Char>& name : mandated) {
        if (std::find(others.begin(), others.end(), name) == others.end()) others.push_back(std::move(name));
    }
    names = std::move(others);
    // Gives 0 whatever the single reads returned, so the code does not tell a tree that could not
    // be read from one without sub-keys.
    return 0;
}

}  // namespace

// ownPlace has no parameter to deduce a character type from, hence the explicit one; it must match
// the name and the text or writeString does not compile.
uint32_t PiConfigKey::setAttribute(const char* name, const char* text) const {
    return writeString(*this, name, text, ownPlace<char>());
}

uint32_t PiConfigKey::setAttributeW(const char16_t* name, const char16_t* text) const {
    return writeString(*this, name, text, ownPlace<char16_t>());
}

// resolvedArgs gathers the separate place arguments into one struct, then atPath resolves scope
// and persistence and pins the location. A location is not offered as a parameter for that reason.
uint32_t PiConfigKey::setAttributeEx(const char* name, const char* text, int32_t pathKind,
                                     const char* subKeyName, const char* keyName, const char* systemName,
                                     const char* environmentName, int32_t scope, int32_t persistence) const {
    return writeString(*this, name, text,
                       hlx::config::resolvedArgs(*this, pathKind, subKeyName, keyName, systemName,
                                                 environmentName, scope, persistence));
}

uint32_t PiConfigKey::setAttributeExW(const char16_t* name, const char16_t* text, int32_t pathKind,
                                      const char16_t* subKeyName, const char16_t* keyName,
                                      const char16_t* systemName, const char16_t* environmentName,
                                      int32_t scope, int32_t persistence) const {
    return writeString(*this, name, text,
                       hlx::config::resolvedArgs(*this, pathKind, subKeyName, keyName, systemName,
                                                 environmentName, scope, persistence));
}

uint32_t PiConfigKey::setAttributeDword(const char* name, uint32_t value) const {
    return writeDword(*this, name, value, ownPlace<char>());
}

uint32_t PiConfigKey::setAttributeDwordW(const char16_t* name, uint32_t value) const {
    return writeDword(*this, name, value, ownPlace<char16_t>());
}

// The value stands right before the path kind, and both are integers that convert into each other,
// so a call with the two swapped would compile.
uint32_t PiConfigKey::setAttributeDwordEx(const char* name, uint32_t value, int32_t pathKind,
                                          const char* subKeyName, const char* keyName, const char* systemName,
                                          const char* environmentName, int32_t scope,
                                          int32_t persistence) const {
    return writeDword(*this, name, value,
                      hlx::config::resolvedArgs(*this, pathKind, subKeyName, keyName, systemName,
                                                environmentName, scope, persistence));
}

uint32_t PiConfigKey::setAttributeDwordExW(const char16_t* name, uint32_t value, int32_t pathKind,
                                           const char16_t* subKeyName, const char16_t* keyName,
                                           const char16_t* systemName, const char16_t* environmentName,
                                           int32_t scope, int32_t persistence) const {
    return writeDword(*this, name, value,
                      hlx::config::resolvedArgs(*this, pathKind, subKeyName, keyName, systemName,
                                                environmentName, scope, persistence));
}

uint32_t PiConfigKey::setAttributeBinary(const char* name, const unsigned char* data, uint32_t size) const {
    return writeBinary(*this, name, data, size, ownPlace<char>());
}

// The type of the name alone selects the wide form, since the data is plain bytes in both.
uint32_t PiConfigKey::setAttributeBinaryW(const char16_t* name, const unsigned char* data,
                                          uint32_t size) const {
    return writeBinary(*this, name, data, size, ownPlace<char16_t>());
}

// As with the DWORD form, the size and the path kind are neighbouring integers whose order the
// compiler does not check.
uint32_t PiConfigKey::setAttributeBinaryEx(const char* name, const unsigned char* data, uint32_t size,
                                           int32_t pathKind, const char* subKeyName, const char* keyName,
                                           const char* systemName, const char* environmentName, int32_t scope,
                                           int32_t persistence) const {
    return writeBinary(*this, name, data, size,
                       hlx::config::resolvedArgs(*this, pathKind, subKeyName, keyName, systemName,
                                                 environmentName, scope, persistence));
}

uint32_t PiConfigKey::setAttributeBinaryExW(const char16_t* name, const unsigned char* data, uint32_t size,
                                            int32_t pathKind, const char16_t* subKeyName,
                                            const char16_t* keyName, const char16_t* systemName,
                                            const char16_t* environmentName, int32_t scope,
                                            int32_t persistence) const {
    return writeBinary(*this, name, data, size,
                       hlx::config::resolvedArgs(*this, pathKind, subKeyName, keyName, systemName,
                                                 environmentName, scope, persistence));
}

// The explicit <char> is required: Char cannot be deduced from the nullptr arguments, even though
// the name would supply it.
uint32_t PiConfigKey::deleteAttribute(const char* name) const {
    return deleteValue<char>(*this, name, kScopeOwn, kPathOwn, nullptr, nullptr, nullptr, nullptr);
}

uint32_t PiConfigKey::deleteAttributeW(const char16_t* name) const {
    return deleteValue<char16_t>(*this, name, kScopeOwn, kPathOwn, nullptr, nullptr, nullptr, nullptr);
}

// The parameter order differs from the Ex setters: scope and path kind lead, and the system and
// environment names come before the sub-key and key names. There is no persistence parameter
// because deleteValue fixes it.
uint32_t PiConfigKey::deleteAttributeEx(const char* name, int32_t scope, int32_t pathKind,
                                        const char* systemName, const char* environmentName,
                                        const char* subKeyName, const char* keyName) const {
    return deleteValue(*this, name, scope, pathKind, systemName, environmentName, subKeyName, keyName);
}

uint32_t PiConfigKey::deleteAttributeExW(const char16_t* name, int32_t scope, int32_t pathKind,
                                         const char16_t* systemName, const char16_t* environmentName,
                                         const char16_t* subKeyName, const char16_t* keyName) const {
    return deleteValue(*this, name, scope, pathKind, systemName, environmentName, subKeyName, keyName);
}

// `merge` comes before `lookup` here, but after it in getSubKeyNamesEx and subKeyNames. Both are
// integers, so take care when changing a call from one form to the other.
uint32_t PiConfigKey::getSubKeyNames(std::vector<PiString>& names, uint32_t merge,
                                     PiConfigLookup lookup) const {
    return subKeyNames(*this, names, lookup, merge, ownPlace<char>());
}

uint32_t PiConfigKey::getSubKeyNamesW(std::vector<PiWString>& names, uint32_t merge,
                                      PiConfigLookup lookup) const {
    return subKeyNames(*this, names, lookup, merge, ownPlace<char16_t>());
}

// The persistence can only affect the path that is listed, as the listing calls take no such
// argument.
uint32_t PiConfigKey::getSubKeyNamesEx(std::vector<PiString>& names, PiConfigLookup lookup, uint32_t merge,
                                       int32_t pathKind, const char* subKeyName, const char* keyName,
                                       const char* systemName, const char* environmentName, int32_t scope,
                                       int32_t persistence) const {
    return subKeyNames(*this, names, lookup, merge,
                       hlx::config::resolvedArgs(*this, pathKind, subKeyName, keyName, systemName,
                                                 environmentName, scope, persistence));
}

uint32_t PiConfigKey::getSubKeyNamesExW(std::vector<PiWString>& names, PiConfigLookup lookup, uint32_t merge,
                                        int32_t pathKind, const char16_t* subKeyName, const char16_t* keyName,
                                        const char16_t* systemName, const char16_t* environmentName,
                                        int32_t scope, int32_t persistence) const {
    return subKeyNames(*this, names, lookup, merge,
                       hlx::config::resolvedArgs(*this, pathKind, subKeyName, keyName, systemName,
                                                 environmentName, scope, persistence));
}

// The method is const and leaves the object as it is, so the object still names the same place
// after the key there is gone.
uint32_t PiConfigKey::removeKeyAndSubKeys() const {
    return removeTree(*this, ownPlace<char>());
}

uint32_t PiConfigKey::removeKeyAndSubKeysW() const {
    return removeTree(*this, ownPlace<char16_t>());
}

uint32_t PiConfigKey::removeKeyAndSubKeysEx(int32_t pathKind, const char* subKeyName, const char* keyName,
                                            const char* systemName, const char* environmentName,
                                            int32_t scope, int32_t persistence) const {
    return removeTree(*this, hlx::config::resolvedArgs(*this, pathKind, subKeyName, keyName, systemName,
                                                       environmentName, scope, persistence));
}

uint32_t PiConfigKey::removeKeyAndSubKeysExW(int32_t pathKind, const char16_t* subKeyName,
                                             const char16_t* keyName, const char16_t* systemName,
                                             const char16_t* environmentName, int32_t scope,
                                             int32_t persistence) const {
    return removeTree(*this, hlx::config::resolvedArgs(*this, pathKind, subKeyName, keyName, systemName,
                                                       environmentName, scope, persistence));
}

// Scope and path kind lead as in deleteAttributeEx, but here the sub-key and key names come before
// the system and environment names. The persistence is no parameter because volatileExists asks
// for the volatile one in any case.
int32_t PiConfigKey::volatileKeyExists(int32_t scope, int32_t pathKind, const char* subKeyName,
                                       const char* keyName, const char* systemName,
                                       const char* environmentName) const {
    return volatileExists(*this, scope, pathKind, subKeyName, keyName, systemName, environmentName);
}

int32_t PiConfigKey::volatileKeyExistsW(int32_t scope, int32_t pathKind, const char16_t* subKeyName,
                                        const char16_t* keyName, const char16_t* systemName,
                                        const char16_t* environmentName) const {
    return volatileExists(*this, scope, pathKind, subKeyName, keyName, systemName, environmentName);
}
