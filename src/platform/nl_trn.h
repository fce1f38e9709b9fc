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

#include "os/win_types.h"
#include "platform/return_codes.h"

class SvMessage;

inline constexpr uint32_t kNlTrnNullPointer = hlx::rc::kTranslationParameter;
inline constexpr uint32_t kNlTrnDefaultCharUsed = hlx::rc::kDefaultCharacterUsed;
inline constexpr uint32_t kNlTrnNoMemory = hlx::rc::kOutOfMemory;

// Stores the bytes, terminator included, that the NUL-terminated text needs in the code page.
HLX_EXPORT uint32_t NlTrnWideToMultiByteSize(uint32_t codePage, const char16_t* text, uint32_t* byteCount,
                                             SvMessage* error);
// The same for a counted text (exactly `length` units). Both store 0 when they fail.
HLX_EXPORT uint32_t NlTrnWideToMultiByteSizeN(uint32_t codePage, const char16_t* text, uint32_t length,
                                              uint32_t* byteCount, SvMessage* error);

// Converts the NUL-terminated text, terminator included, into the target of targetSize bytes.
HLX_EXPORT uint32_t NlTrnWideToMultiByte(uint32_t codePage, const char16_t* text, uint32_t targetSize, char* target,
                                         SvMessage* error);
// The same for a counted text; nothing is added beyond what the count covers.
HLX_EXPORT uint32_t NlTrnWideToMultiByteN(uint32_t codePage, const char16_t* text, uint32_t length,
                                          uint32_t targetSize, char* target, SvMessage* error);

// Converts `length` bytes (the terminator included when the caller wants one converted) into the
// target of targetSize units, rejecting invalid input (the Windows error 1113 instead of a
// replacement), and stores the bytes written (units x 2; 0 on failure).
HLX_EXPORT uint32_t NlTrnMultiByteToWide(uint32_t codePage, const char* text, uint32_t length, char16_t* target,
                                         uint32_t targetSize, uint32_t* bytesWritten, SvMessage* error);

// Converts the NUL-terminated text of the buffer to wide text, terminator included, in the same
// buffer. The buffer must hold (length + 1) 16-bit units, that is 2 x (length + 1) bytes, where
// length is the byte length of the text: the wide text never has more units than the text has bytes.
HLX_EXPORT uint32_t NlTrnMultiByteToWideInPlace(uint32_t codePage, char* buffer, SvMessage* error);

// ANSI to OEM and back (CharToOemA and its relatives); source and target may be the same buffer,
// which must be as long as the source. 0 once both pointers are given.
HLX_EXPORT uint32_t NlTrnCharToOem(const char* source, char* target, SvMessage* error);
HLX_EXPORT uint32_t NlTrnCharToOemBuff(const char* source, uint32_t length, char* target, SvMessage* error);
HLX_EXPORT uint32_t NlTrnOemToChar(const char* source, char* target, SvMessage* error);
HLX_EXPORT uint32_t NlTrnOemToCharBuff(const char* source, uint32_t length, char* target, SvMessage* error);

// The family's messages (component "NLS", library "hlxcomsg.dll", class 2, not printed), handed to
// the message seam with the error object.
// 4021: "NLS", the line of the failed check, "hlxnltrn", this file's time stamp, the return code.
void NlTrnLogParameterError(uint32_t sourceLine, uint32_t returnCode, SvMessage* error);
// 4016: the Windows function's name and its error.
void NlTrnLogSystemError(const char* functionName, uint32_t windowsError, SvMessage* error);
// 8 for 8, 4027 for any other code; no inserts.
void NlTrnLogError(uint32_t code, SvMessage* error);
