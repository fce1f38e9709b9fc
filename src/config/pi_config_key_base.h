// PiConfigKeyBase: the base class of every settings class, one PiConfigKey bound to a registry view.
//
// A view is a short text that stands for a scope: ">>CURUSER" 0 (per user), ">>ALLUSERS" 1 (all
// users), ">>ALLUSERSWR" 2 (all users, writable by all users); names are compared exactly, letter case
// included, and any other text leaves the scope as it is. On top of the key's typed values it adds
// value and key tests, value deletion and list attributes: a REG_SZ value holding its items joined
// with "," (no blanks, no quoting; an item cannot hold a comma). A read-modify-write of a list is not
// atomic.
#pragma once

#include <cstdint>
#include <vector>

#include "config/pi_config_key.h"
#include "os/win_types.h"
#include "platform/pi_string.h"

class HLX_EXPORT PiConfigKeyBase {
public:
    PiConfigKeyBase();
    // View form: the key (sub-key, key, scope of the view, path kind, 16 giving 0), persistence 0 when
    // the volatile flag is set, else 1. A view name that matches none (or null) gives scope 0.
    PiConfigKeyBase(const char* subKeyName, const char* keyName, const char* view, int32_t pathKind,
                    bool volatileFlag);
    PiConfigKeyBase(const char16_t* subKeyName, const char16_t* keyName, const char16_t* view,
                    int32_t pathKind, bool volatileFlag);
    // Scope form with a volatile flag: persistence 0 when the flag is set, else 1.
    PiConfigKeyBase(const char* subKeyName, const char* keyName, int32_t scope, int32_t pathKind,
                    bool volatileFlag);
    PiConfigKeyBase(const char16_t* subKeyName, const char16_t* keyName, int32_t scope, int32_t pathKind,
                    bool volatileFlag);
    // Scope form: the key's constructor with these five (4, 16, 2 giving 0, 0, 1).
    PiConfigKeyBase(const char* subKeyName, const char* keyName, int32_t scope, int32_t pathKind,
                    int32_t persistence);
    PiConfigKeyBase(const char16_t* subKeyName, const char16_t* keyName, int32_t scope, int32_t pathKind,
                    int32_t persistence);
    PiConfigKeyBase(const PiConfigKeyBase& other);
    PiConfigKeyBase& operator=(const PiConfigKeyBase& other) = default;
    virtual ~PiConfigKeyBase();

    // The view of the key's effective scope: 0 ">>CURUSER", 1 ">>ALLUSERS", any other (2, or 3 for a
    // per-user key with a user hive) ">>ALLUSERSWR".
    PiString getRegistryView() const;
    PiWString getRegistryViewW() const;
    void setRegistryView(const char* view);
    void setRegistryViewW(const char16_t* view);

    // 1 when the key of its own scope, path kind and names exists in the "\Volatile" tree.
    int32_t volatileKeyExists() const;
    // 1 when the value exists at the key's own place, whatever its type.
    int32_t attributeExists(const char* name) const;
    int32_t attributeExistsW(const char16_t* name) const;
    // Deletes a value at the given path kind and scope with the key's own names: 0, or 8999.
    uint32_t deleteAttribute(const char* name, int32_t pathKind, int32_t scope) const;
    uint32_t deleteAttributeW(const char16_t* name, int32_t pathKind, int32_t scope) const;

    // The items of a list text: none for the empty text, the text itself when it has no comma, else
    // every stretch between commas (empty ones included). Narrow items carry the text's code page.
    static void splitList(const PiString& text, std::vector<PiString>& items);
    static void splitListW(const PiWString& text, std::vector<PiWString>& items);
    // The configured list (no policy tree); a missing or unreadable value gives an empty list.
    void getAttributeList(const char* name, std::vector<PiString>& items) const;
    void getAttributeListW(const char16_t* name, std::vector<PiWString>& items) const;
    // Writes the items joined with ","; the write's code.
    uint32_t setAttributeList(const char* name, const std::vector<PiString>& items) const;
    uint32_t setAttributeListW(const char16_t* name, const std::vector<PiWString>& items) const;
    // Appends an item (duplicates allowed): 6002 when the value exists and is not REG_SZ (nothing
    // changes), else the write's code.
    uint32_t addToAttributeList(const char* name, const char* item) const;
    uint32_t addToAttributeListW(const char16_t* name, const char16_t* item) const;
    // Removes every item equal to `item` (exactly): 0 when there is no REG_SZ value (nothing written),
    // else the write's code (the list is written back even when nothing matched).
    uint32_t removeFromAttributeList(const char* name, const char* item) const;
    // Deletes the key of its own place with all sub-keys; always 0.
    uint32_t removeKeyAndSubKeys() const;
    uint32_t getReserved() const;

    PiConfigKey& key() { return configKey_; }
    const PiConfigKey& key() const { return configKey_; }

protected:
    PiConfigKey configKey_;
};
