// Restriction checks that tell the user why: on the console, in the product message box, or as text
// for the caller to show. The verdict is that of every restriction check (1 allowed, 0 restricted);
// a denial is always written to the history log first (admin/restrictions.h).
//
// The box is the product message box (HLX_MessageBoxA) with the caption of message 1730 and one OK
// button; the console is the process's standard output, the text and an end of line.
#pragma once

#include <cstdint>

#include "os/win_types.h"

namespace hlx::admin {

// The modes of checkRestriction.
inline constexpr uint32_t kRestrictionQuiet = 0;
inline constexpr uint32_t kRestrictionConsole = 1;
inline constexpr uint32_t kRestrictionBox = 2;
inline constexpr uint32_t kRestrictionText = 3;

inline constexpr uint32_t kRestrictionCaptionMessage = 1730;
inline constexpr uint32_t kRestrictionReportMessage = 1701;
// checkRestrictionText's buffer: at most 510 bytes of text and the terminator.
inline constexpr uint32_t kRestrictionTextBytes = 511;
// checkRestrictionTextW's buffer, in bytes.
inline constexpr uint32_t kRestrictionTextWBytes = 1024;

// The check, then by mode: 0 nothing more, 1 the console, 2 the box (owner as given), 3 the text
// copied into `text` (when not null) within 511 bytes; any other mode nothing more. The function's
// name, when given, names the function in the text in place of the id's display name.
uint32_t checkRestriction(uint32_t owner, uint32_t restrictionId, uint32_t mode, const char* functionName,
                          char* text);

}  // namespace hlx::admin

HLX_EXPORT uint32_t checkRestrictionBox(uint32_t owner, uint32_t restrictionId);
HLX_EXPORT uint32_t checkRestrictionConsole(uint32_t restrictionId);
HLX_EXPORT uint32_t checkRestrictionConsoleNamed(uint32_t restrictionId, const char* functionName);
// The buffer must hold 511 bytes.
HLX_EXPORT uint32_t checkRestrictionText(uint32_t restrictionId, char* buffer);
// The buffer must hold 1024 bytes: on a denial the text is written narrow and then widened in place
// with the process's ANSI code page. A conversion that fails (logged as 111, or 8 when memory ran out,
// under "Administration") leaves the narrow text; the verdict stands either way.
HLX_EXPORT uint32_t checkRestrictionTextW(uint32_t restrictionId, char16_t* buffer);

// Message 1701 with the number (signed decimal) for its first "%1" and the text for its first "%2",
// written to the history log; then mode 1 the box, mode 2 the console, other modes nothing more (the
// opposite numbering of checkRestriction's modes).
HLX_EXPORT void reportRestrictionMessage(uint32_t owner, const char* text, int32_t number, uint32_t mode);
