/* hlxco.h: the communications calls of libhlxcore (hlxCO_): host connections and their seeds, and the
 * message texts of return codes.
 *
 * Plain C (C99 and later, or C++). Every call returns 0 or a code named below. */
#ifndef HLX_HLXCO_H
#define HLX_HLXCO_H

#include "hlxdefs.h"

/* Return codes. */
#define HLXCO_OK 0u
#define HLXCO_OUT_OF_MEMORY 8u
#define HLXCO_BUFFER_TOO_SMALL 111u
#define HLXCO_NULL_POINTER 4014u

#ifdef __cplusplus
extern "C" {
#endif

/* Writes an 8-byte client seed for a host connection, from the kernel's random source, in the form
 * hosts expect (bit 0x20 of byte 0 and the high bit of bytes 1, 3, 5 and 7 clear). 0; HLXCO_NULL_POINTER
 * for a null seed; or the random source's code with the seed zeroed. */
HLX_API uint32_t hlxCO_GenerateSeed(uint8_t seed[8]);

/* The message text of a return code, with the system name, the user ID and the code as its inserts
 * (a null name or user ID reads as ""). The buffer (null: only the length is asked for) holds *length
 * units, bytes for narrow text and characters for wide text, the terminator included; it is emptied
 * first. HLXCO_BUFFER_TOO_SMALL stores the units needed in *length; without a length nothing is
 * copied. Code 0 gives an empty text. The plain forms take and give text in the OEM code page, the A
 * forms in the ANSI code page (HLXCO_OUT_OF_MEMORY when a conversion copy cannot be made). */
HLX_API uint32_t hlxCO_RcToMsg2(const char* systemName, const char* userID, uint32_t code, char* buffer,
                                uint32_t* length);
HLX_API uint32_t hlxCO_RcToMsg2A(const char* systemName, const char* userID, uint32_t code, char* buffer,
                                 uint32_t* length);
HLX_API uint32_t hlxCO_RcToMsg2W(const hlx_wchar* systemName, const hlx_wchar* userID, uint32_t code,
                                 hlx_wchar* buffer, uint32_t* length);
/* The same with the system name and user ID of a system object; a handle that names no live system
 * object gives the text with both empty. */
HLX_API uint32_t hlxCO_RcToMsg(uint32_t systemHandle, uint32_t code, char* buffer, uint32_t* length);
HLX_API uint32_t hlxCO_RcToMsgA(uint32_t systemHandle, uint32_t code, char* buffer, uint32_t* length);
HLX_API uint32_t hlxCO_RcToMsgW(uint32_t systemHandle, uint32_t code, hlx_wchar* buffer, uint32_t* length);
/* Folds a security, connection or sockets code into one of the general codes 4000, 4004, 4012, 4015,
 * 4019 and 4022; codes below 8000 and from 20000 to 25999 are returned as they are. */
HLX_API uint32_t hlxCO_QuendaRCmap(uint32_t code);

#ifdef __cplusplus
}
#endif

#endif /* HLX_HLXCO_H */
