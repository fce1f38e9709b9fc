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

#include "hlx/hlxad.h"
#include "os/win_types.h"

namespace hlx::admin {

// The 32-bit run-time library's atoi: leading white space and a sign, then decimal digits up to the
// first other character; no digits give 0; a value beyond 32 bits saturates.
int32_t decimalTextToInt(const char* text);

}  // namespace hlx::admin
