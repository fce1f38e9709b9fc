// The key-database password: found for a key-database file (the cached one, the default setting,
// else the prompt of a temporary system object "#SSLUPDATE#"), and hlxCO_PromptSSLKeyDatabase.
//
// Every password held here is wiped when it is no longer needed; none is traced.
#pragma once

#include <cstdint>

#include "comm/keydb/key_mgmt_library.h"
#include "os/ui_types.h"
#include "platform/pi_string.h"

// The password that opens the file, into `password` (the caller wipes it): 0; 20016 when none can be
// had; the code of the temporary system object's creation or of the prompt. `km` is loaded.
uint32_t findKeyDbPassword(const KeyMgmtLibrary& km, const char* file, hlx::os::ui::Hwnd window, bool prompting,
                           PiString& password);
