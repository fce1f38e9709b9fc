/* hlxco.h: the communications calls of libhlxcore (hlxCO_): host connections and their seeds, the
 * message texts of return codes, and byte streams between processes of one machine over loopback TCP
 * (the IPC calls).
 *
 * Plain C (C99 and later, or C++). Every call returns 0 or a code named below. */
#ifndef HLX_HLXCO_H
#define HLX_HLXCO_H

#include "hlxdefs.h"

/* Return codes. */
#define HLXCO_OK 0u
#define HLXCO_OUT_OF_MEMORY 8u
#define HLXCO_BUFFER_TOO_SMALL 111u
#define HLXCO_NO_SUCH_OBJECT 4010u
#define HLXCO_NULL_POINTER 4014u
#define HLXCO_PEER_CLOSED 8405u
#define HLXCO_TIMED_OUT 8411u
#define HLXCO_IO_TIMED_OUT 8413u
#define HLXCO_CONNECTION_REFUSED 10061u

#ifdef __cplusplus
extern "C" {
#endif

/* Writes an 8-byte client seed for a host connection, from the kernel's random source, in the form
 * hosts expect (bit 0x20 of byte 0 and the high bit of bytes 1, 3, 5 and 7 clear). 0; HLXCO_NULL_POINTER
 * for a null seed; or the random source's code with the seed zeroed. */
HLX_API uint32_t hlxCO_GenerateSeed(uint8_t seed[8]);

#define HLXCO_BUFFER_TOO_SMALL 111u
#define HLXCO_NO_SUCH_OBJECT 4010u

#ifdef __cplusplus
}
#endif

#endif /* HLX_HLXCO_H */
