// Where the security toolkit lies and which key database the client uses, as the SSL socket asks
// before it loads the toolkit: the toolkit's values are read from the all-users key
// "Software\VYR\TSQ7\CurrentVersion", opened for reading and closed again in the same call.
#pragma once

#include <cstdint>

#include "platform/pi_string.h"

namespace hlx::transport {

// The toolkit's key (under the local machine's root).
inline constexpr const char* kToolkitKey = "Software\\VYR\\TSQ7\\CurrentVersion";
// The logical names of the toolkit's two libraries.
inline constexpr const char* kSecureSocketLibrary = "tsq7ssl.dll";
inline constexpr const char* kKeyManagementLibrary = "tsq7km.dll";

// The toolkit's library directory (value "LibPath", at most 260 characters); 8403 when the toolkit's
// key or the value is missing or too long.
uint32_t sslLibraryDirectory(PiString& directory);

// The key-database and stash files the client uses; 8403 (both empty) when the toolkit is not there.
uint32_t sslKeyDatabaseFiles(PiString& keyDatabase, PiString& stashFile);

}  // namespace hlx::transport
