// The security toolkit's information calls (hlxCO_IsSSLInstalled ... hlxCO_SetupSSLCiphers, declared
// in hlx/hlxco.h): whether the toolkit is installed, where it lies, its version, which key-database
// and stash files the client uses and where the Java trust stores lie.
//
// Every call but hlxCO_SetupSSLCiphers first tests that the secure-sockets component (200) is
// installed; without it the answer is 8403 and the toolkit's key is never opened. The toolkit's
// values (config/toolkit_install.h) are read from its all-users key, opened for reading and closed in
// the same call, into buffers of fixed sizes: a missing key or value, or one that does not fit, gives
// 8403. File paths are joined with '/'. A stored key-database name that does not fit the 260-character
// outputs also gives 8403, with every output empty: a cut name would name another file.
#pragma once

#include <cstdint>

namespace hlx::transport {

// The logical names of the toolkit's two libraries (mapped to files only when they are loaded).
inline constexpr const char* kSecureSocketLibrary = "tsq7ssl.dll";
inline constexpr const char* kKeyManagementLibrary = "tsq7km.dll";
// The toolkit's key-management program, only named.
inline constexpr const char* kKeyManagementProgram = "/tsq7ikm.exe";

// Output sizes in characters (terminator included).
inline constexpr uint32_t kInstallPathChars = 260;
inline constexpr uint32_t kLibraryDirectoryChars = 261;
inline constexpr uint32_t kBinPathChars = 260;
inline constexpr uint32_t kKeyMgmtProgramChars = 272;
inline constexpr uint32_t kVersionChars = 65;
inline constexpr uint32_t kVersionWideBytes = 130;
inline constexpr uint32_t kKeyDatabaseChars = 260;

// The Java stores beside the key database, their type.
inline constexpr const char16_t* kJavaTrustStoreName = u"/hlxssljavaca.jck";
inline constexpr const char16_t* kJavaKeyStoreName = u"/hlxssljava.jck";
inline constexpr const char16_t* kJavaStoreType = u"jceks";

}  // namespace hlx::transport
