// What is installed and where it runs: the client's fix level and version, the processor architecture
// of the machine, and whether the process's user belongs to the local Administrators group.
//
// The fix level and the version, release and modification level are the product configuration's
// recorded values ("CurrentFixLevel", "Version", "Release", "ModificationLevel"). The fix level comes
// in three forms (admin_text.h): the plain form counts characters of OEM text, the A form characters
// of ANSI text, the W form bytes of wide text; the needed size is written back on success and on 111.
// A version value that is empty or not a number gives 0.
#pragma once

#include <cstdint>

#include "os/win_types.h"

extern "C" {

HLX_EXPORT uint32_t hlxAD_GetProductFixLevel(char* buffer, uint32_t* size);
HLX_EXPORT uint32_t hlxAD_GetProductFixLevelA(char* buffer, uint32_t* size);
HLX_EXPORT uint32_t hlxAD_GetProductFixLevelW(char16_t* buffer, uint32_t* size);

// 4014 when any pointer is null; else the three numbers and 0.
HLX_EXPORT uint32_t hlxAD_GetClientVersion(int32_t* version, int32_t* release, int32_t* modificationLevel);

// 1 x86 (or anything not listed, or when the machine's facts cannot be had), 2 x64, 3 Itanium.
HLX_EXPORT uint32_t hlxAD_ProcessorArchitecture();

// *isAdministrator is 1 when any group of the process token is the local Administrators group,
// whatever its attributes, else 0. 0, or the Windows code of a failed read of the groups (the flag is
// then 0); 87 for a null pointer.
HLX_EXPORT uint32_t hlxAD_IsUserAdministrator(uint32_t* isAdministrator);

}  // extern "C"

namespace hlx::admin {

// The 32-bit run-time library's atoi: leading white space and a sign, then decimal digits up to the
// first other character; no digits give 0; a value beyond 32 bits saturates.
int32_t decimalTextToInt(const char* text);

}  // namespace hlx::admin
