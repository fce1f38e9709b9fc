// PiConfigKey: one place in the configuration store, and the typed reads and writes of its values.
//
// A key is a scope (whose tree), a path kind (which names make up the path below the tree's root), a
// persistence (the ordinary tree or its "\Volatile" section) and six names, each held as narrow text
// (PiString, code page 0, flag 1) and as wide text, always the same text (the other form converted
// with the thread's ANSI code page). Every operation turns the key and its arguments into a registry
// key path (buildKeyPath) and calls a registry primitive; an argument of 4 (scope), 16 (path kind) or
// 2 (persistence), or a null name, stands for the key's own.
//
// Key paths are composed in a buffer of 1,023 characters and a terminator. A path that does not fit
// is never cut: the reads treat it as a missing value, the writes, deletions and the tree removal
// fail with 87 and touch nothing, the listings find no names; buildKeyPath and getFullKeyPath give
// it whole.
//
// Reads look a value up by a lookup word in the restriction, mandate, configured and suggestion trees
// in that order and report where it came from; writes go to the configuration tree only. No lock is
// taken; a key is used by one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "config/config_words.h"
#include "os/win_types.h"
#include "platform/pi_string.h"

namespace hlx::config {

// The text type of a character type: PiString for char, PiWString for char16_t.
template <class Char>
using TextOf = std::conditional_t<std::is_same_v<Char, char>, PiString, PiWString>;

// The six names of a key, in field order.
enum class KeyName : size_t { kSubKey, kKey, kSystem, kEnvironment, kUserHive, kActiveEnvironment };
inline constexpr size_t kKeyNameCount = 6;

}  // namespace hlx::config

class HLX_EXPORT PiConfigKey {
public:
    // All names empty, scope 0, path kind 0, persistence 1; then the active environment is read.
    PiConfigKey();
    // Null names count as empty; scope 4, path kind 16 and persistence 2 are stored as 0, 0 and 1.
    PiConfigKey(const char* subKeyName, const char* keyName, int32_t scope, int32_t pathKind,
                int32_t persistence);
    PiConfigKey(const char16_t* subKeyName, const char16_t* keyName, int32_t scope, int32_t pathKind,
                int32_t persistence);
    // Copies the names and the active environment; the scope and path kind become the source's
    // resolved ones (a per-user key with a user hive copies as scope 3). No registry access.
    PiConfigKey(const PiConfigKey& other);
    PiConfigKey& operator=(const PiConfigKey& other);
    ~PiConfigKey();

    // Names. Each setter ignores a null text and leaves both forms as they were.
    PiString getSubKeyName() const;
    PiWString getSubKeyNameW() const;
    void setSubKeyName(const char* name);
    void setSubKeyNameW(const char16_t* name);
    PiString getKeyName() const;
    PiWString getKeyNameW() const;
    void setKeyName(const char* name);
    void setKeyNameW(const char16_t* name);
    PiString getSystemName() const;
    PiWString getSystemNameW() const;
    void setSystemName(const char* name);
    void setSystemNameW(const char16_t* name);
    PiString getEnvironmentName() const;  // the explicitly set environment name
    PiWString getEnvironmentNameW() const;
    void setEnvironmentName(const char* name);
    void setEnvironmentNameW(const char16_t* name);

    // The user hive below HKEY_USERS (empty: the current user). Setting or clearing it reads the
    // active environment of that tree again.
    PiWString getUserHiveW() const;
    void setUserHive(const char* hive);
    void setUserHiveW(const char16_t* hive);
    void clearUserHive();

    // The given text when not null and not empty, else the explicitly set environment name when not
    // empty, else the active environment.
    PiString resolveEnvironmentName(const char* environment) const;
    PiWString resolveEnvironmentNameW(const char16_t* environment) const;
    // The default system of an environment, into `system`; the resolver's code.
    uint32_t getDefaultSystem(PiString& system, const char* environment);
    uint32_t getDefaultSystemW(PiWString& system, const char16_t* environment);

    // Scope, path kind and persistence: the resolvers give the argument, or the key's own value for
    // the sentinel (4, 16, 2); a resolved scope 0 is 3 while a user hive is set. The setters ignore
    // the sentinel.
    int32_t resolveScope(int32_t scope) const;
    void setScope(int32_t scope);
    int32_t resolvePathKind(int32_t pathKind) const;
    void setPathKind(int32_t pathKind);
    int32_t resolvePersistence(int32_t persistence) const;
    void setPersistence(int32_t persistence);
    void setVolatile(int32_t flag);                 // persistence 0 for 1, else 1
    int32_t isVolatile(int32_t persistence) const;  // 1 when the resolved persistence is 0
    uint32_t getReserved() const;

    // The key path below the registry root of the scope (names: null for the key's own).
    PiString buildKeyPath(int32_t scope, int32_t pathKind, const char* subKeyName, const char* keyName,
                          const char* systemName, const char* environmentName, int32_t location,
                          int32_t persistence) const;
    PiWString buildKeyPathW(int32_t scope, int32_t pathKind, const char16_t* subKeyName,
                            const char16_t* keyName, const char16_t* systemName,
                            const char16_t* environmentName, int32_t location, int32_t persistence) const;
    // The key path with its root's name in front ("HKEY_CURRENT_USER\", "HKEY_LOCAL_MACHINE\",
    // "HKEY_USERS\"); note the argument order.
    PiString getFullKeyPath(int32_t pathKind, const char* subKeyName, const char* keyName,
                            const char* systemName, const char* environmentName, int32_t location,
                            int32_t scope, int32_t persistence) const;
    PiWString getFullKeyPathW(int32_t pathKind, const char16_t* subKeyName, const char16_t* keyName,
                              const char16_t* systemName, const char16_t* environmentName, int32_t location,
                              int32_t scope, int32_t persistence) const;
    // Equal when the wide location-0 paths of both keys are equal character for character.
    bool operator==(const PiConfigKey& other) const;
    bool operator!=(const PiConfigKey& other) const;

    // Reads. The value is looked up by the lookup word; a value found nowhere gives the default with
    // origin 4. The Ex forms take path kind, sub-key, key, system and environment names, scope and
    // persistence; `origin` may be null.
    PiString getAttribute(const char* name, const char* defaultText, PiConfigLookup lookup) const;
    PiWString getAttributeW(const char16_t* name, const char16_t* defaultText, PiConfigLookup lookup) const;
    PiString getAttributeEx(PiConfigOrigin* origin, const char* name, const char* defaultText,
                            PiConfigLookup lookup, int32_t pathKind, const char* subKeyName,
                            const char* keyName, const char* systemName, const char* environmentName,
                            int32_t scope, int32_t persistence) const;
    PiWString getAttributeExW(PiConfigOrigin* origin, const char16_t* name, const char16_t* defaultText,
                              PiConfigLookup lookup, int32_t pathKind, const char16_t* subKeyName,
                              const char16_t* keyName, const char16_t* systemName,
                              const char16_t* environmentName, int32_t scope, int32_t persistence) const;
    uint32_t getAttributeDword(const char* name, uint32_t defaultValue, PiConfigLookup lookup) const;
    uint32_t getAttributeDwordW(const char16_t* name, uint32_t defaultValue, PiConfigLookup lookup) const;
    uint32_t getAttributeDwordEx(PiConfigOrigin* origin, const char* name, uint32_t defaultValue,
                                 PiConfigLookup lookup, int32_t pathKind, const char* subKeyName,
                                 const char* keyName, const char* systemName, const char* environmentName,
                                 int32_t scope, int32_t persistence) const;
    uint32_t getAttributeDwordExW(PiConfigOrigin* origin, const char16_t* name, uint32_t defaultValue,
                                  PiConfigLookup lookup, int32_t pathKind, const char16_t* subKeyName,
                                  const char16_t* keyName, const char16_t* systemName,
                                  const char16_t* environmentName, int32_t scope, int32_t persistence) const;
    // Binary reads: `size` holds the buffer's capacity on entry and the value's length on return.
    // 87 for a null buffer or size; 111 when the default does not fit (size then holds its length).
    uint32_t getAttributeBinary(const char* name, unsigned char* buffer, uint32_t* size,
                                const unsigned char* defaultData, uint32_t defaultSize,
                                PiConfigLookup lookup) const;
    uint32_t getAttributeBinaryW(const char16_t* name, unsigned char* buffer, uint32_t* size,
                                 const unsigned char* defaultData, uint32_t defaultSize,
                                 PiConfigLookup lookup) const;
    uint32_t getAttributeBinaryEx(PiConfigOrigin* origin, const char* name, unsigned char* buffer,
                                  uint32_t* size, const unsigned char* defaultData, uint32_t defaultSize,
                                  PiConfigLookup lookup, int32_t pathKind, const char* subKeyName,
                                  const char* keyName, const char* systemName, const char* environmentName,
                                  int32_t scope, int32_t persistence) const;
    uint32_t getAttributeBinaryExW(PiConfigOrigin* origin, const char16_t* name, unsigned char* buffer,
                                   uint32_t* size, const unsigned char* defaultData, uint32_t defaultSize,
                                   PiConfigLookup lookup, int32_t pathKind, const char16_t* subKeyName,
                                   const char16_t* keyName, const char16_t* systemName,
                                   const char16_t* environmentName, int32_t scope, int32_t persistence) const;
    // 1 when the value exists in either mandates tree, whatever its type.
    int32_t attributeIsMandated(const char* name, int32_t pathKind, const char* subKeyName,
                                const char* keyName, const char* systemName, const char* environmentName,
                                int32_t scope) const;
    int32_t attributeIsMandatedW(const char16_t* name, int32_t pathKind, const char16_t* subKeyName,
                                 const char16_t* keyName, const char16_t* systemName,
                                 const char16_t* environmentName, int32_t scope) const;
    // System over key: the value of the system level (path kind 10) or the key level (path kind 2),
    // mandated before configured before suggested, system before key. `mayChange` is 0 when the
    // value is mandated, else 1. The three words after the default are not used.
    uint32_t getSystemAttributeDword(int32_t* mayChange, const char* name, uint32_t defaultValue,
                                     uint32_t unused1, int32_t unused2, const char* unused3,
                                     const char* keyName, const char* systemName, const char* environmentName,
                                     int32_t scope, int32_t persistence) const;
    uint32_t getSystemAttributeDwordW(int32_t* mayChange, const char16_t* name, uint32_t defaultValue,
                                      uint32_t unused1, int32_t unused2, const char16_t* unused3,
                                      const char16_t* keyName, const char16_t* systemName,
                                      const char16_t* environmentName, int32_t scope,
                                      int32_t persistence) const;
    PiString getSystemAttribute(int32_t* mayChange, const char* name, const char* defaultText,
                                uint32_t unused1, int32_t unused2, const char* unused3, const char* keyName,
                                const char* systemName, const char* environmentName, int32_t scope,
                                int32_t persistence) const;
    PiWString getSystemAttributeW(int32_t* mayChange, const char16_t* name, const char16_t* defaultText,
                                  uint32_t unused1, int32_t unused2, const char16_t* unused3,
                                  const char16_t* keyName, const char16_t* systemName,
                                  const char16_t* environmentName, int32_t scope, int32_t persistence) const;
    // The registry type of a value (0 when it exists, else the primitive's code); note the order.
    uint32_t getAttributeType(const char* name, uint32_t* type) const;
    uint32_t getAttributeTypeW(const char16_t* name, uint32_t* type) const;
    uint32_t getAttributeTypeEx(const char* name, uint32_t* type, const char* subKeyName, const char* keyName,
                                const char* systemName, const char* environmentName, int32_t pathKind,
                                int32_t location, int32_t scope) const;
    uint32_t getAttributeTypeExW(const char16_t* name, uint32_t* type, const char16_t* subKeyName,
                                 const char16_t* keyName, const char16_t* systemName,
                                 const char16_t* environmentName, int32_t pathKind, int32_t location,
                                 int32_t scope) const;
    // Reads nothing: the flag becomes 1 (not restricted) and the result is 0.
    uint32_t checkRestriction(int32_t* notRestricted, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) const;
    uint32_t checkRestrictionW(int32_t* notRestricted, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t) const;

    // Writes, into the configuration tree only (missing keys are created; volatile ones for
    // persistence 0). The result is the primitive's code.
    uint32_t setAttribute(const char* name, const char* text) const;
    uint32_t setAttributeW(const char16_t* name, const char16_t* text) const;
    uint32_t setAttributeEx(const char* name, const char* text, int32_t pathKind, const char* subKeyName,
                            const char* keyName, const char* systemName, const char* environmentName,
                            int32_t scope, int32_t persistence) const;
    uint32_t setAttributeExW(const char16_t* name, const char16_t* text, int32_t pathKind,
                             const char16_t* subKeyName, const char16_t* keyName, const char16_t* systemName,
                             const char16_t* environmentName, int32_t scope, int32_t persistence) const;
    uint32_t setAttributeDword(const char* name, uint32_t value) const;
    uint32_t setAttributeDwordW(const char16_t* name, uint32_t value) const;
    uint32_t setAttributeDwordEx(const char* name, uint32_t value, int32_t pathKind, const char* subKeyName,
                                 const char* keyName, const char* systemName, const char* environmentName,
                                 int32_t scope, int32_t persistence) const;
    uint32_t setAttributeDwordExW(const char16_t* name, uint32_t value, int32_t pathKind,
                                  const char16_t* subKeyName, const char16_t* keyName,
                                  const char16_t* systemName, const char16_t* environmentName, int32_t scope,
                                  int32_t persistence) const;
    uint32_t setAttributeBinary(const char* name, const unsigned char* data, uint32_t size) const;
    uint32_t setAttributeBinaryW(const char16_t* name, const unsigned char* data, uint32_t size) const;
    uint32_t setAttributeBinaryEx(const char* name, const unsigned char* data, uint32_t size,
                                  int32_t pathKind, const char* subKeyName, const char* keyName,
                                  const char* systemName, const char* environmentName, int32_t scope,
                                  int32_t persistence) const;
    uint32_t setAttributeBinaryExW(const char16_t* name, const unsigned char* data, uint32_t size,
                                   int32_t pathKind, const char16_t* subKeyName, const char16_t* keyName,
                                   const char16_t* systemName, const char16_t* environmentName, int32_t scope,
                                   int32_t persistence) const;
    // Deletes a value (8999 for any failure); note the order: scope, path kind, then system,
    // environment, sub-key and key names. The key's own persistence.
    uint32_t deleteAttribute(const char* name) const;
    uint32_t deleteAttributeW(const char16_t* name) const;
    uint32_t deleteAttributeEx(const char* name, int32_t scope, int32_t pathKind, const char* systemName,
                               const char* environmentName, const char* subKeyName,
                               const char* keyName) const;
    uint32_t deleteAttributeExW(const char16_t* name, int32_t scope, int32_t pathKind,
                                const char16_t* systemName, const char16_t* environmentName,
                                const char16_t* subKeyName, const char16_t* keyName) const;
    // The sub-key names across the trees of the lookup word: suggested, then configured names not yet
    // there (ignoring case), then mandated names not yet there (exactly); with the merge flag 0 the
    // mandated names alone when there are any. Always 0. Note the order of merge flag and lookup.
    uint32_t getSubKeyNames(std::vector<PiString>& names, uint32_t merge, PiConfigLookup lookup) const;
    uint32_t getSubKeyNamesW(std::vector<PiWString>& names, uint32_t merge, PiConfigLookup lookup) const;
    uint32_t getSubKeyNamesEx(std::vector<PiString>& names, PiConfigLookup lookup, uint32_t merge,
                              int32_t pathKind, const char* subKeyName, const char* keyName,
                              const char* systemName, const char* environmentName, int32_t scope,
                              int32_t persistence) const;
    uint32_t getSubKeyNamesExW(std::vector<PiWString>& names, PiConfigLookup lookup, uint32_t merge,
                               int32_t pathKind, const char16_t* subKeyName, const char16_t* keyName,
                               const char16_t* systemName, const char16_t* environmentName, int32_t scope,
                               int32_t persistence) const;
    // Deletes the key with everything below it (2 when it is missing).
    uint32_t removeKeyAndSubKeys() const;
    uint32_t removeKeyAndSubKeysW() const;
    uint32_t removeKeyAndSubKeysEx(int32_t pathKind, const char* subKeyName, const char* keyName,
                                   const char* systemName, const char* environmentName, int32_t scope,
                                   int32_t persistence) const;
    uint32_t removeKeyAndSubKeysExW(int32_t pathKind, const char16_t* subKeyName, const char16_t* keyName,
                                    const char16_t* systemName, const char16_t* environmentName,
                                    int32_t scope, int32_t persistence) const;
    // 1 when the key exists in the "\Volatile" section, else 0; scope and path kind come first.
    int32_t volatileKeyExists(int32_t scope, int32_t pathKind, const char* subKeyName, const char* keyName,
                              const char* systemName, const char* environmentName) const;
    int32_t volatileKeyExistsW(int32_t scope, int32_t pathKind, const char16_t* subKeyName,
                               const char16_t* keyName, const char16_t* systemName,
                               const char16_t* environmentName) const;

    // ---- Environments and configured systems (pi_config_key_environments.cc, active_environment.cc) ----
    // An environment is a sub-key of "Environments" in the per-user tree (path kind 4), a system a
    // sub-key of its environment (path kind 8); both may also exist as suggestions or mandates of the
    // policy trees. Every operation here uses the key's resolved per-user scope (its user hive's tree
    // when one is set) and the ordinary tree, whatever the key's own scope and persistence; a null or
    // empty environment name means resolveEnvironmentName's. The ANSI forms convert their texts with
    // the thread's ANSI code page and call the wide forms. Codes: 0; 87 a null or empty name or a null
    // out-pointer; 8501 the environment is mandated; 8502 policy 3601 forbids changing the active
    // environment; 8503 policy 3602 forbids changing the list; 8504 the system is not available; 8505
    // no such environment (or an index beyond the list); 8506 the new name exists; 8582 the only
    // environment; 8999 a test on which the operation depends failed, or the copy or deletion of a
    // rename. Failures and most successes are traced to dTraceConfig.

    // 1 into `exists` when the key of the path kind, system and environment exists in one of the trees
    // of `lookup` (mandated: policy library, then registry; configured; suggested: policy library, then
    // registry). The sub-key and key names and `unused` are not used. Always 0 (87 for a null flag).
    uint32_t keyExistsEx(int32_t* exists, int32_t* unused, PiConfigLookup lookup, int32_t pathKind,
                         const char* subKeyName, const char* keyName, const char* systemName,
                         const char* environmentName, int32_t scope, int32_t persistence) const;
    uint32_t keyExistsExW(int32_t* exists, int32_t* unused, PiConfigLookup lookup, int32_t pathKind,
                          const char16_t* subKeyName, const char16_t* keyName, const char16_t* systemName,
                          const char16_t* environmentName, int32_t scope, int32_t persistence) const;

    // Availability tests: the flag is 1 when the environment (or system) exists in the tree(s).
    // environmentIsConfigured takes the name as given (87 for an empty one).
    uint32_t environmentIsAvailable(const char* environment, int32_t* flag) const;
    uint32_t environmentIsAvailableW(const char16_t* environment, int32_t* flag) const;
    uint32_t environmentIsConfigured(const char* environment, int32_t* flag) const;
    uint32_t environmentIsConfiguredW(const char16_t* environment, int32_t* flag) const;
    uint32_t environmentIsMandated(const char* environment, int32_t* flag) const;
    uint32_t environmentIsMandatedW(const char16_t* environment, int32_t* flag) const;
    uint32_t environmentIsSuggested(const char* environment, int32_t* flag) const;
    uint32_t environmentIsSuggestedW(const char16_t* environment, int32_t* flag) const;
    uint32_t systemIsAvailable(const char* system, int32_t* flag, const char* environment) const;
    uint32_t systemIsAvailableW(const char16_t* system, int32_t* flag, const char16_t* environment) const;
    uint32_t systemIsConfigured(const char* system, int32_t* flag, const char* environment) const;
    uint32_t systemIsConfiguredW(const char16_t* system, int32_t* flag, const char16_t* environment) const;
    uint32_t systemIsMandated(const char* system, int32_t* flag, const char* environment) const;
    uint32_t systemIsMandatedW(const char16_t* system, int32_t* flag, const char16_t* environment) const;
    uint32_t systemIsSuggested(const char* system, int32_t* flag, const char* environment) const;
    uint32_t systemIsSuggestedW(const char16_t* system, int32_t* flag, const char16_t* environment) const;
    // The location bits (mandated 0x20000000, configured 0x80000000, suggested 0x40000000) found.
    uint32_t getEnvironmentLocations(const char* environment, uint32_t* mask) const;
    uint32_t getEnvironmentLocationsW(const char16_t* environment, uint32_t* mask) const;
    uint32_t getSystemLocations(const char* system, const char* environment, uint32_t* mask) const;
    uint32_t getSystemLocationsW(const char16_t* system, const char16_t* environment, uint32_t* mask) const;

    // The environment names of the trees of `lookup`: suggested first, then configured and mandated
    // names not yet listed.
    uint32_t getEnvironmentList(std::vector<PiString>& names, PiConfigLookup lookup) const;
    uint32_t getEnvironmentListW(std::vector<PiWString>& names, PiConfigLookup lookup) const;
    uint32_t getNumEnvironments(uint32_t* count) const;
    uint32_t getEnvironment(uint32_t index, PiString& name) const;
    uint32_t getEnvironmentW(uint32_t index, PiWString& name) const;
    // The systems of an environment: the mandated ones alone when there are any, else the suggested
    // ones followed by the configured ones.
    uint32_t getConfigSystemList(std::vector<PiString>& names, const char* environment) const;
    uint32_t getConfigSystemListW(std::vector<PiWString>& names, const char16_t* environment) const;

    // Creates a configured environment (always in the ordinary tree); 8506 when the name is mandated
    // or configured.
    uint32_t createEnvironment(const char* environment) const;
    uint32_t createEnvironmentW(const char16_t* environment) const;
    // Creates the new environment, copies the old one's configured key onto it and only after a
    // complete copy deletes the old one (8999 otherwise, the old one kept). "Current Environment" is
    // not changed.
    uint32_t renameEnvironment(const char* oldName, const char* newName) const;
    uint32_t renameEnvironmentW(const char16_t* oldName, const char16_t* newName) const;
    // Deletes a configured environment (a suggested-only one is ignored: 0), then verifies the active
    // environment.
    uint32_t deleteEnvironment(const char* environment) const;
    uint32_t deleteEnvironmentW(const char16_t* environment) const;

    // The environment's "DefaultSystem" (a mandated value first), cleared and given empty when it
    // names a system that is not available. Always 0.
    uint32_t getAndVerifyDefaultSystemW(PiWString& name, const char16_t* environment) const;
    // Writes "DefaultSystem" upper-cased; an empty name clears it. A name of more than 255 characters
    // gives 87 and writes nothing.
    uint32_t setDefaultSystem(const char* system, const char* environment) const;
    uint32_t setDefaultSystemW(const char16_t* system, const char16_t* environment) const;
    // Deletes the configured system (and its volatile copy and signon data); the deletion's code.
    uint32_t removeSystem(const char* system, const char* environment) const;
    uint32_t removeSystemW(const char16_t* system, const char16_t* environment) const;

    // The active environment taken when the key was built (or its user hive last set or cleared).
    PiString getActiveEnvironment() const;
    PiWString getActiveEnvironmentW() const;
    // Writes "Current Environment" when the name is an available environment other than the stored
    // one, and then clears the stored signon data of all systems.
    uint32_t setActiveEnvironment(const char* environment) const;
    uint32_t setActiveEnvironmentW(const char16_t* environment) const;
    // The stored active environment when it is available; else a choice (the default name, the first
    // of the list, or the default environment created), written as the active one where it can be:
    // not while a user hive is set, not when the stored value is mandated, not when policy 3601
    // forbids (the choice is then given without writing). A verification that the same thread
    // starts while one runs gives the stored value as it stands.
    PiWString getAndVerifyActiveEnvironment() const;
    // "My Connections", or string 6041 of "hlxcfmsg.dll" in the install path's language directory.
    PiWString lookupDefaultEnvName() const;
    // The load-time rename of the default environment to its localized name (see the library entry).
    void renameDefaultEnvironment() const;

    // One name in one text form (for the code that composes paths).
    template <class Char>
    const hlx::config::TextOf<Char>& name(hlx::config::KeyName which) const {
        if constexpr (std::is_same_v<Char, char>) {
            return narrow_[static_cast<size_t>(which)];
        } else {
            return wide_[static_cast<size_t>(which)];
        }
    }

private:
    template <class Char>
    void construct(const Char* subKeyName, const Char* keyName, int32_t scope, int32_t pathKind,
                   int32_t persistence);
    template <class Char>
    void setName(hlx::config::KeyName which, const Char* text);
    void readActiveEnvironment();

    std::array<PiString, hlx::config::kKeyNameCount> narrow_;
    std::array<PiWString, hlx::config::kKeyNameCount> wide_;
    int32_t scope_ = 0;
    int32_t pathKind_ = 0;
    int32_t persistence_ = 1;
    uint32_t reserved_ = 0;
};
