// Start-up items: three things that Windows or the client runs at start-up, switched off by moving
// their registry value (below HKEY_LOCAL_MACHINE) to a parked place and on by moving it back.
//
//   103  "Software\Microsoft\Windows\CurrentVersion\Run", "Velmora Check Version"
//        parked: "Software\VYR\Velmora\CurrentVersion\Install", "Velmora Check Version"
//   104  "...\Selectively_Installable_Components\Velmora Quenda Base Support\WelcomeWizard", "Display"
//        parked: the same key, "BackupDisplay"
//   108  "Software\Microsoft\Windows\CurrentVersion\RunOnce", "VQN Migration"
//        parked: "Software\VYR\Velmora\CurrentVersion\Install", "VQN Migration"
//
// The value keeps its type and data (at most 2049 bytes); the target key is never created.
#pragma once

#include <cstdint>

#include "os/win_types.h"

inline constexpr uint32_t kStartupItemNotMoved = 4001;

extern "C" {

// park 0 moves the value from the parked place to the active place, any other flag the reverse.
// 0 moved; 8580 an id without a start-up item; 4001 not moved (no source value, a key missing or
// refused, a value longer than 2049 bytes, a failed write); nothing is changed then.
HLX_EXPORT uint32_t hlxAD_MoveStartupItem(uint32_t itemId, uint32_t park);

}  // extern "C"
