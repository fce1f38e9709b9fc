// The administration item ids (shared by the plug-in values, the install state and the start-up
// items) and the codes of those calls.
#pragma once

#include <cstdint>

#include "hlx/hlxad.h"

namespace hlx::admin {

inline constexpr uint32_t kItemNotServed = HLXAD_ITEM_NOT_SERVED;         // an id the call does not serve
inline constexpr uint32_t kPluginNotRegistered = HLXAD_PLUGIN_NOT_REGISTERED;   // no such plug-in, or an index outside 1 to the count
inline constexpr uint32_t kValueMissing = HLXAD_VALUE_MISSING;

// Plug-in values.
inline constexpr uint32_t kItemInstallSource = HLXAD_ITEM_INSTALL_SOURCE;
inline constexpr uint32_t kItemUsesKestrane = HLXAD_ITEM_USES_KESTRANE;
// Start-up items.
inline constexpr uint32_t kItemCheckVersion = HLXAD_ITEM_CHECK_VERSION;
inline constexpr uint32_t kItemWelcomeWizard = HLXAD_ITEM_WELCOME_WIZARD;
inline constexpr uint32_t kItemMigration = HLXAD_ITEM_MIGRATION;
// Install state.
inline constexpr uint32_t kItemPluginsInstalled = HLXAD_ITEM_PLUGINS_INSTALLED;
inline constexpr uint32_t kItemRebootRequired = HLXAD_ITEM_REBOOT_REQUIRED;
inline constexpr uint32_t kItemPluginFailed = HLXAD_ITEM_PLUGIN_FAILED;
inline constexpr uint32_t kItemProcessJreg = HLXAD_ITEM_PROCESS_JREG;

}  // namespace hlx::admin
