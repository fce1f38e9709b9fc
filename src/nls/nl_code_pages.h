// The code pages of the PC side: the current code page (the OEM code page unless configured), the
// ANSI code page, and the step that fixes both for the process when the library loads.
//
// Until the NLS settings exist ("OEM Codepage", "Ansi Codepage"), both come from the code-page
// stand-in (GetOEMCP, GetACP: the settings HLX_OEM_CODEPAGE and HLX_ANSI_CODEPAGE, 437 and 1252 by
// default).
#pragma once

#include <cstdint>

// Writes the current code page; always 0.
uint32_t hlxNL_CodePageGet(uint32_t* codePage);
// Writes the ANSI code page; always 0.
uint32_t hlxNL_ANSICodePageGet(uint32_t* codePage);

// The load-time step (called once by the library's attach): stores the ANSI code page through the
// out parameter and returns the current code page. It reports no failure.
uint32_t nlInitCodePages(uint32_t* ansiCodePage);
