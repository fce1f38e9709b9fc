// The configuration key itself: construction, names, scope, path kind and persistence, key paths.
#include "config/pi_config_key.h"

#include "config/environment_resolver.h"
#include "config/key_path.h"

using hlx::config::KeyName;
using hlx::config::KeyPathArgs;

namespace {

// The other text form of a name, converted with the thread's ANSI code page. A name of ASCII
// characters alone is the same in every ANSI code page and is copied unit by unit, so that keys built
// during static construction (the library entry's, the NLS settings') do not read the code-page
// settings before the program runs.
template <class Char>
bool isAscii(const std::basic_string<Char>& text) {
    for (Char c : text) {
        // The cast also catches narrow characters where char is signed: the byte 0xE9 is then -23,
        // becomes 0xFFFFFFE9 and is greater than 0x7F. A plain signed comparison would take it for
        // ASCII.
        if (static_cast<uint32_t>(c) > 0x7F) return false;
    }
    return true;
}

// Widening unit by unit is right only for ASCII, where each character has the same number in both
// forms; other text goes through the code page.
PiWString otherForm(const PiString& text) {
    if (isAscii(text)) return PiWString(std::u16string(text.begin(), text.end()));
    return text.toWide();
}

PiString otherForm(const PiWString& text) {
    if (isAscii(text)) return PiString(std::string(text.begin(), text.end()));
    return text.toNarrow();
}

// Lets the constructors treat a null name as empty, whereas setName by itself ignores null.
template <class Char>
hlx::config::TextOf<Char> textOf(const Char* text) {
    return hlx::config::TextOf<Char>(text);  // null gives the empty text
}

}  // namespace

// The one place where a given name is turned into both of its forms, so the narrow and the wide
// array agree at the same index. Null leaves the name unchanged and empty text clears it. The form
// passed in is kept exactly, while the other is converted and may lose characters that the code
// page lacks.
template <class Char>
void PiConfigKey::setName(KeyName which, const Char* text) {
    if (text == nullptr) return;
    const auto index = static_cast<size_t>(which);
    if constexpr (std::is_same_v<Char, char>) {
        narrow_[index] = PiString(text);
        wide_[index] = otherForm(narrow_[index]);
    } else {
        wide_[index] = PiWString(text);
        narrow_[index] = otherForm(wide_[index]);
    }
}

// Shared by the narrow and wide constructors. The active environment is read last, because the
// resolver is handed this key and should find its names, scope and path kind already set.
template <class Char>
void PiConfigKey::construct(const Char* subKeyName, const Char* keyName, int32_t scope, int32_t pathKind,
                            int32_t persistence) {
    setName(KeyName::kSubKey, textOf(subKeyName).c_str());
    setName(KeyName::kKey, textOf(keyName).c_str());
    // The "own" values mean "use what the key holds", so the key itself must hold a real value or
    // the resolve methods would have nothing to fall back on. The same goes for path kind and
    // persistence.
    scope_ = scope == kScopeOwn ? kScopeCurrentUser : scope;
    pathKind_ = pathKind == kPathOwn ? kPathRoot : pathKind;
    persistence_ = persistence == kPersistenceOwn ? kPersistenceOrdinary : persistence;
    readActiveEnvironment();
}

// Even a key without names needs the active environment, which resolveEnvironmentName uses when no
// other is given.
PiConfigKey::PiConfigKey() {
    readActiveEnvironment();
}

PiConfigKey::PiConfigKey(const char* subKeyName, const char* keyName, int32_t scope, int32_t pathKind,
                         int32_t persistence) {
    construct(subKeyName, keyName, scope, pathKind, persistence);
}

PiConfigKey::PiConfigKey(const char16_t* subKeyName, const char16_t* keyName, int32_t scope, int32_t pathKind,
                         int32_t persistence) {
    construct(subKeyName, keyName, scope, pathKind, persistence);
}

// Takes over the active environment as the source holds it, without asking the resolver again. The
// scope is stored resolved: a current-user key with a user hive gives a copy whose own scope is
// kScopeUserHive, and clearing the hive of the copy does not turn that back.
PiConfigKey::PiConfigKey(const PiConfigKey& other)
    : narrow_(other.narrow_),
      wide_(other.wide_),
      scope_(other.resolveScope(kScopeOwn)),
      pathKind_(other.resolvePathKind(kPathOwn)),
      persistence_(other.persistence_),
      reserved_(other.reserved_) {}

PiConfigKey& PiConfigKey::operator=(const PiConfigKey& other) {
    // More than a shortcut: assigning a key to itself would otherwise replace a current-user scope
    // with the resolved user-hive scope.
    if (this == &other) return *this;
    setSubKeyName(other.name<char>(KeyName::kSubKey).c_str());
    // Each wide setter runs after its narrow one and sets both forms again, so for these two names
    // the wide text of the source decides and the narrow form is converted from it.
    setSubKeyNameW(other.name<char16_t>(KeyName::kSubKey).c_str());
    setKeyName(other.name<char>(KeyName::kKey).c_str());
    setKeyNameW(other.name<char16_t>(KeyName::kKey).c_str());
    // These four are copied in both forms as they stand. Going through setUserHive instead would
    // make the resolver read the active environment anew.
    for (KeyName which :
         {KeyName::kSystem, KeyName::kEnvironment, KeyName::kUserHive, KeyName::kActiveEnvironment}) {
        const auto index = static_cast<size_t>(which);
        narrow_[index] = other.narrow_[index];
        wide_[index] = other.wide_[index];
    }
    setScope(other.resolveScope(kScopeOwn));
    setPathKind(other.resolvePathKind(kPathOwn));
    setPersistence(other.resolvePersistence(kPersistenceOwn));
    reserved_ = other.reserved_;
    return *this;
}

PiConfigKey::~PiConfigKey() = default;

// The name is a snapshot, taken at construction and at each call that sets or clears the user
// hive. A switch of the active environment in between is not noticed by an existing key.
void PiConfigKey::readActiveEnvironment() {
    setName(KeyName::kActiveEnvironment, hlx::config::environmentResolver().activeEnvironment(*this).c_str());
}

PiString PiConfigKey::getSubKeyName() const {
    return name<char>(KeyName::kSubKey);
}
PiWString PiConfigKey::getSubKeyNameW() const {
    return name<char16_t>(KeyName::kSubKey);
}
void PiConfigKey::setSubKeyName(const char* text) {
    setName(KeyName::kSubKey, text);
}
void PiConfigKey::setSubKeyNameW(const char16_t* text) {
    setName(KeyName::kSubKey, text);
}
PiString PiConfigKey::getKeyName() const {
    return name<char>(KeyName::kKey);
}
PiWString PiConfigKey::getKeyNameW() const {
    return name<char16_t>(KeyName::kKey);
}
void PiConfigKey::setKeyName(const char* text) {
    setName(KeyName::kKey, text);
}
void PiConfigKey::setKeyNameW(const char16_t* text) {
    setName(KeyName::kKey, text);
}
PiString PiConfigKey::getSystemName() const {
    return name<char>(KeyName::kSystem);
}
PiWString PiConfigKey::getSystemNameW() const {
    return name<char16_t>(KeyName::kSystem);
}
void PiConfigKey::setSystemName(const char* text) {
    setName(KeyName::kSystem, text);
}
void PiConfigKey::setSystemNameW(const char16_t* text) {
    setName(KeyName::kSystem, text);
}
PiString PiConfigKey::getEnvironmentName() const {
    return name<char>(KeyName::kEnvironment);
}
PiWString PiConfigKey::getEnvironmentNameW() const {
    return name<char16_t>(KeyName::kEnvironment);
}
// A name set here takes precedence over the active environment in resolveEnvironmentName; empty
// text gives the active one its place back.
void PiConfigKey::setEnvironmentName(const char* text) {
    setName(KeyName::kEnvironment, text);
}
void PiConfigKey::setEnvironmentNameW(const char16_t* text) {
    setName(KeyName::kEnvironment, text);
}

PiWString PiConfigKey::getUserHiveW() const {
    return name<char16_t>(KeyName::kUserHive);
}

// The hive must be set before the environment is read, because a hive changes how the key's
// current-user scope resolves. A null hive keeps the old one but still refreshes the environment.
void PiConfigKey::setUserHive(const char* hive) {
    setName(KeyName::kUserHive, hive);
    readActiveEnvironment();
}

void PiConfigKey::setUserHiveW(const char16_t* hive) {
    setName(KeyName::kUserHive, hive);
    readActiveEnvironment();
}

void PiConfigKey::clearUserHive() {
    // Empty text, not null, since setName would ignore null and keep the hive.
    setName(KeyName::kUserHive, "");
    readActiveEnvironment();
}

namespace {

// Takes the first name that is not empty: the argument, the key's own environment, the active
// environment. With an own environment "Test" and an active one "Main", null or "" gives "Test"
// and "Other" gives "Other".
template <class Char>
hlx::config::TextOf<Char> resolveEnvironment(const PiConfigKey& key, const Char* environment) {
    if (environment != nullptr && environment[0] != Char(0)) return hlx::config::TextOf<Char>(environment);
    const auto& own = key.name<Char>(KeyName::kEnvironment);
    return own.empty() ? key.name<Char>(KeyName::kActiveEnvironment) : own;
}

}  // namespace

PiString PiConfigKey::resolveEnvironmentName(const char* environment) const {
    return resolveEnvironment(*this, environment);
}

PiWString PiConfigKey::resolveEnvironmentNameW(const char16_t* environment) const {
    return resolveEnvironment(*this, environment);
}

// The system name goes in as well as out: it is converted to wide first, so the resolver sees the
// caller's text, and it is written back whatever the result code is.
uint32_t PiConfigKey::getDefaultSystem(PiString& system, const char* environment) {
    PiWString wideSystem = system.toWide();
    const PiWString wideEnvironment = environment != nullptr ? PiString(environment).toWide() : PiWString();
    const uint32_t rc = hlx::config::environmentResolver().defaultSystem(
        *this, wideSystem, environment != nullptr ? wideEnvironment.c_str() : nullptr);
    system = wideSystem.toNarrow();
    return rc;
}

uint32_t PiConfigKey::getDefaultSystemW(PiWString& system, const char16_t* environment) {
    return hlx::config::environmentResolver().defaultSystem(*this, system, environment);
}

// Works in two steps: "own" becomes the key's scope, then current user becomes kScopeUserHive if a
// hive is set. The second step also applies to a scope the caller names, so with a hive set an
// explicit kScopeCurrentUser is redirected too, while kScopeAllUsers stays as it is.
int32_t PiConfigKey::resolveScope(int32_t scope) const {
    const int32_t resolved = scope == kScopeOwn ? scope_ : scope;
    return resolved == kScopeCurrentUser && !narrow_[static_cast<size_t>(KeyName::kUserHive)].empty()
               ? kScopeUserHive
               : resolved;
}

void PiConfigKey::setScope(int32_t scope) {
    // "Own" is ignored, because stored here it would make resolveScope return "own" instead of a
    // real scope. The setters for path kind and persistence keep the same rule.
    if (scope != kScopeOwn) scope_ = scope;
}

int32_t PiConfigKey::resolvePathKind(int32_t pathKind) const {
    return pathKind == kPathOwn ? pathKind_ : pathKind;
}

void PiConfigKey::setPathKind(int32_t pathKind) {
    if (pathKind != kPathOwn) pathKind_ = pathKind;
}

int32_t PiConfigKey::resolvePersistence(int32_t persistence) const {
    return persistence == kPersistenceOwn ? persistence_ : persistence;
}

void PiConfigKey::setPersistence(int32_t persistence) {
    if (persistence != kPersistenceOwn) persistence_ = persistence;
}

// Only a flag of exactly 1 means volatile; any other number, such as 2, sets ordinary persistence.
void PiConfigKey::setVolatile(int32_t flag) {
    persistence_ = flag == 1 ? kPersistenceVolatile : kPersistenceOrdinary;
}

// Answers for the persistence passed in, or for the key's own if that is kPersistenceOwn.
int32_t PiConfigKey::isVolatile(int32_t persistence) const {
    return resolvePersistence(persistence) == kPersistenceVolatile ? 1 : 0;
}

uint32_t PiConfigKey::getReserved() const {
    return reserved_;
}

// Gives the path without the name of the root key, which getFullKeyPath adds. The arguments fill
// KeyPathArgs by position, so their order has to follow the fields of that struct.
PiString PiConfigKey::buildKeyPath(int32_t scope, int32_t pathKind, const char* subKeyName,
                                   const char* keyName, const char* systemName, const char* environmentName,
                                   int32_t location, int32_t persistence) const {
    return hlx::config::wholeKeyPath<char>(
        *this, {scope, pathKind, subKeyName, keyName, systemName, environmentName, location, persistence});
}

PiWString PiConfigKey::buildKeyPathW(int32_t scope, int32_t pathKind, const char16_t* subKeyName,
                                     const char16_t* keyName, const char16_t* systemName,
                                     const char16_t* environmentName, int32_t location,
                                     int32_t persistence) const {
    return hlx::config::wholeKeyPath<char16_t>(
        *this, {scope, pathKind, subKeyName, keyName, systemName, environmentName, location, persistence});
}

namespace {

// The scope is resolved before the root name is asked for, since "own" names no root and a user
// hive has to be taken into account. Path kind and names are passed on as given. No separator is
// put between the two parts here, so one of them has to bring it.
template <class Char>
hlx::config::TextOf<Char> fullKeyPath(const PiConfigKey& key, const KeyPathArgs<Char>& args) {
    KeyPathArgs<Char> resolved = args;
    resolved.scope = key.resolveScope(args.scope);
    resolved.persistence = key.resolvePersistence(args.persistence);
    hlx::config::TextOf<Char> path = hlx::config::rootKeyName<Char>(resolved.scope);
    path += hlx::config::wholeKeyPath<Char>(key, resolved);
    return path;
}

}  // namespace

// The scope comes next to last here but first in buildKeyPath. Both are plain int32_t, so the
// compiler will not notice arguments in the wrong order.
PiString PiConfigKey::getFullKeyPath(int32_t pathKind, const char* subKeyName, const char* keyName,
                                     const char* systemName, const char* environmentName, int32_t location,
                                     int32_t scope, int32_t persistence) const {
    return fullKeyPath<char>(
        *this, {scope, pathKind, subKeyName, keyName, systemName, environmentName, location, persistence});
}

PiWString PiConfigKey::getFullKeyPathW(int32_t pathKind, const char16_t* subKeyName, const char16_t* keyName,
                                       const char16_t* systemName, const char16_t* environmentName,
                                       int32_t location, int32_t scope, int32_t persistence) const {
    return fullKeyPath<char16_t>(
        *this, {scope, pathKind, subKeyName, keyName, systemName, environmentName, location, persistence});
}

// Compares the paths that the keys lead to rather than their fields, so keys with different
// settings are equal if these give the same path. The root key name that getFullKeyPath puts in
// front is not part of the comparison.
bool PiConfigKey::operator==(const PiConfigKey& other) const {
    const KeyPathArgs<char16_t> own;  // the key's own scope, path kind, names and persistence at location 0
    return hlx::config::wholeKeyPath<char16_t>(*this, own) == hlx::config::wholeKeyPath<char16_t>(other, own);
}

bool PiConfigKey::operator!=(const PiConfigKey& other) const {
    return !(*this == other);
}
