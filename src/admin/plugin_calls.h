// The exported calls over the Dalvex plug-ins (plugin_key.h) and the install-state values of the
// all-users "Install" key (PiInstallKey).
//
// Item ids (plugin_codes.h): 101 "InstallSource" (text, read mandated, then configured, then
// suggested; missing reads as empty) and 102 "Uses Kestrane" (number) of a plug-in; 105 "Plugins
// Installed", 106 "Reboot Required", 109 "ProcessJreg" (numbers) and 107 "Plugin Failed" (text) of
// the install state. Numbers are read configured-only; one equal to its default (-99; -999 for
// "ProcessJreg") reads as missing, as does an empty "Plugin Failed".
//
// Codes: 0; 4014 a required pointer is null; 8580 an id the call does not serve; 8581 the plug-in is
// not registered (or an index outside 1 to the count); 8583 the value is missing; 111 the buffer is
// too small, with the needed size written back (a success leaves the size word as it was); the
// store's code of a write. Narrow sizes count characters with the terminator, wide sizes bytes.
#pragma once

#include <cstdint>

#include "hlx/hlxad.h"
#include "os/win_types.h"
