// The text-translation routines: move caller text between the ANSI, OEM and wide forms for the
// library's exported ANSI and wide entry points.
//
// Each takes, last, an optional error object (null for none) into which a failure's message is put,
// and returns 0 or a code: 4016 for a null pointer argument (nothing converted), 4027 when a
// wide-to-multi-byte conversion had to use the default character (the target is filled all the
// same), 8 when memory ran out, else the Windows error of the failed conversion. Lengths and sizes
// are counts of the unit of their text (bytes or 16-bit units). An empty counted text converts to
// nothing and succeeds; a target size of 0 fails with 122, since not even a terminator fits.
#pragma once

#include <cstdint>

#include "hlx/hlxnl.h"
#include "os/win_types.h"
#include "platform/return_codes.h"

class SvMessage;

inline constexpr uint32_t kNlTrnNullPointer = hlx::rc::kTranslationParameter;
inline constexpr uint32_t kNlTrnDefaultCharUsed = hlx::rc::kDefaultCharacterUsed;
inline constexpr uint32_t kNlTrnNoMemory = hlx::rc::kOutOfMemory;

// The family's messages (component "NLS", library "hlxcomsg.dll", class 2, not printed), handed to
// the message seam with the error object.
// 4021: "NLS", the line of the failed check, "hlxnltrn", this file's time stamp, the return code.
void NlTrnLogParameterError(uint32_t sourceLine, uint32_t returnCode, SvMessage* error);
// 4016: the Windows function's name and its error.
void NlTrnLogSystemError(const char* functionName, uint32_t windowsError, SvMessage* error);
// 8 for 8, 4027 for any other code; no inserts.
void NlTrnLogError(uint32_t code, SvMessage* error);
