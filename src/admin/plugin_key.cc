/*
 * Reads, writes, tests and lists plug-in keys by steering the single configuration key held by the
 * base class. An operation first points that key at "Plugins" or at one plug-in, then creates a
 * Selection guard, and the guard's destructor restores the path kind after the result has been
 * computed. The sub-key name and the path kind are shared by all operations on the object, and
 * nothing here locks them, so one PluginKey must not be used by two threads at once. Narrow and
 * wide forms take the same steps.
 */
#include "admin/plugin_key.h"

#include <type_traits>

#include "admin/plugin_codes.h"
#include "config/config_words.h"

namespace {

constexpr char16_t kConsoleKey[] = u"Selectively_Installable_Components\\Tarvos Dalvex";

// Puts the key back at rest when an operation ends, whichever way it leaves.
class Selection {
public:
    // Create it as a named local right after the selection. An unnamed temporary would be
    // destroyed at the end of its statement and put the key back before the work is done.
    Selection(PluginKey& key) : key_(key) {}
    ~Selection() { key_.restorePath(); }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

private:
    PluginKey& key_;
};

}  // namespace

// The object starts at rest: all-users scope, with the path kind naming the console component's
// key.
PluginKey::PluginKey() : PiConfigKeyBase(u"", kConsoleKey, kScopeAllUsers, kPathKey, kPersistenceOrdinary) {}
PluginKey::~PluginKey() = default;

// The name "Abc" selects "Plugins\Abc" and null selects "Plugins" itself, which is what the
// listings need. An operation given a null plug-in name therefore works on the "Plugins" key, so
// callers that mean a plug-in must rule out null beforehand.
template <class Char>
void PluginKey::select(const Char* name) {
    if constexpr (std::is_same_v<Char, char>) {
        PiString subKey(name != nullptr ? "Plugins\\" : "Plugins");
        if (name != nullptr) subKey += name;
        key().setSubKeyName(subKey.c_str());
    } else {
        PiWString subKey(name != nullptr ? u"Plugins\\" : u"Plugins");
        if (name != nullptr) subKey += name;
        key().setSubKeyNameW(subKey.c_str());
    }
    // Without this the sub-key name just set would not be part of the path, and the operation
    // would work on the console component's own key.
    key().setPathKind(kPathKeySubKey);
}

void PluginKey::selectPlugin(const char* name) { select(name); }
void PluginKey::selectPluginW(const char16_t* name) { select(name); }
// Resets the path kind alone. The last sub-key name stays in the key object until the next
// selection replaces it.
void PluginKey::restorePath() { key().setPathKind(kPathKey); }

uint32_t PluginKey::getDword(const char* plugin, const char* valueName, uint32_t lookup, uint32_t defaultValue) {
    selectPlugin(plugin);
    Selection rest(*this);
    // The order changes here: this method takes lookup before default, the key's method takes
    // default before lookup. Both are 32-bit numbers, so a mix-up would compile without complaint.
    return key().getAttributeDword(valueName, defaultValue, lookup);
}

uint32_t PluginKey::getDwordW(const char16_t* plugin, const char16_t* valueName, uint32_t lookup,
                              uint32_t defaultValue) {
    selectPluginW(plugin);
    Selection rest(*this);
    return key().getAttributeDwordW(valueName, defaultValue, lookup);
}

PiString& PluginKey::getString(PiString& out, const char* plugin, const char* valueName, uint32_t lookup,
                               const char* defaultText) {
    // Returns before anything is selected, so no guard is needed. A null default becomes an empty
    // text.
    if (valueName == nullptr) return out = PiString(defaultText != nullptr ? defaultText : "");
    selectPlugin(plugin);
    Selection rest(*this);
    return out = key().getAttribute(valueName, defaultText, lookup);
}

PiWString& PluginKey::getStringW(PiWString& out, const char16_t* plugin, const char16_t* valueName, uint32_t lookup,
                                 const char16_t* defaultText) {
    if (valueName == nullptr) return out = PiWString(defaultText != nullptr ? defaultText : u"");
    selectPluginW(plugin);
    Selection rest(*this);
    return out = key().getAttributeW(valueName, defaultText, lookup);
}

uint32_t PluginKey::setDword(const char* plugin, const char* valueName, uint32_t value) {
    selectPlugin(plugin);
    Selection rest(*this);
    return key().setAttributeDword(valueName, value);
}

uint32_t PluginKey::setDwordW(const char16_t* plugin, const char16_t* valueName, uint32_t value) {
    selectPluginW(plugin);
    Selection rest(*this);
    return key().setAttributeDwordW(valueName, value);
}

uint32_t PluginKey::setString(const char* plugin, const char* valueName, const char* text) {
    selectPlugin(plugin);
    Selection rest(*this);
    return key().setAttribute(valueName, text);
}

uint32_t PluginKey::setStringW(const char16_t* plugin, const char16_t* valueName, const char16_t* text) {
    selectPluginW(plugin);
    Selection rest(*this);
    return key().setAttributeW(valueName, text);
}

int32_t PluginKey::isInstalled(const char* plugin) {
    // Any non-zero number is folded to 1, so a stored 5 also reads as installed.
    return getDword(plugin, "Installed", kLookupConfigured, 0) != 0 ? 1 : 0;
}

int32_t PluginKey::isInstalledW(const char16_t* plugin) {
    return getDwordW(plugin, u"Installed", kLookupConfigured, 0) != 0 ? 1 : 0;
}

// Goes by what the lookup writes to `found`, not by its return code. `found` starts at 0, so a
// lookup that fails without setting it counts as "not registered".
template <class Char>
int32_t PluginKey::keyExists(const Char* plugin) {
    select(plugin);
    Selection rest(*this);
    int32_t found = 0;
    const PiConfigKey& k = key();
    // Path kind, scope and persistence are resolved after the selection, while the key points at
    // the plug-in; moved above it, they would be taken from the key at rest.
    const int32_t pathKind = k.resolvePathKind(kPathOwn);
    const int32_t scope = k.resolveScope(kScopeOwn);
    const int32_t persistence = k.resolvePersistence(kPersistenceOwn);
    if constexpr (std::is_same_v<Char, char>) {
        k.keyExistsEx(&found, nullptr, kLookupConfigured, pathKind, nullptr, nullptr, nullptr, nullptr, scope,
                      persistence);
    } else {
        k.keyExistsExW(&found, nullptr, kLookupConfigured, pathKind, nullptr, nullptr, nullptr, nullptr, scope,
                       persistence);
    }
    return found != 0 ? 1 : 0;
}

int32_t PluginKey::exists(const char* plugin) { return keyExists(plugin); }
int32_t PluginKey::existsW(const char16_t* plugin) { return keyExists(plugin); }

uint32_t PluginKey::getPluginNames(std::vector<PiString>& names) {
    selectPlugin(nullptr);
    Selection rest(*this);
    return key().getSubKeyNames(names, 1, kLookupConfigured);
}

uint32_t PluginKey::getPluginNamesW(std::vector<PiWString>& names) {
    selectPluginW(nullptr);
    Selection rest(*this);
    return key().getSubKeyNamesW(names, 1, kLookupConfigured);
}

// Counts the wide listing. *count is written whatever the listing's code is, so look at the code
// before relying on the number; the pointer itself must not be null.
uint32_t PluginKey::getPluginCount(uint32_t* count) {
    std::vector<PiWString> names;
    const uint32_t rc = getPluginNamesW(names);
    *count = static_cast<uint32_t>(names.size());
    return rc;
}

uint32_t PluginKey::getPluginName(uint32_t index, PiString& name) {
    std::vector<PiString> names;
    const uint32_t rc = getPluginNames(names);
    // The index is tested before the listing's code is returned, so a listing that fails with no
    // names gives the not-registered code, not its own. With three names, index 3 takes names[2],
    // while 0 and 4 are refused and leave `name` unchanged.
    if (index < 1 || index > names.size()) return hlx::admin::kPluginNotRegistered;
    name = names[index - 1];
    return rc;
}
