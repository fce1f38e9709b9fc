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

#include "os/win_types.h"

extern "C" {

HLX_EXPORT uint32_t hlxAD_GetInstallPath(char* buffer, uint32_t* size);
HLX_EXPORT uint32_t hlxAD_GetInstallPathW(char16_t* buffer, uint32_t* size);

// "MRIPath", '/', and the current language's directory name (such as "MRI2924"); 4006 when either
// is empty.
HLX_EXPORT uint32_t hlxAD_GetMriLanguagePath(char* buffer, uint32_t* size);
HLX_EXPORT uint32_t hlxAD_GetMriLanguagePathW(char16_t* buffer, uint32_t* sizeInBytes);

HLX_EXPORT uint32_t hlxAD_GetServiceFolder(char* buffer, uint32_t* size);
HLX_EXPORT uint32_t hlxAD_GetServiceFolderW(char16_t* buffer, uint32_t* size);
HLX_EXPORT uint32_t hlxAD_GetTraceFilePath(char* buffer, uint32_t* size);
HLX_EXPORT uint32_t hlxAD_GetTraceFilePathW(char16_t* buffer, uint32_t* size);

// The recorded install path with "/Shared" appended; an empty install path gives "/Shared".
HLX_EXPORT uint32_t hlxAD_GetSharedPathW(char16_t* buffer, uint32_t* sizeInBytes);

// The common or the current user's writable path with the sub-directory appended and created. The
// buffer must hold 260 characters of its form (a path that would not fit is never written beyond
// them). 0, or 4014 for a null buffer.
HLX_EXPORT uint32_t hlxAD_GetCommonWritablePath(char* buffer, const char* subDirectory);
HLX_EXPORT uint32_t hlxAD_GetCommonWritablePathW(char16_t* buffer, const char16_t* subDirectory);
HLX_EXPORT uint32_t hlxAD_GetUserWritablePath(char* buffer, const char* subDirectory);
HLX_EXPORT uint32_t hlxAD_GetUserWritablePathW(char16_t* buffer, const char16_t* subDirectory);

// Works out both writable paths once, so that later calls find them cached. Always 0.
HLX_EXPORT uint32_t hlxAD_PrepareWritablePaths();

// The "SourceInstallPath" of the local machine: an administrator's mandate (*mandated 1), else the
// configured value, else an administrator's suggestion (*mandated 0). A value that does not fit stops
// the search: 111 with the needed size. Found nowhere: "", size 0, *mandated 0 and 0. 4014 for any
// null argument. The size counts bytes with the terminator.
HLX_EXPORT uint32_t hlxAD_GetSelectiveSetupSrcDir(char* buffer, uint32_t* size, uint32_t* mandated);

}  // extern "C"

namespace hlx::admin {

// Reads the REG_SZ value of a key below HKEY_LOCAL_MACHINE into the caller's buffer of *size bytes.
// The text is the value up to its first NUL (a stored value without one is still terminated here);
// the needed size is its length plus one and is written to *size on success and on 111. The
// registry's code when the key or value cannot be read (234 for a value beyond 512 bytes); 8999 for
// another type.
uint32_t readMachineString(const char* keyPath, const char* valueName, char* buffer, uint32_t* size);

}  // namespace hlx::admin
