// The hlxSV_ calls of message-text handles, error handles and log control.
//
// A message-text handle names an SvMessage that the application fills and writes to the history log
// itself; it never joins the process-wide list. An error handle names the error object into which the
// library's calls put the messages of their last failure (service/error_handles.h); the readers below
// take them apart, by index or the most recent one.
//
// Results: 0 success, 6 the handle is not registered, 8 no object could be made, 111 the buffer is too
// small (as much as fits is copied and the needed length reported), 4014 a null pointer, 6000 a log kind
// that is not defined, 6003 the error handle holds no messages, 6004 the message has no such item,
// 6005 a message class that is not defined, 6006 the service daemon cannot be started. The checks of a
// reader come in that order: handle, pointers, messages, item.
//
// Index rule: with n messages, index i reads message min(i, n) counted from 1 (0 reads the first); the
// forms without index read the most recent. Narrow copies zero the whole buffer and copy the text when
// it is shorter than the buffer, else its first size - 1 bytes (111); the needed length is the text's
// length + 1. Wide forms take sizes and needed lengths in bytes, read the narrow form into half as many
// bytes and widen it with the ANSI code page. Log kinds: 0 the history log, 2 the detail trace, 3 the
// entry/exit trace.
#pragma once

#include <cstdint>

#include "os/win_types.h"

extern "C" {

// An error handle: the number of an error object; 0 is none.
typedef uint32_t hlxSV_ErrHandle;

HLX_EXPORT uint32_t hlxSV_CreateMessageTextHandle(const char* product, const char* component, uint32_t* handle);
// The texts are converted with the ANSI code page; one that does not convert counts as null.
HLX_EXPORT uint32_t hlxSV_CreateMessageTextHandleW(const char16_t* product, const char16_t* component,
                                                   uint32_t* handle);
HLX_EXPORT uint32_t hlxSV_DeleteMessageTextHandle(uint32_t handle);
// A null text changes nothing; at most 32 characters are kept.
HLX_EXPORT uint32_t hlxSV_SetMessageProduct(uint32_t handle, const char* product);
HLX_EXPORT uint32_t hlxSV_SetMessageComponent(uint32_t handle, const char* component);
// Classes 0, 1 and 2; another gives 6005 and keeps the class.
HLX_EXPORT uint32_t hlxSV_SetMessageClass(uint32_t handle, uint32_t messageClass);
// While the history log is on: the text (length in bytes) becomes the message's text and one entry is
// written. While it is off: 0, and nothing changes.
HLX_EXPORT uint32_t hlxSV_LogMessageText(uint32_t handle, const char* text, uint32_t length);
HLX_EXPORT uint32_t hlxSV_LogMessageTextW(uint32_t handle, const char16_t* text, uint32_t length);

HLX_EXPORT uint32_t hlxSV_CreateErrHandle(hlxSV_ErrHandle* handle);
HLX_EXPORT uint32_t hlxSV_DeleteErrHandle(uint32_t handle);
HLX_EXPORT uint32_t hlxSV_GetErrCount(uint32_t handle, uint32_t* count);
HLX_EXPORT uint32_t hlxSV_GetErrClass(uint32_t handle, uint32_t* messageClass);
HLX_EXPORT uint32_t hlxSV_GetErrClassIndexed(uint32_t handle, uint32_t index, uint32_t* messageClass);
// An empty text is copied as an empty string.
HLX_EXPORT uint32_t hlxSV_GetErrText(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetErrTextIndexed(uint32_t handle, uint32_t index, char* buffer, uint32_t size,
                                            uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetErrTextW(uint32_t handle, char16_t* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetErrTextIndexedW(uint32_t handle, uint32_t index, char16_t* buffer, uint32_t size,
                                             uint32_t* needed);
// An empty file or library name gives 6004.
HLX_EXPORT uint32_t hlxSV_GetErrFileName(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetErrFileNameIndexed(uint32_t handle, uint32_t index, char* buffer, uint32_t size,
                                                uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetErrFileNameW(uint32_t handle, char16_t* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetErrFileNameIndexedW(uint32_t handle, uint32_t index, char16_t* buffer,
                                                 uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetErrLibName(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetErrLibNameIndexed(uint32_t handle, uint32_t index, char* buffer, uint32_t size,
                                               uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetErrLibNameW(uint32_t handle, char16_t* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetErrLibNameIndexedW(uint32_t handle, uint32_t index, char16_t* buffer,
                                                uint32_t size, uint32_t* needed);
// The substitution data as bytes: all of it, or the first `size` bytes and 111; the length is the
// data's length.
HLX_EXPORT uint32_t hlxSV_GetErrSubstText(uint32_t handle, unsigned char* buffer, uint32_t size,
                                          uint32_t* length);
HLX_EXPORT uint32_t hlxSV_GetErrSubstTextIndexed(uint32_t handle, uint32_t index, unsigned char* buffer,
                                                 uint32_t size, uint32_t* length);

// The flag is 1 when the daemon runs and runs that log. A kind that is not defined gives 6000 while the
// daemon runs; while it does not, every kind gives 0 with the flag 0.
HLX_EXPORT uint32_t hlxSV_IsLogActive(uint32_t kind, uint32_t* active);
// Starts the service daemon first when it does not run (6006 when it cannot), then the log: 0 when it
// is already on, else the daemon's result.
HLX_EXPORT uint32_t hlxSV_StartLog(uint32_t kind);
// Stops the log; when no log is left on and this process started the daemon, stops the daemon too.
HLX_EXPORT uint32_t hlxSV_StopLog(uint32_t kind);

}  // extern "C"
