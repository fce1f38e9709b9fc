// The code pages of the PC side and the CCSID of the host: the current code page (the OEM code page
// unless the NLS settings name one), the ANSI code page, the host CCSID of a configured system, the
// step that fixes both code pages for the process when the library loads, and the single- and
// double-byte parts of a catalogued CCSID.
//
// Each answer is computed on every call: from the cached NLS settings ("OEM Codepage", "Ansi
// Codepage", "EBCDIC Codepage", decimal texts; an empty text or one that reads as 0 gives way),
// then from the code-page stand-in (GetOEMCP, GetACP: the settings HLX_OEM_CODEPAGE and
// HLX_ANSI_CODEPAGE) or the system's stored "Host CCSID", then from a table by ANSI code page.
#pragma once

#include <cstdint>

#include "hlx/hlxnl.h"
#include "os/win_types.h"

// The host CCSID of an ANSI code page (0), or 500 (6206).
uint32_t nlHostCcsidOfAnsiCodePage(uint32_t ansiCodePage, uint32_t* ccsid);

// The load-time step (called once by the library's attach), through the exported hlxNL_GetANSICodePage
// and hlxNL_GetCodePage without an error handle: stores the ANSI code page through the out parameter
// and returns the current code page. The first call loads the NLS settings.
uint32_t nlInitCodePages(uint32_t* ansiCodePage);

namespace hlx::nls {

// hlxNL_CodePageGet and hlxNL_ANSICodePageGet with the trace line of the exported calls (the number
// goes through a pointer that is not null); 0. The code-page provider of the lower layers answers with
// them: without the exports' reset of the caller's error handle, which would empty the process-wide
// list of messages of the call that is converting.
uint32_t tracedCodePage(uint32_t* codePage);
uint32_t tracedAnsiCodePage(uint32_t* codePage);

}  // namespace hlx::nls

// The double-byte part of the CCSID's catalogue record, 0 when it has none.
HLX_EXPORT uint32_t nlDbcsPartCcsid(uint32_t ccsid);
// The single-byte part of the CCSID's catalogue record, or the CCSID itself when it has none.
HLX_EXPORT uint32_t nlSbcsPartCcsid(uint32_t ccsid);
