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
#define HLXNL_INVALID_HANDLE 6u        /* a search handle that names no search; an unknown language */
#define HLXNL_OUT_OF_MEMORY 8u
#define HLXNL_NULL_POINTER 4014u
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
