// PluginKey: the plug-ins of the host administration console Dalvex, each a key below "Plugins" in the
// console component's key of the all-users tree
// (HKEY_LOCAL_MACHINE\...\CurrentVersion\Selectively_Installable_Components\Tarvos Dalvex).
//
// At rest the key names the console component's key (path kind 2); every operation selects the
// plug-in's sub-key ("Plugins\<name>", or "Plugins" without a name, path kind 3), does its work and
// sets the path kind back. A plug-in is registered when its key exists in the configured tree and
// installed when its 32-bit "Installed" value is non-zero. Each operation has a narrow form and a
// wide form that takes wide names; the object keeps no state between operations.
#pragma once

#include <cstdint>
#include <vector>

#include "config/pi_config_key_base.h"
#include "platform/pi_string.h"

class PluginKey : public PiConfigKeyBase {
public:
    PluginKey();
    ~PluginKey() override;

    void selectPlugin(const char* name);
    void selectPluginW(const char16_t* name);
    void restorePath();

    uint32_t getDword(const char* plugin, const char* valueName, uint32_t lookup, uint32_t defaultValue);
    uint32_t getDwordW(const char16_t* plugin, const char16_t* valueName, uint32_t lookup, uint32_t defaultValue);
    // A null value name gives the default without a registry read.
    PiString& getString(PiString& out, const char* plugin, const char* valueName, uint32_t lookup,
                        const char* defaultText);
    PiWString& getStringW(PiWString& out, const char16_t* plugin, const char16_t* valueName, uint32_t lookup,
                          const char16_t* defaultText);
    uint32_t setDword(const char* plugin, const char* valueName, uint32_t value);
    uint32_t setDwordW(const char16_t* plugin, const char16_t* valueName, uint32_t value);
    uint32_t setString(const char* plugin, const char* valueName, const char* text);
    uint32_t setStringW(const char16_t* plugin, const char16_t* valueName, const char16_t* text);

    // 1 when "Installed" (configured, default 0) is non-zero, else 0.
    int32_t isInstalled(const char* plugin);
    int32_t isInstalledW(const char16_t* plugin);
    // 1 when the plug-in's key exists in the configured tree, else 0.
    int32_t exists(const char* plugin);
    int32_t existsW(const char16_t* plugin);

    // The configured sub-key names of "Plugins"; the listing's code.
    uint32_t getPluginNames(std::vector<PiString>& names);
    uint32_t getPluginNamesW(std::vector<PiWString>& names);
    uint32_t getPluginCount(uint32_t* count);
    // The name of the plug-in at the 1-based index; 8581 for an index outside 1 to the count.
    uint32_t getPluginName(uint32_t index, PiString& name);

private:
    template <class Char>
    void select(const Char* name);
    template <class Char>
    int32_t keyExists(const Char* plugin);
};
