// The administration item ids (shared by the plug-in values, the install state and the start-up
// items) and the codes of those calls.
#pragma once

#include <cstdint>

namespace hlx::admin {

inline constexpr uint32_t kItemNotServed = 8580;         // an id the call does not serve
inline constexpr uint32_t kPluginNotRegistered = 8581;   // no such plug-in, or an index outside 1 to the count
inline constexpr uint32_t kValueMissing = 8583;

// Plug-in values.
inline constexpr uint32_t kItemInstallSource = 101;
inline constexpr uint32_t kItemUsesKestrane = 102;
// Start-up items.
inline constexpr uint32_t kItemCheckVersion = 103;
inline constexpr uint32_t kItemWelcomeWizard = 104;
inline constexpr uint32_t kItemMigration = 108;
// Install state.
inline constexpr uint32_t kItemPluginsInstalled = 105;
inline constexpr uint32_t kItemRebootRequired = 106;
inline constexpr uint32_t kItemPluginFailed = 107;
inline constexpr uint32_t kItemProcessJreg = 109;

}  // namespace hlx::admin
