/* hlxnl.h: the national-language calls of libhlxcore (hlxNL_ and the NlTrn text translation):
 * code pages and the host CCSID, the installed languages and their message-resource directories,
 * dialog sizing for translated texts, and text moved between the ANSI, OEM and wide forms.
 *
 * Plain C (C99 and later, or C++). Texts are narrow unless the name ends in W; wide text is UTF-16
 * (hlx_wchar). The language calls take sizes in characters including the terminator and fill a
 * caller's buffer as far as it goes, terminated. Window, menu, device-context and module handles are
 * 32-bit numbers of the library's user-interface layer. */
#ifndef HLX_HLXNL_H
#define HLX_HLXNL_H

#include "hlxdefs.h"

/* Return codes (the language searches also return the system's error: 2, 3, 18 at the end). */
#define HLXNL_OK 0u
#define HLXNL_INVALID_HANDLE 6u        /* a search or converter handle that names none; an unknown language */
#define HLXNL_OUT_OF_MEMORY 8u
#define HLXNL_NO_MORE_LANGUAGES 18u    /* the language search has ended */
#define HLXNL_BUFFER_TOO_SMALL 111u    /* the size needed has been written */
#define HLXNL_NULL_POINTER 4014u
#define HLXNL_NO_CONVERTER 6101u       /* no converter for the CCSID pair, or the conversion failed */
#define HLXNL_SUBSTITUTED 6107u        /* converted; characters without an equivalent were substituted */
#define HLXNL_BAD_SHIFT_FLAG 6109u     /* a shift flag other than 0 or 1 */
#define HLXNL_BAD_PAD_LENGTH 6110u     /* a pad length over 2 */
#define HLXNL_MENU_NOT_LOADED 6001u    /* hlxNL_LoadDialogStrings: the dialog was translated all the same */
#define HLXNL_NO_TEXT_MODULE 6002u     /* hlxNL_LoadDialogStrings: nothing done */
#define HLXNL_NO_LANGUAGE 6205u        /* no language is installed */
#define HLXNL_NO_HOST_CCSID 6206u      /* no host CCSID for the ANSI code page (500 is written) */
/* Of the NlTrn routines. */
#define HLXNL_TRN_NULL_POINTER 4016u   /* nothing converted */
#define HLXNL_TRN_DEFAULT_CHAR 4027u   /* the default character was used; the target is filled */

#ifdef __cplusplus
class SvMessage;
extern "C" {
#else
/* An error object of the service layer; C callers pass NULL for none. */
typedef struct SvMessage SvMessage;
#endif

/* ---- Code pages ---- */
/* The current code page (the OEM code page unless the NLS settings name one). Always 0; nothing is
 * written through a null pointer. */
HLX_API uint32_t hlxNL_CodePageGet(uint32_t* codePage);
/* The ANSI code page. Always 0. */
HLX_API uint32_t hlxNL_ANSICodePageGet(uint32_t* codePage);
/* The host CCSID of the system (null or empty: the active environment's default system): the NLS
 * setting, else the system's stored one, else the CCSID of the ANSI code page (0); 500 and
 * HLXNL_NO_HOST_CCSID when there is none for it; HLXNL_NULL_POINTER for a null out pointer. */
HLX_API uint32_t hlxNL_HostCCSIDGet(const char* systemName, uint32_t* ccsid);

/* ---- Languages ----
 * Languages are directories "MRI" + a four-character feature code ("MRI2924") below a base
 * directory (null or empty: the product's message-resource path). */
/* The current language ("MRI2924" as the file system spells it; nothing when size is 0): 0, or the
 * search's system error (3 no such base directory, 2 no language directory, 18 only files matched)
 * and an empty text. The language is fixed for the process at its first determination. */
HLX_API uint32_t hlxNL_LangGet(const char* baseDirectory, char* buffer, uint16_t size);
HLX_API uint32_t hlxNL_LangGetW(const hlx_wchar* baseDirectory, hlx_wchar* buffer, uint16_t size);
/* The current language's directory: base directory, language and '/'. Returns what hlxNL_LangGet
 * returns; on failure the buffer holds the base directory alone. */
HLX_API uint32_t hlxNL_LangPathGet(const char* baseDirectory, char* buffer, uint16_t size);
HLX_API uint32_t hlxNL_LangPathGetW(const hlx_wchar* baseDirectory, hlx_wchar* buffer, uint16_t size);
/* Saves the language (null: empty; not checked) as the National Language Version of the next
 * process. Always 0. */
HLX_API uint32_t hlxNL_LangSave(const char* language);
/* The display name of a language such as "MRI2924" ("MRI" in any case, then the feature code): 0;
 * a text that does not begin with "mri" gives an empty text and 6, an unknown feature code the code
 * itself and 6. */
HLX_API uint32_t hlxNL_LangName(const char* language, char* buffer, uint16_t size);
/* The installed language that best suits a Windows locale id (else the first installed one), into a
 * buffer of at least 8 bytes: 0, HLXNL_NULL_POINTER, or HLXNL_NO_LANGUAGE (the buffer untouched). */
HLX_API uint32_t hlxNL_LcidToNlv(uint32_t lcid, char* buffer);
/* A search of the installed languages: the first name and a new handle, then the next ones until
 * the system's error 18; a failure ends the search and sets the handle 0. FindNext gives
 * HLXNL_NULL_POINTER for a null handle pointer and HLXNL_INVALID_HANDLE for a handle that names no
 * search. */
HLX_API uint32_t hlxNL_LangFindFirst(const char* baseDirectory, char* buffer, uint16_t size, uint32_t* handle);
HLX_API uint32_t hlxNL_LangFindNext(char* buffer, uint16_t size, uint32_t* handle);

/* ---- The framed national-language calls ----
 * Each resets the caller's error handle (0 for none) and stores a failure's message of the same
 * number in it (the converter's own messages for a failed conversion; none for
 * HLXNL_NO_MORE_LANGUAGES). The plain and A forms take and give narrow text unconverted; the W forms
 * take and give wide text, converted with the ANSI code page fixed when the library loaded.
 *
 * Buffer protocol: sizes and needed are 16-bit; the narrow forms count characters, the W forms bytes.
 * needed (may be null) receives the size of the text with its terminator. A buffer that cannot hold
 * both gives HLXNL_BUFFER_TOO_SMALL and is filled with what fits, always terminated when size is not
 * 0. Results are limited to 254 characters. */
HLX_API uint32_t hlxNL_GetLang(const char* baseDirectory, char* buffer, uint16_t size, uint16_t* needed,
                               uint32_t errorHandle);
HLX_API uint32_t hlxNL_GetLangA(const char* baseDirectory, char* buffer, uint16_t size, uint16_t* needed,
                                uint32_t errorHandle);
HLX_API uint32_t hlxNL_GetLangW(const hlx_wchar* baseDirectory, hlx_wchar* buffer, uint16_t size,
                                uint16_t* needed, uint32_t errorHandle);
/* Saves the language as the National Language Version of later processes: 0, or HLXNL_NULL_POINTER. */
HLX_API uint32_t hlxNL_SaveLang(const char* language, uint32_t errorHandle);
HLX_API uint32_t hlxNL_SaveLangA(const char* language, uint32_t errorHandle);
HLX_API uint32_t hlxNL_SaveLangW(const hlx_wchar* language, uint32_t errorHandle);
/* The display name of a language ("MRI2924"): HLXNL_INVALID_HANDLE for an unknown one, whose feature
 * code is then the text. */
HLX_API uint32_t hlxNL_GetLangName(const char* language, char* buffer, uint16_t size, uint16_t* needed,
                                   uint32_t errorHandle);
HLX_API uint32_t hlxNL_GetLangNameA(const char* language, char* buffer, uint16_t size, uint16_t* needed,
                                    uint32_t errorHandle);
HLX_API uint32_t hlxNL_GetLangNameW(const hlx_wchar* language, hlx_wchar* buffer, uint16_t size,
                                    uint16_t* needed, uint32_t errorHandle);
/* The current language's directory; on failure the text is the base directory alone. */
HLX_API uint32_t hlxNL_GetLangPath(const char* baseDirectory, char* buffer, uint16_t size, uint16_t* needed,
                                   uint32_t errorHandle);
HLX_API uint32_t hlxNL_GetLangPathA(const char* baseDirectory, char* buffer, uint16_t size, uint16_t* needed,
                                    uint32_t errorHandle);
HLX_API uint32_t hlxNL_GetLangPathW(const hlx_wchar* baseDirectory, hlx_wchar* buffer, uint16_t size,
                                    uint16_t* needed, uint32_t errorHandle);
/* A search of the installed languages. FindFirst writes the search handle even with
 * HLXNL_BUFFER_TOO_SMALL (that first name is not offered again). FindNext fills the buffer only on 0;
 * at the end it gives HLXNL_NO_MORE_LANGUAGES (no message) and sets the handle 0, which ends the
 * search; a handle that names no search gives HLXNL_INVALID_HANDLE. */
HLX_API uint32_t hlxNL_FindFirstLang(const char* baseDirectory, char* buffer, uint16_t size, uint16_t* needed,
                                     uint32_t* searchHandle, uint32_t errorHandle);
HLX_API uint32_t hlxNL_FindFirstLangA(const char* baseDirectory, char* buffer, uint16_t size, uint16_t* needed,
                                      uint32_t* searchHandle, uint32_t errorHandle);
HLX_API uint32_t hlxNL_FindFirstLangW(const hlx_wchar* baseDirectory, hlx_wchar* buffer, uint16_t size,
                                      uint16_t* needed, uint32_t* searchHandle, uint32_t errorHandle);
HLX_API uint32_t hlxNL_FindNextLang(char* buffer, uint16_t size, uint16_t* needed, uint32_t* searchHandle,
                                    uint32_t errorHandle);
HLX_API uint32_t hlxNL_FindNextLangA(char* buffer, uint16_t size, uint16_t* needed, uint32_t* searchHandle,
                                     uint32_t errorHandle);
HLX_API uint32_t hlxNL_FindNextLangW(hlx_wchar* buffer, uint16_t size, uint16_t* needed, uint32_t* searchHandle,
                                     uint32_t errorHandle);
/* The host CCSID of a system (null or empty: the product's managing system), as hlxNL_HostCCSIDGet:
 * 0, HLXNL_NO_HOST_CCSID with 500 written, HLXNL_NULL_POINTER. No error handle. The W form converts the
 * name with the thread's ANSI code page. */
HLX_API uint32_t hlxNL_GetHostCCSID(const char* systemName, uint32_t* ccsid);
HLX_API uint32_t hlxNL_GetHostCCSIDW(const hlx_wchar* systemName, uint32_t* ccsid);
/* The current and the ANSI code page, and a code page's CCSID and back: 0, or HLXNL_NULL_POINTER. */
HLX_API uint32_t hlxNL_GetCodePage(uint32_t* codePage, uint32_t errorHandle);
HLX_API uint32_t hlxNL_GetANSICodePage(uint32_t* codePage, uint32_t errorHandle);
HLX_API uint32_t hlxNL_CodePageToCCSID(uint32_t codePage, uint32_t* ccsid, uint32_t errorHandle);
HLX_API uint32_t hlxNL_CCSIDToCodePage(uint32_t ccsid, uint32_t* codePage, uint32_t errorHandle);

/* ---- Converters ----
 * A converter handle is a 32-bit number naming one converter of the process-wide cache; it stays
 * valid until the library unloads, and every caller asking for the same conversion (CCSIDs, shift
 * flag, pad) gets the same handle. hlxNL_DeleteConverter frees nothing. A converter is handed out for
 * any pair; when it cannot convert the pair, its conversions give HLXNL_NO_CONVERTER. In the plain
 * forms a CCSID of 1200 stands for 1202 (UCS-2 low byte first). Lengths count bytes; the three out
 * counts (error count, index of the first character in error, target length: the bytes written, or
 * needed with HLXNL_BUFFER_TOO_SMALL) may each be null and are written only when a conversion ran. */
/* Checks in this order: HLXNL_BAD_SHIFT_FLAG (shift flag 2 or more), HLXNL_BAD_PAD_LENGTH (pad length 3
 * or more), HLXNL_NULL_POINTER (pad length not 0 with null pad bytes; null handle pointer). */
HLX_API uint32_t hlxNL_CreateConverterEx(uint32_t sourceCcsid, uint32_t targetCcsid, uint32_t* converter,
                                         uint32_t errorHandle, uint32_t shiftFlag, uint32_t padLength,
                                         const uint8_t* padBytes);
HLX_API uint32_t hlxNL_CreateConverter(uint32_t sourceCcsid, uint32_t targetCcsid, uint32_t* converter,
                                       uint32_t errorHandle, uint32_t shiftFlag, uint32_t padLength,
                                       const uint8_t* padBytes);
/* HLXNL_INVALID_HANDLE for a handle that names no converter; HLXNL_NULL_POINTER for a null source or
 * target; else the conversion's code. */
HLX_API uint32_t hlxNL_Convert(uint32_t converter, uint32_t sourceLength, uint32_t targetLength,
                               const uint8_t* source, uint8_t* target, uint32_t* errorCount,
                               uint32_t* firstErrorIndex, uint32_t* producedLength, uint32_t errorHandle);
/* One conversion with the shared converter of the pair (shift codes on, no pad). */
HLX_API uint32_t hlxNL_ConvertCodePagesEx(uint32_t sourceCcsid, uint32_t targetCcsid, uint32_t sourceLength,
                                          uint32_t targetLength, const uint8_t* source, uint8_t* target,
                                          uint32_t* errorCount, uint32_t* firstErrorIndex,
                                          uint32_t* producedLength, uint32_t errorHandle);
HLX_API uint32_t hlxNL_ConvertCodePages(uint32_t sourceCcsid, uint32_t targetCcsid, uint32_t sourceLength,
                                        uint32_t targetLength, const uint8_t* source, uint8_t* target,
                                        uint32_t* errorCount, uint32_t* firstErrorIndex, uint32_t* producedLength,
                                        uint32_t errorHandle);
HLX_API uint32_t hlxNL_DeleteConverter(uint32_t converter, uint32_t errorHandle);

/* ---- Dialog sizing ----
 * A growth factor is 1.0 for no change; a dialog grows by the largest factors of its controls. */
/* Loads the caption, the control texts and the menu of a dialog from the text module and grows it. */
HLX_API uint32_t hlxNL_LoadDialogStrings(uint32_t textModule, uint32_t dialog, uint32_t captionStringId,
                                         uint16_t menuId, uint32_t menuModule, int32_t growAll);
HLX_API uint32_t hlxNL_SizeDialog(uint32_t dialog, int32_t growAll);
HLX_API uint32_t hlxNL_CalcDialogGrowthXY(uint32_t dialog, float* factorX, float* factorY);
HLX_API uint32_t hlxNL_CalcControlGrowthXY(uint32_t control, uint32_t deviceContext, float* factorX,
                                           float* factorY);
HLX_API uint32_t hlxNL_GrowDialogXY(uint32_t dialog, float factorX, float factorY, int32_t growAll);
HLX_API uint32_t hlxNL_GrowControlXY(uint32_t control, uint32_t dialog, float factorX, float factorY,
                                     int32_t growAll);
/* Translates every item of the menu and attaches it to the window. */
HLX_API uint32_t hlxNL_LoadMenuStrings(uint32_t window, uint32_t menu, uint32_t textModule);
/* Loads, translates and attaches the menu: the menu, or 0 when it does not load. */
HLX_API uint32_t hlxNL_LoadMenu(uint32_t window, uint32_t menuModule, uint16_t menuId, uint32_t textModule);

/* ---- Text translation ----
 * Each routine takes, last, an optional error object that receives a failure's message. Lengths and
 * sizes count units of their text (bytes or 16-bit units); a target size of 0 fails with 122. */
/* The bytes, terminator included, that the NUL-terminated text (or, N form, exactly `length` units)
 * needs in the code page; 0 is stored on failure. */
HLX_API uint32_t NlTrnWideToMultiByteSize(uint32_t codePage, const hlx_wchar* text, uint32_t* byteCount,
                                          SvMessage* error);
HLX_API uint32_t NlTrnWideToMultiByteSizeN(uint32_t codePage, const hlx_wchar* text, uint32_t length,
                                           uint32_t* byteCount, SvMessage* error);
/* Converts the NUL-terminated text, terminator included, into targetSize bytes. */
HLX_API uint32_t NlTrnWideToMultiByte(uint32_t codePage, const hlx_wchar* text, uint32_t targetSize, char* target,
                                      SvMessage* error);
/* The same for a counted text; nothing is added beyond what the count covers. */
HLX_API uint32_t NlTrnWideToMultiByteN(uint32_t codePage, const hlx_wchar* text, uint32_t length,
                                       uint32_t targetSize, char* target, SvMessage* error);
/* Converts `length` bytes (the terminator included when it is to be converted) into targetSize units,
 * rejecting invalid input (1113); *bytesWritten is twice the units written (0 on failure). */
HLX_API uint32_t NlTrnMultiByteToWide(uint32_t codePage, const char* text, uint32_t length, hlx_wchar* target,
                                      uint32_t targetSize, uint32_t* bytesWritten, SvMessage* error);
/* Converts the NUL-terminated text in place, terminator included; the buffer must hold
 * 2 x (length + 1) bytes for a text of `length` bytes. */
HLX_API uint32_t NlTrnMultiByteToWideInPlace(uint32_t codePage, char* buffer, SvMessage* error);
/* ANSI to OEM and back; source and target may be the same buffer, as long as the source. 0 once
 * both pointers are given. */
HLX_API uint32_t NlTrnCharToOem(const char* source, char* target, SvMessage* error);
HLX_API uint32_t NlTrnCharToOemBuff(const char* source, uint32_t length, char* target, SvMessage* error);
HLX_API uint32_t NlTrnOemToChar(const char* source, char* target, SvMessage* error);
HLX_API uint32_t NlTrnOemToCharBuff(const char* source, uint32_t length, char* target, SvMessage* error);

#ifdef __cplusplus
}
#endif

#endif /* HLX_HLXNL_H */
