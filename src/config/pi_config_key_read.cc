// The reads of a configuration key: the lookup through the restriction, mandate, configured and
// suggestion trees, the value type, the mandated test and the system-over-key lookup.
#include <cstring>
#include <optional>

#include "config/key_path.h"
#include "config/pi_config_key.h"
#include "config/registry_forms.h"
#include "os/win_errors.h"

using hlx::config::KeyPathArgs;
using hlx::config::RegistryForm;
using hlx::config::resolvedArgs;
using hlx::config::TextOf;

namespace {

// Reads one value at one location: through the policy library at locations 5 and 6, through the
// registry elsewhere. A path that does not fit is a missing value.
template <class Char, class Value>
bool readAt(const PiConfigKey& key, KeyPathArgs<Char> args, int32_t location, const Char* name,
            Value& value) {
    // `args` is taken by value, so setting the location here leaves the caller's copy alone.
    // lookUp relies on that when it passes the same arguments to one tree after another.
    args.location = location;
    // The location is part of the path arguments, so the path is built afresh for each tree and
    // has to come after the assignment above.
    const std::optional<TextOf<Char>> path = hlx::config::boundedKeyPath(key, args);
    if (!path) return false;
    const bool policyLibrary = location == kLocationEnvSuggestions || location == kLocationEnvMandates;
    // Any code other than 0 counts as "no value here", whatever the reason. The lookup then moves
    // on to the next tree, and the code itself is dropped.
    return value.read(policyLibrary, args.scope, *path, name) == 0;
}

// The lookup of steps mandated, configured, suggested (and, for 32-bit numbers, restricted first):
// the origin of the first tree that holds the value, or the default's origin.
template <class Char, class Value>
PiConfigOrigin lookUp(const PiConfigKey& key, const KeyPathArgs<Char>& args, PiConfigLookup lookup,
                      const Char* name, Value& value, bool restrictions) {
    // These two flags are negative: a set bit switches a group of trees off, so a lookup with
    // neither bit consults both groups. They affect only the mandated and suggested steps; the
    // restricted and configured steps ignore them.
    const bool environmentTrees = (lookup & kLookupNoEnvironmentTrees) == 0;
    const bool policyTrees = (lookup & kLookupNoPolicyTrees) == 0;
    // Two conditions must hold: the caller supports restrictions and the lookup asks for them.
    // readString and readBinary pass false, so the kLookupRestricted bit has no effect on texts
    // and binary data.
    if (restrictions && (lookup & kLookupRestricted) != 0) {
        // Works on a copy because the steps below still need the caller's environment name and
        // persistence.
        KeyPathArgs<Char> restricted = args;
        // The restrictions tree is addressed without an environment and with ordinary persistence,
        // whatever the caller asked for.
        restricted.environmentName = nullptr;
        restricted.persistence = kPersistenceOrdinary;
        if (readAt(key, restricted, kLocationRestrictions, name, value)) return kOriginRestricted;
    }
    // Within this step the environment tree goes first, so a value mandated there hides one of the
    // same name in the plain mandates tree. Both report the same origin, so the caller cannot tell
    // which tree answered.
    if ((lookup & kLookupMandated) != 0) {
        if (environmentTrees && readAt(key, args, kLocationEnvMandates, name, value)) return kOriginMandated;
        if (policyTrees && readAt(key, args, kLocationMandates, name, value)) return kOriginMandated;
    }
    // Must stay between the mandated and suggested steps: a mandate overrides what is configured,
    // and a suggestion counts only when nothing is configured.
    if ((lookup & kLookupConfigured) != 0 && readAt(key, args, kLocationConfigured, name, value)) {
        return kOriginConfigured;
    }
    // Same order as for mandates, environment tree first, then the plain tree.
    if ((lookup & kLookupSuggested) != 0) {
        if (environmentTrees && readAt(key, args, kLocationEnvSuggestions, name, value)) {
            return kOriginSuggested;
        }
        if (policyTrees && readAt(key, args, kLocationSuggestions, name, value)) return kOriginSuggested;
    }
    // No tree that was consulted gave a value. `value` then holds nothing usable, so callers test
    // for this origin and substitute their own default.
    return kOriginDefault;
}

// One of three adapters that let lookUp stay independent of the value type. Each offers read()
// with the same parameters, returns 0 on success and keeps the result in its own fields. To
// support another value type, add another such struct.
template <class Char>
struct StringValue {
    TextOf<Char> text;
    uint32_t read(bool policyLibrary, int32_t scope, const TextOf<Char>& path, const Char* name) {
        // The scope goes to the registry form only; the policy library call takes just the path
        // and the name.
        return policyLibrary ? RegistryForm<Char>::policyGetString(path, name, text)
                             : RegistryForm<Char>::getString(scope, path, name, text);
    }
};

// The character type is a parameter of read() and not of the struct, because the number is the
// same for narrow and wide names. BinaryValue follows the same pattern.
struct DwordValue {
    uint32_t number = 0;
    template <class Char>
    uint32_t read(bool policyLibrary, int32_t scope, const TextOf<Char>& path, const Char* name) {
        return policyLibrary ? RegistryForm<Char>::policyGetDword(path, name, &number)
                             : RegistryForm<Char>::getDword(scope, path, name, &number);
    }
};

// Reads into the caller's buffer of `capacity` bytes; a value that does not fit is not found there.
struct BinaryValue {
    // Borrowed from the caller, not owned. A successful read puts the data straight into it, with
    // no intermediate copy.
    unsigned char* buffer;
    uint32_t capacity;
    // Meaningful only after a read that returned 0, when it is the number of bytes stored.
    uint32_t length = 0;
    template <class Char>
    uint32_t read(bool policyLibrary, int32_t scope, const TextOf<Char>& path, const Char* name) {
        // `length` goes in as the room available and may come back changed, so it is reset before
        // every attempt. Take a capacity of 16: if a failed read in one tree left 40 here, the
        // next tree's read would be told it has 40 bytes in a 16-byte buffer.
        length = capacity;
        return policyLibrary ? RegistryForm<Char>::policyGetBinary(path, name, buffer, &length)
                             : RegistryForm<Char>::getBinary(scope, path, name, buffer, &length);
    }
};

// Shared body of the text getters, narrow and wide. It runs the lookup without the restrictions
// step and reports the origin only if the caller wants it.
template <class Char>
TextOf<Char> readString(const PiConfigKey& key, PiConfigOrigin* origin, const Char* name,
                        const Char* defaultText, PiConfigLookup lookup, const KeyPathArgs<Char>& args) {
    StringValue<Char> value;
    const PiConfigOrigin found = lookUp(key, args, lookup, name, value, false);
    if (origin != nullptr) *origin = found;
    // The origin decides, not the text, so a value stored as an empty text is returned as found
    // and is not replaced by the default.
    return found == kOriginDefault ? TextOf<Char>(defaultText) : std::move(value.text);
}

// Shared body of the number getters, and the only one that lets lookUp consult the restrictions
// tree.
template <class Char>
uint32_t readDword(const PiConfigKey& key, PiConfigOrigin* origin, const Char* name, uint32_t defaultValue,
                   PiConfigLookup lookup, const KeyPathArgs<Char>& args) {
    DwordValue value;
    const PiConfigOrigin found = lookUp(key, args, lookup, name, value, true);
    if (origin != nullptr) *origin = found;
    // A stored 0 is a real result, because the choice rests on the origin and not on the number.
    return found == kOriginDefault ? defaultValue : value.number;
}

// Shared body of the binary getters. `*size` is the capacity on entry and the length of the data
// on success. The return value is a status, unlike in the text and number readers, which return
// the value itself.
template <class Char>
uint32_t readBinary(const PiConfigKey& key, PiConfigOrigin* origin, const Char* name, unsigned char* buffer,
                    uint32_t* size, const unsigned char* defaultData, uint32_t defaultSize,
                    PiConfigLookup lookup, const KeyPathArgs<Char>& args) {
    // Checked before anything is read, since the capacity comes from `*size` and the adapter
    // writes through `buffer`.
    if (buffer == nullptr || size == nullptr) return hlx::os::err::kInvalidParameter;
    // Takes the capacity by value, so `*size` keeps the caller's figure during the lookup and can
    // still be compared with the default's size below.
    BinaryValue value{buffer, *size};
    const PiConfigOrigin found = lookUp(key, args, lookup, name, value, false);
    if (found != kOriginDefault) {
        *size = value.length;
    } else {
        // The default must fit as well. With `*size` 8 and a default of 12 bytes, `*size` becomes
        // 12, the overflow code is returned and none of the default is copied, so the caller can
        // retry with 12 bytes.
        if (defaultSize > *size) {
            *size = defaultSize;
            return hlx::os::err::kBufferOverflow;
        }
        // A null default is accepted with size 0, meaning an empty default: the call succeeds and
        // `*size` becomes 0. Null with a non-zero size is a caller error.
        if (defaultData == nullptr && defaultSize != 0) return hlx::os::err::kInvalidParameter;
        // The test for 0 keeps a null `defaultData` away from memcpy, which requires valid
        // pointers even when no bytes are copied.
        if (defaultSize != 0) std::memcpy(buffer, defaultData, defaultSize);
        *size = defaultSize;
    }
    // Reached only on success; on the error returns above the caller's origin keeps its earlier
    // content.
    if (origin != nullptr) *origin = found;
    return hlx::os::err::kSuccess;
}

// Asks for the type of a value at exactly one location, the one in `args`. Unlike lookUp it does
// not go on to other trees.
template <class Char>
uint32_t valueType(const PiConfigKey& key, const Char* name, uint32_t* type, const KeyPathArgs<Char>& args) {
    const std::optional<TextOf<Char>> path = hlx::config::boundedKeyPath(key, args);
    // A path that cannot be built is reported with the file-not-found code, so to the caller it
    // looks like an absent value.
    if (!path) return hlx::os::err::kFileNotFound;
    // Filled locally so that the caller's `type` changes only when the query succeeds.
    uint32_t found = 0;
    // The query calls need somewhere to put the size; it is not passed on to the caller.
    uint32_t size = 0;
    const uint32_t rc = args.location == kLocationEnvMandates
                            ? RegistryForm<Char>::policyQueryValueInfo(args.scope, *path, name, &found, &size)
                            : RegistryForm<Char>::queryValueInfo(args.scope, *path, name, &found, &size);
    // `type` may be null, in which case the return code alone tells whether the value exists.
    if (rc == 0 && type != nullptr) *type = found;
    return rc;
}

// Resolves the path arguments for one location, with the key's own persistence, and hands them to
// valueType. The path kind, location and scope are neighbouring int32_t parameters, so swapping
// two of them compiles silently. Their order here also differs from that of resolvedArgs.
template <class Char>
uint32_t typeEx(const PiConfigKey& key, const Char* name, uint32_t* type, const Char* subKeyName,
                const Char* keyName, const Char* systemName, const Char* environmentName, int32_t pathKind,
                int32_t location, int32_t scope) {
    return valueType(key, name, type,
                     resolvedArgs(key, pathKind, subKeyName, keyName, systemName, environmentName, scope,
                                  kPersistenceOwn, location));
}

// Tests for presence by asking for the type in each mandates tree; the value itself is not read.
// The path kind comes before the names here but after them in typeEx, so take care when passing
// arguments on.
template <class Char>
int32_t isMandated(const PiConfigKey& key, const Char* name, int32_t pathKind, const Char* subKeyName,
                   const Char* keyName, const Char* systemName, const Char* environmentName, int32_t scope) {
    uint32_t type = 0;
    // A hit in either tree is enough, so the order does not affect the result. A failed query
    // counts as not mandated, whatever its code.
    for (int32_t location : {kLocationMandates, kLocationEnvMandates}) {
        if (typeEx(key, name, &type, subKeyName, keyName, systemName, environmentName, pathKind, location,
                   scope) == 0) {
            return 1;
        }
    }
    return 0;
}

// System over key: the system level (path kind 10) and the key level (path kind 2) looked up with
// mandated, configured and suggested; a mandated value ends the search and may not be changed.
template <class Char, class Read>
auto systemOverKey(const PiConfigKey& key, int32_t* mayChange, const Char* keyName, const Char* systemName,
                   const Char* environmentName, int32_t scope, int32_t persistence, Read read) {
    // Starts as "may change"; only a mandated value at one of the two levels turns it to 0. The
    // pointer may be null.
    if (mayChange != nullptr) *mayChange = 1;
    // Char is given explicitly in this call and the next because a bare nullptr argument gives the
    // compiler nothing to deduce it from.
    const KeyPathArgs<Char> systemLevel = resolvedArgs<Char>(key, kPathEnvironmentSystemKey, nullptr, keyName,
                                                             systemName, environmentName, scope, persistence);
    // Only the key name is kept. The system and environment names are left out, so this level is
    // the same for every system and environment.
    const KeyPathArgs<Char> keyLevel =
        resolvedArgs<Char>(key, kPathKey, nullptr, keyName, nullptr, nullptr, scope, persistence);
    PiConfigOrigin systemOrigin = kOriginDefault;
    // `read` runs a complete lookup for one level and reports its origin. Both the value and the
    // origin are kept, because the ranking below needs the results of both levels.
    auto systemValue = read(systemLevel, &systemOrigin);
    // A mandate at system level settles the result, so the key level is not read at all.
    if (systemOrigin == kOriginMandated) {
        if (mayChange != nullptr) *mayChange = 0;
        return systemValue;
    }
    PiConfigOrigin keyOrigin = kOriginDefault;
    auto keyValue = read(keyLevel, &keyOrigin);
    // A mandate at key level beats a system value that is merely configured or suggested, which is
    // why this test comes before those below.
    if (keyOrigin == kOriginMandated) {
        if (mayChange != nullptr) *mayChange = 0;
        return keyValue;
    }
    // The kind of origin ranks before the level, and the system level wins between equals. For
    // example, a suggested 5 at system level and a configured 7 at key level give 7, while 5 and 7
    // both configured give 5.
    if (systemOrigin == kOriginConfigured) return systemValue;
    if (keyOrigin == kOriginConfigured) return keyValue;
    if (systemOrigin == kOriginSuggested) return systemValue;
    if (keyOrigin == kOriginSuggested) return keyValue;
    // When both levels report the default origin, each read has returned the caller's default, so
    // this value is that default.
    return systemValue;
}

}  // namespace

// Short form: the key's own path, scope and persistence apply and the origin is not reported. A
// caller that must tell a stored value from the default needs getAttributeEx.
PiString PiConfigKey::getAttribute(const char* name, const char* defaultText, PiConfigLookup lookup) const {
    return readString<char>(
        *this, nullptr, name, defaultText, lookup,
        resolvedArgs<char>(*this, kPathOwn, nullptr, nullptr, nullptr, nullptr, kScopeOwn, kPersistenceOwn));
}

PiWString PiConfigKey::getAttributeW(const char16_t* name, const char16_t* defaultText,
                                     PiConfigLookup lookup) const {
    return readString<char16_t>(*this, nullptr, name, defaultText, lookup,
                                resolvedArgs<char16_t>(*this, kPathOwn, nullptr, nullptr, nullptr, nullptr,
                                                       kScopeOwn, kPersistenceOwn));
}

// Full form, in which the caller chooses the path kind, names, scope and persistence. No location
// is passed, because readAt sets it for each tree it tries.
PiString PiConfigKey::getAttributeEx(PiConfigOrigin* origin, const char* name, const char* defaultText,
                                     PiConfigLookup lookup, int32_t pathKind, const char* subKeyName,
                                     const char* keyName, const char* systemName, const char* environmentName,
                                     int32_t scope, int32_t persistence) const {
    return readString(
        *this, origin, name, defaultText, lookup,
        resolvedArgs(*this, pathKind, subKeyName, keyName, systemName, environmentName, scope, persistence));
}

PiWString PiConfigKey::getAttributeExW(PiConfigOrigin* origin, const char16_t* name,
                                       const char16_t* defaultText, PiConfigLookup lookup, int32_t pathKind,
                                       const char16_t* subKeyName, const char16_t* keyName,
                                       const char16_t* systemName, const char16_t* environmentName,
                                       int32_t scope, int32_t persistence) const {
    return readString(
        *this, origin, name, defaultText, lookup,
        resolvedArgs(*this, pathKind, subKeyName, keyName, systemName, environmentName, scope, persistence));
}

// The result alone does not show whether the value was stored or is the default;
// getAttributeDwordEx reports that through its origin.
uint32_t PiConfigKey::getAttributeDword(const char* name, uint32_t defaultValue,
                                        PiConfigLookup lookup) const {
    return readDword<char>(
        *this, nullptr, name, defaultValue, lookup,
        resolvedArgs<char>(*this, kPathOwn, nullptr, nullptr, nullptr, nullptr, kScopeOwn, kPersistenceOwn));
}

uint32_t PiConfigKey::getAttributeDwordW(const char16_t* name, uint32_t defaultValue,
                                         PiConfigLookup lookup) const {
    return readDword<char16_t>(*this, nullptr, name, defaultValue, lookup,
                               resolvedArgs<char16_t>(*this, kPathOwn, nullptr, nullptr, nullptr, nullptr,
                                                      kScopeOwn, kPersistenceOwn));
}

// The origin can be kOriginRestricted here, which the text and binary getters never report.
uint32_t PiConfigKey::getAttributeDwordEx(PiConfigOrigin* origin, const char* name, uint32_t defaultValue,
                                          PiConfigLookup lookup, int32_t pathKind, const char* subKeyName,
                                          const char* keyName, const char* systemName,
                                          const char* environmentName, int32_t scope,
                                          int32_t persistence) const {
    return readDword(
        *this, origin, name, defaultValue, lookup,
        resolvedArgs(*this, pathKind, subKeyName, keyName, systemName, environmentName, scope, persistence));
}

uint32_t PiConfigKey::getAttributeDwordExW(PiConfigOrigin* origin, const char16_t* name,
                                           uint32_t defaultValue, PiConfigLookup lookup, int32_t pathKind,
                                           const char16_t* subKeyName, const char16_t* keyName,
                                           const char16_t* systemName, const char16_t* environmentName,
                                           int32_t scope, int32_t persistence) const {
    return readDword(
        *this, origin, name, defaultValue, lookup,
        resolvedArgs(*this, pathKind, subKeyName, keyName, systemName, environmentName, scope, persistence));
}

// Returns a status code; the data goes to `buffer` and its length to `*size`, so set `*size` to
// the capacity again before each further call.
uint32_t PiConfigKey::getAttributeBinary(const char* name, unsigned char* buffer, uint32_t* size,
                                         const unsigned char* defaultData, uint32_t defaultSize,
                                         PiConfigLookup lookup) const {
    return readBinary<char>(
        *this, nullptr, name, buffer, size, defaultData, defaultSize, lookup,
        resolvedArgs<char>(*this, kPathOwn, nullptr, nullptr, nullptr, nullptr, kScopeOwn, kPersistenceOwn));
}

uint32_t PiConfigKey::getAttributeBinaryW(const char16_t* name, unsigned char* buffer, uint32_t* size,
                                          const unsigned char* defaultData, uint32_t defaultSize,
                                          PiConfigLookup lookup) const {
    return readBinary<char16_t>(*this, nullptr, name, buffer, size, defaultData, defaultSize, lookup,
                                resolvedArgs<char16_t>(*this, kPathOwn, nullptr, nullptr, nullptr, nullptr,
                                                       kScopeOwn, kPersistenceOwn));
}

// `origin` may be null, but `buffer` and `size` may not: readBinary rejects a null in either with
// the invalid-parameter code.
uint32_t PiConfigKey::getAttributeBinaryEx(PiConfigOrigin* origin, const char* name, unsigned char* buffer,
                                           uint32_t* size, const unsigned char* defaultData,
                                           uint32_t defaultSize, PiConfigLookup lookup, int32_t pathKind,
                                           const char* subKeyName, const char* keyName,
                                           const char* systemName, const char* environmentName, int32_t scope,
                                           int32_t persistence) const {
    return readBinary(
        *this, origin, name, buffer, size, defaultData, defaultSize, lookup,
        resolvedArgs(*this, pathKind, subKeyName, keyName, systemName, environmentName, scope, persistence));
}

uint32_t PiConfigKey::getAttributeBinaryExW(PiConfigOrigin* origin, const char16_t* name,
                                            unsigned char* buffer, uint32_t* size,
                                            const unsigned char* defaultData, uint32_t defaultSize,
                                            PiConfigLookup lookup, int32_t pathKind,
                                            const char16_t* subKeyName, const char16_t* keyName,
                                            const char16_t* systemName, const char16_t* environmentName,
                                            int32_t scope, int32_t persistence) const {
    return readBinary(
        *this, origin, name, buffer, size, defaultData, defaultSize, lookup,
        resolvedArgs(*this, pathKind, subKeyName, keyName, systemName, environmentName, scope, persistence));
}

// Gives 1 if the value exists in either mandates tree and 0 otherwise. The two trees are tested
// without any lookup flags, so they cannot be switched off here.
int32_t PiConfigKey::attributeIsMandated(const char* name, int32_t pathKind, const char* subKeyName,
                                         const char* keyName, const char* systemName,
                                         const char* environmentName, int32_t scope) const {
    return isMandated(*this, name, pathKind, subKeyName, keyName, systemName, environmentName, scope);
}

int32_t PiConfigKey::attributeIsMandatedW(const char16_t* name, int32_t pathKind, const char16_t* subKeyName,
                                          const char16_t* keyName, const char16_t* systemName,
                                          const char16_t* environmentName, int32_t scope) const {
    return isMandated(*this, name, pathKind, subKeyName, keyName, systemName, environmentName, scope);
}

// The lookup is fixed at kLookupAll and the path kinds are set by systemOverKey, so the caller
// influences only the names, scope, persistence and default.
uint32_t PiConfigKey::getSystemAttributeDword(int32_t* mayChange, const char* name, uint32_t defaultValue,
                                              uint32_t, int32_t, const char*, const char* keyName,
                                              const char* systemName, const char* environmentName,
                                              int32_t scope, int32_t persistence) const {
    // The lambda supplies the typed read that systemOverKey runs once or twice. Capturing by
    // reference is fine because it is called only while this call is running.
    return systemOverKey<char>(*this, mayChange, keyName, systemName, environmentName, scope, persistence,
                               [&](const KeyPathArgs<char>& args, PiConfigOrigin* origin) {
                                   return readDword(*this, origin, name, defaultValue, kLookupAll, args);
                               });
}

uint32_t PiConfigKey::getSystemAttributeDwordW(int32_t* mayChange, const char16_t* name,
                                               uint32_t defaultValue, uint32_t, int32_t, const char16_t*,
                                               const char16_t* keyName, const char16_t* systemName,
                                               const char16_t* environmentName, int32_t scope,
                                               int32_t persistence) const {
    return systemOverKey<char16_t>(*this, mayChange, keyName, systemName, environmentName, scope, persistence,
                                   [&](const KeyPathArgs<char16_t>& args, PiConfigOrigin* origin) {
                                       return readDword(*this, origin, name, defaultValue, kLookupAll, args);
                                   });
}

// Text counterpart of the number form: the same ranking of levels, with readString as the read, so
// restrictions play no part.
PiString PiConfigKey::getSystemAttribute(int32_t* mayChange, const char* name, const char* defaultText,
                                         uint32_t, int32_t, const char*, const char* keyName,
                                         const char* systemName, const char* environmentName, int32_t scope,
                                         int32_t persistence) const {
    return systemOverKey<char>(*this, mayChange, keyName, systemName, environmentName, scope, persistence,
                               [&](const KeyPathArgs<char>& args, PiConfigOrigin* origin) {
                                   return readString(*this, origin, name, defaultText, kLookupAll, args);
                               });
}

PiWString PiConfigKey::getSystemAttributeW(int32_t* mayChange, const char16_t* name,
                                           const char16_t* defaultText, uint32_t, int32_t, const char16_t*,
                                           const char16_t* keyName, const char16_t* systemName,
                                           const char16_t* environmentName, int32_t scope,
                                           int32_t persistence) const {
    return systemOverKey<char16_t>(*this, mayChange, keyName, systemName, environmentName, scope, persistence,
                                   [&](const KeyPathArgs<char16_t>& args, PiConfigOrigin* origin) {
                                       return readString(*this, origin, name, defaultText, kLookupAll, args);
                                   });
}

// Looks only at the configured tree of the key's own path. A value that exists solely as a mandate
// or suggestion is therefore not found, even though getAttribute may return it.
uint32_t PiConfigKey::getAttributeType(const char* name, uint32_t* type) const {
    return typeEx<char>(*this, name, type, nullptr, nullptr, nullptr, nullptr, kPathOwn, kLocationConfigured,
                        kScopeOwn);
}

uint32_t PiConfigKey::getAttributeTypeW(const char16_t* name, uint32_t* type) const {
    return typeEx<char16_t>(*this, name, type, nullptr, nullptr, nullptr, nullptr, kPathOwn,
                            kLocationConfigured, kScopeOwn);
}

// The caller picks the one tree to query through `location`, and the persistence is the key's own.
uint32_t PiConfigKey::getAttributeTypeEx(const char* name, uint32_t* type, const char* subKeyName,
                                         const char* keyName, const char* systemName,
                                         const char* environmentName, int32_t pathKind, int32_t location,
                                         int32_t scope) const {
    return typeEx(*this, name, type, subKeyName, keyName, systemName, environmentName, pathKind, location,
                  scope);
}

uint32_t PiConfigKey::getAttributeTypeExW(const char16_t* name, uint32_t* type, const char16_t* subKeyName,
                                          const char16_t* keyName, const char16_t* systemName,
                                          const char16_t* environmentName, int32_t pathKind, int32_t location,
                                          int32_t scope) const {
    return typeEx(*this, name, type, subKeyName, keyName, systemName, environmentName, pathKind, location,
                  scope);
}

uint32_t PiConfigKey::checkRestriction(int32_t* notRestricted, uint32_t, uint32_t, uint32_t, uint32_t,
                                       uint32_t) const {
    if (notRestricted != nullptr) *notRestricted = 1;
    return 0;
}

uint32_t PiConfigKey::checkRestrictionW(int32_t* notRestricted, uint32_t, uint32_t, uint32_t, uint32_t,
                                        uint32_t) const {
    if (notRestricted != nullptr) *notRestricted = 1;
    return 0;
}
