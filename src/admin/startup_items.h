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

#include "hlx/hlxad.h"
#include "os/win_types.h"

inline constexpr uint32_t kStartupItemNotMoved = HLXAD_NOT_MOVED;
