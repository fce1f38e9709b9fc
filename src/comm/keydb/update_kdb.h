// hlxCO_UpdateSSLKdbFile: the keys of one key-database file merged into the client's key database
// (not exported; hlxCO_UpdateSSLKdb, in hlx/hlxco.h, runs it for each file of a directory).
#pragma once

#include <cstdint>

#include "os/ui_types.h"

// 0 also when the secure-sockets component is not installed; the Windows error of the backup copy;
// the password's code; a key-management code + 20000.
uint32_t hlxCO_UpdateSSLKdbFile(hlx::os::ui::Hwnd window, const char16_t* file, uint8_t prompting);
