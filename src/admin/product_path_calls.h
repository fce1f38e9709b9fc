// The administration calls that hand out the client's directories: the install path, its shared
// directory, the message-resource directory of the current language, the service and trace folders,
// the writable paths and the source directory of a selective setup.
//
// The getters with a size word fill the caller's buffer when the text and its terminator fit, and
// always write the needed size back: 0; 4014 for a null buffer or size; 4006 for an empty value; 111
// when the buffer is too small (nothing written). Sizes count characters, except the wide
// message-resource path and the wide shared path, which count bytes, and the install paths, which
// count bytes of their form. File paths are joined with '/'.
#pragma once

#include <cstdint>

#include "hlx/hlxad.h"
#include "os/win_types.h"

namespace hlx::admin {

// Reads the REG_SZ value of a key below HKEY_LOCAL_MACHINE into the caller's buffer of *size bytes.
// The text is the value up to its first NUL (a stored value without one is still terminated here);
// the needed size is its length plus one and is written to *size on success and on 111. The
// registry's code when the key or value cannot be read (234 for a value beyond 512 bytes); 8999 for
// another type.
uint32_t readMachineString(const char* keyPath, const char* valueName, char* buffer, uint32_t* size);

}  // namespace hlx::admin
