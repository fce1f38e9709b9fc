// The Windows code-page conversions: MultiByteToWideChar, WideCharToMultiByte, the ANSI/OEM calls
// CharToOemA, CharToOemBuffA, OemToCharA, OemToCharBuffA, and GetACP/GetOEMCP.
//
// Each call keeps the Windows contract the library relies on: lengths in bytes or 16-bit units, -1
// for a NUL-terminated source (the terminator is then converted and counted), a target size of 0 to
// ask for the size needed, 0 as the result of a failure with the last error set: 87 for bad
// arguments or a code page the stand-in lacks, 122 for a target that is too small, 1004 for flags
// it does not support, 1113 for invalid input when the caller asked for it to be rejected.
//
// The ANSI and OEM code pages of the process stand in for the Windows system locale: the settings
// HLX_ANSI_CODEPAGE and HLX_OEM_CODEPAGE (environment, read once, at first use), defaults 1252 and
// 437. Supported: UTF-8 (65001) and GB18030 (54936, through glibc), which map every character and
// take neither a default character nor its flag (87 otherwise); the single-byte pages 437, 737, 775, 850, 852, 855, 857, 858, 860 to
// 866, 869, 874, 1250 to 1258, 20866, 21866, 28591 to 28599, 28603, 28605; the double-byte pages 932,
// 936, 949, 950 (tables from glibc iconv, with the Windows mappings where the two differ).
//
// There are no best-fit tables: a character that the target page lacks becomes the default
// character and is reported through usedDefaultChar, whatever the flags (Windows would first try a
// similar character, such as the base letter of one with a diacritic).
#pragma once

#include <cstdint>

#include "os/win_types.h"

namespace hlx::os {

// Code-page placeholders.
inline constexpr uint32_t kCpAcp = 0;
inline constexpr uint32_t kCpOemCp = 1;
inline constexpr uint32_t kCpMacCp = 2;
inline constexpr uint32_t kCpThreadAcp = 3;
inline constexpr uint32_t kCpUtf8 = 65001;

// MultiByteToWideChar flags. MB_PRECOMPOSED is accepted and changes nothing (the tables map
// to precomposed characters); MB_COMPOSITE and MB_USEGLYPHCHARS are refused with 1004.
inline constexpr uint32_t kMbPrecomposed = 0x1;
inline constexpr uint32_t kMbComposite = 0x2;
inline constexpr uint32_t kMbUseGlyphChars = 0x4;
inline constexpr uint32_t kMbErrInvalidChars = 0x8;

// WideCharToMultiByte flags. WC_NO_BEST_FIT_CHARS is accepted (there is no best fit);
// WC_ERR_INVALID_CHARS only with UTF-8; the composition flags are refused with 1004.
inline constexpr uint32_t kWcCompositeCheck = 0x200;
inline constexpr uint32_t kWcDefaultChar = 0x40;
inline constexpr uint32_t kWcDiscardNs = 0x10;
inline constexpr uint32_t kWcSepChars = 0x20;
inline constexpr uint32_t kWcErrInvalidChars = 0x80;
inline constexpr uint32_t kWcNoBestFitChars = 0x400;

// Returns the units written (or needed, when targetLength is 0), 0 on failure.
int32_t multiByteToWideChar(uint32_t codePage, uint32_t flags, const char* source, int32_t sourceLength,
                            char16_t* target, int32_t targetLength);

// Returns the bytes written (or needed, when targetLength is 0), 0 on failure. defaultChar (the
// first character of the text, one or two bytes) replaces what the page lacks, the page's own
// default character ('?') when null; *usedDefaultChar, when given, says whether it was used. With
// UTF-8 both must be null, else 87.
int32_t wideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* source, int32_t sourceLength,
                            char* target, int32_t targetLength, const char* defaultChar, BOOL* usedDefaultChar);

// ANSI to OEM and back. Source and target may be the same buffer. The target is taken to be as long
// as the source (its terminator included for the terminated forms), as on Windows: a result that
// would be longer (possible only when one of the pages is UTF-8) is cut at a character boundary.
// FALSE with 87 for a null pointer, else TRUE.
BOOL charToOemA(const char* source, char* target);
BOOL charToOemBuffA(const char* source, char* target, uint32_t length);
BOOL oemToCharA(const char* source, char* target);
BOOL oemToCharBuffA(const char* source, char* target, uint32_t length);

uint32_t getACP();
uint32_t getOEMCP();

// True for the code pages the stand-in converts (and for the placeholders 0, 1 and 3).
bool isValidCodePage(uint32_t codePage);

// Tests: replaces the ANSI and OEM code pages of the process (0 for either returns to the setting).
void setProcessCodePagesForTest(uint32_t ansiCodePage, uint32_t oemCodePage);

}  // namespace hlx::os
