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

/* Loopback IPC. The bytes sent are the bytes the peer receives, without framing. Any local process
 * may connect to a listener. Handles name connections (Connect, Wait) or listeners (Start) and stay
 * valid until Disconnect or Stop; a handle naming nothing gives HLXCO_NO_SUCH_OBJECT, a null
 * out-pointer HLXCO_NULL_POINTER, an object that cannot be made HLXCO_OUT_OF_MEMORY. */

/* Connects to the port (its low 16 bits) of "localhost" within connectTimeout seconds (0: no limit);
 * the handle is written only on success. */
HLX_API uint32_t hlxCO_IPCConnect(uint32_t port, uint32_t* handle, uint32_t connectTimeout);
/* Sends length bytes. */
HLX_API uint32_t hlxCO_IPCSend(uint32_t handle, const uint8_t* data, uint32_t length);
/* Receives at least *length (on entry) and at most atMost bytes; *length becomes the number received.
 * HLXCO_PEER_CLOSED when the peer closed first, HLXCO_IO_TIMED_OUT after 65 seconds without data. */
HLX_API uint32_t hlxCO_IPCReceive(uint32_t handle, uint8_t* data, uint32_t* length, uint32_t atMost);
/* Closes the connection (discType's low byte: 0 orderly, else abortive) and frees its handle. */
HLX_API uint32_t hlxCO_IPCDisconnect(uint32_t handle, uint32_t discType);
/* Listens on the loopback addresses at *port (0: one the system chooses); *port becomes the port bound. */
HLX_API uint32_t hlxCO_IPCStart(uint32_t* port, uint32_t* listener);
/* Waits up to timeout seconds (0: no limit) for one client: its connection handle, or HLXCO_TIMED_OUT. */
HLX_API uint32_t hlxCO_IPCWait(uint32_t listener, uint32_t* handle, uint32_t timeout);
/* Closes the listener and frees its handle; connections accepted from it stay open. */
HLX_API uint32_t hlxCO_IPCStop(uint32_t listener, uint32_t discType);

#ifdef __cplusplus
}
#endif

#endif /* HLX_HLXCO_H */
