/* hlxsv.h: the service calls of libhlxcore (hlxSV_): trace-data, API and SPI trace handles,
 * message-text handles, error handles, log control, and the reading of service files.
 *
 * Plain C (C99 and later, or C++). Every call returns 0 or one of the HLXSV_ codes below; handles are
 * 32-bit numbers handed out by the library (0 is none). Wide text is UTF-16 (hlx_wchar); sizes and
 * needed lengths of the wide calls count bytes. The log calls write only while their log is active and
 * return 0 otherwise too. A handle must not be used by two threads at once, nor deleted while another
 * thread still logs through it. */
#ifndef HLX_HLXSV_H
#define HLX_HLXSV_H

#include "hlxdefs.h"

/* Return codes. */
#define HLXSV_OK 0u
#define HLXSV_INVALID_HANDLE 6u      /* the handle is not registered */
#define HLXSV_OUT_OF_MEMORY 8u       /* no object could be made */
#define HLXSV_NO_MORE_RECORDS 38u    /* the walk of a service file reached its end */
#define HLXSV_NOT_SUPPORTED 50u      /* problem records */
#define HLXSV_BUFFER_TOO_SMALL 111u  /* as much as fits is copied, the needed length reported */
#define HLXSV_NULL_POINTER 4014u     /* a required pointer is null */
#define HLXSV_FILE_FAILED 4018u      /* the service file cannot be opened, read or cleared */
#define HLXSV_UNDEFINED_KIND 6000u   /* no such log kind or file type */
#define HLXSV_WRONG_RECORD_TYPE 6001u
#define HLXSV_BAD_EVENT_BYTE 6002u   /* an entry/exit record's event byte is neither 0 nor 0x80 */
#define HLXSV_NO_MESSAGES 6003u      /* the error handle holds no messages */
#define HLXSV_NO_SUCH_ITEM 6004u     /* the message has no such item */
#define HLXSV_UNDEFINED_CLASS 6005u  /* a message class other than 0, 1, 2 */
#define HLXSV_DAEMON_NOT_STARTED 6006u

/* Log kinds (hlxSV_IsLogActive, hlxSV_StartLog, hlxSV_StopLog) and file types
 * (hlxSV_GetServiceFileName; type 1 has no file, its name is empty). */
#define HLXSV_HISTORY_LOG 0u
#define HLXSV_DETAIL_TRACE 2u
#define HLXSV_ENTRY_EXIT_TRACE 3u

/* Record types of hlxSV_GetServiceType. */
#define HLXSV_MESSAGE_RECORD 0u
#define HLXSV_ERROR_RECORD 1u
#define HLXSV_TRACE_RECORD 2u
#define HLXSV_API_RECORD 3u
#define HLXSV_SPI_RECORD 4u

#ifdef __cplusplus
extern "C" {
#endif

/* An error handle: the number of an error object into which the library's calls put the messages of
 * their last failure; 0 is none. */
typedef uint32_t hlxSV_ErrHandle;

/* ---- Trace handles ----
 * Product and component keep at most 32 characters; a null text leaves them unchanged. The W forms
 * convert the texts with the ANSI code page; one that does not convert counts as null. */
HLX_API uint32_t hlxSV_CreateTraceDataHandle(const char* product, const char* component, uint32_t* handle);
HLX_API uint32_t hlxSV_CreateTraceDataHandleW(const hlx_wchar* product, const hlx_wchar* component,
                                              uint32_t* handle);
HLX_API uint32_t hlxSV_DeleteTraceDataHandle(uint32_t handle);
HLX_API uint32_t hlxSV_SetTraceProduct(uint32_t handle, const char* product);
HLX_API uint32_t hlxSV_SetTraceComponent(uint32_t handle, const char* component);
/* Writes `length` bytes of trace data while the detail or communications trace is on. */
HLX_API uint32_t hlxSV_LogTraceData(uint32_t handle, const void* data, uint32_t length);
HLX_API uint32_t hlxSV_LogTraceDataW(uint32_t handle, const void* data, uint32_t length);

HLX_API uint32_t hlxSV_CreateTraceAPIHandle(const char* product, const char* component, uint32_t* handle);
HLX_API uint32_t hlxSV_CreateTraceAPIHandleW(const hlx_wchar* product, const hlx_wchar* component,
                                             uint32_t* handle);
HLX_API uint32_t hlxSV_DeleteTraceAPIHandle(uint32_t handle);
HLX_API uint32_t hlxSV_SetAPIProduct(uint32_t handle, const char* product);
HLX_API uint32_t hlxSV_SetAPIComponent(uint32_t handle, const char* component);
/* An entry or exit record (identifier byte, then the data) while the entry/exit trace is on. */
HLX_API uint32_t hlxSV_LogAPIEntry(uint32_t handle, uint8_t identifier, const void* data, uint32_t length);
HLX_API uint32_t hlxSV_LogAPIEntryW(uint32_t handle, uint8_t identifier, const void* data, uint32_t length);
HLX_API uint32_t hlxSV_LogAPIExit(uint32_t handle, uint8_t identifier, const void* data, uint32_t length);
HLX_API uint32_t hlxSV_LogAPIExitW(uint32_t handle, uint8_t identifier, const void* data, uint32_t length);

HLX_API uint32_t hlxSV_CreateTraceSPIHandle(const char* product, const char* component, uint32_t* handle);
HLX_API uint32_t hlxSV_CreateTraceSPIHandleW(const hlx_wchar* product, const hlx_wchar* component,
                                             uint32_t* handle);
HLX_API uint32_t hlxSV_DeleteTraceSPIHandle(uint32_t handle);
HLX_API uint32_t hlxSV_SetSPIProduct(uint32_t handle, const char* product);
HLX_API uint32_t hlxSV_SetSPIComponent(uint32_t handle, const char* component);
HLX_API uint32_t hlxSV_LogSPIEntry(uint32_t handle, uint8_t identifier, const void* data, uint32_t length);
HLX_API uint32_t hlxSV_LogSPIEntryW(uint32_t handle, uint8_t identifier, const void* data, uint32_t length);
HLX_API uint32_t hlxSV_LogSPIExit(uint32_t handle, uint8_t identifier, const void* data, uint32_t length);
HLX_API uint32_t hlxSV_LogSPIExitW(uint32_t handle, uint8_t identifier, const void* data, uint32_t length);

/* ---- Message-text handles ----
 * A message-text handle names a message that the application fills and writes to the history log. */
HLX_API uint32_t hlxSV_CreateMessageTextHandle(const char* product, const char* component, uint32_t* handle);
HLX_API uint32_t hlxSV_CreateMessageTextHandleW(const hlx_wchar* product, const hlx_wchar* component,
                                                uint32_t* handle);
HLX_API uint32_t hlxSV_DeleteMessageTextHandle(uint32_t handle);
HLX_API uint32_t hlxSV_SetMessageProduct(uint32_t handle, const char* product);
HLX_API uint32_t hlxSV_SetMessageComponent(uint32_t handle, const char* component);
/* Classes 0, 1 and 2; another gives HLXSV_UNDEFINED_CLASS and keeps the class. */
HLX_API uint32_t hlxSV_SetMessageClass(uint32_t handle, uint32_t messageClass);
/* While the history log is on, the text (length in bytes) is written as one entry; else 0. */
HLX_API uint32_t hlxSV_LogMessageText(uint32_t handle, const char* text, uint32_t length);
HLX_API uint32_t hlxSV_LogMessageTextW(uint32_t handle, const hlx_wchar* text, uint32_t length);

/* ---- Error handles ----
 * With n messages, index i reads message min(i, n) counted from 1 (0 reads the first); the forms
 * without index read the most recent. Narrow copies zero the whole buffer and copy the text when it is
 * shorter than the buffer, else its first size - 1 bytes and HLXSV_BUFFER_TOO_SMALL; the needed length
 * is the text's length + 1. */
HLX_API uint32_t hlxSV_CreateErrHandle(hlxSV_ErrHandle* handle);
HLX_API uint32_t hlxSV_DeleteErrHandle(uint32_t handle);
HLX_API uint32_t hlxSV_GetErrCount(uint32_t handle, uint32_t* count);
HLX_API uint32_t hlxSV_GetErrClass(uint32_t handle, uint32_t* messageClass);
HLX_API uint32_t hlxSV_GetErrClassIndexed(uint32_t handle, uint32_t index, uint32_t* messageClass);
HLX_API uint32_t hlxSV_GetErrText(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetErrTextIndexed(uint32_t handle, uint32_t index, char* buffer, uint32_t size,
                                         uint32_t* needed);
HLX_API uint32_t hlxSV_GetErrTextW(uint32_t handle, hlx_wchar* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetErrTextIndexedW(uint32_t handle, uint32_t index, hlx_wchar* buffer, uint32_t size,
                                          uint32_t* needed);
/* An empty file or library name gives HLXSV_NO_SUCH_ITEM. */
HLX_API uint32_t hlxSV_GetErrFileName(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetErrFileNameIndexed(uint32_t handle, uint32_t index, char* buffer, uint32_t size,
                                             uint32_t* needed);
HLX_API uint32_t hlxSV_GetErrFileNameW(uint32_t handle, hlx_wchar* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetErrFileNameIndexedW(uint32_t handle, uint32_t index, hlx_wchar* buffer, uint32_t size,
                                              uint32_t* needed);
HLX_API uint32_t hlxSV_GetErrLibName(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetErrLibNameIndexed(uint32_t handle, uint32_t index, char* buffer, uint32_t size,
                                            uint32_t* needed);
HLX_API uint32_t hlxSV_GetErrLibNameW(uint32_t handle, hlx_wchar* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetErrLibNameIndexedW(uint32_t handle, uint32_t index, hlx_wchar* buffer, uint32_t size,
                                             uint32_t* needed);
/* The substitution data as bytes: all of it, or the first `size` bytes and HLXSV_BUFFER_TOO_SMALL. */
HLX_API uint32_t hlxSV_GetErrSubstText(uint32_t handle, unsigned char* buffer, uint32_t size, uint32_t* length);
HLX_API uint32_t hlxSV_GetErrSubstTextIndexed(uint32_t handle, uint32_t index, unsigned char* buffer,
                                              uint32_t size, uint32_t* length);

/* ---- Log control ---- */
/* *active is 1 when the service daemon runs that log. */
HLX_API uint32_t hlxSV_IsLogActive(uint32_t kind, uint32_t* active);
/* Starts the service daemon first when it does not run (HLXSV_DAEMON_NOT_STARTED when it cannot). */
HLX_API uint32_t hlxSV_StartLog(uint32_t kind);
/* When no log is left on and this process started the daemon, the daemon stops too. */
HLX_API uint32_t hlxSV_StopLog(uint32_t kind);

/* ---- Service files ----
 * A file is opened for reading (the service daemon alone writes); a walk is ReadOldest and then
 * ReadNext until HLXSV_NO_MORE_RECORDS, or ReadNewest and then ReadPrev. The calls with an error handle
 * report their failures into it. */
HLX_API uint32_t hlxSV_GetServiceFileName(uint32_t fileType, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetServiceFileNameW(uint32_t fileType, hlx_wchar* buffer, uint32_t size,
                                           uint32_t* needed);
HLX_API uint32_t hlxSV_OpenServiceFile(const char* fileName, uint32_t* fileHandle, uint32_t errorHandle);
HLX_API uint32_t hlxSV_CloseServiceFile(uint32_t fileHandle, uint32_t errorHandle);
/* Empties the file in place; a daemon writing it goes on. */
HLX_API uint32_t hlxSV_ClearServiceFile(uint32_t fileHandle, uint32_t errorHandle);
HLX_API uint32_t hlxSV_GetRecordCount(uint32_t fileHandle, uint32_t* count);
HLX_API uint32_t hlxSV_GetMaxRecordSize(uint32_t fileHandle, uint32_t* size);

HLX_API uint32_t hlxSV_CreateServiceRecHandle(uint32_t* recordHandle);
HLX_API uint32_t hlxSV_DeleteServiceRecHandle(uint32_t recordHandle);
HLX_API uint32_t hlxSV_ReadOldestRecord(uint32_t fileHandle, uint32_t recordHandle, uint32_t errorHandle);
HLX_API uint32_t hlxSV_ReadNewestRecord(uint32_t fileHandle, uint32_t recordHandle, uint32_t errorHandle);
HLX_API uint32_t hlxSV_ReadPrevRecord(uint32_t fileHandle, uint32_t recordHandle, uint32_t errorHandle);
HLX_API uint32_t hlxSV_ReadNextRecord(uint32_t fileHandle, uint32_t recordHandle, uint32_t errorHandle);

/* The record's texts; the needed length (may be null) is the text's with its terminator. */
HLX_API uint32_t hlxSV_GetProduct(uint32_t recordHandle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetProductW(uint32_t recordHandle, hlx_wchar* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetComponent(uint32_t recordHandle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetComponentW(uint32_t recordHandle, hlx_wchar* buffer, uint32_t size, uint32_t* needed);
/* The record's time stamp as local date and time of day in the user's formats. */
HLX_API uint32_t hlxSV_GetDateStamp(uint32_t recordHandle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetDateStampW(uint32_t recordHandle, hlx_wchar* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetTimeStamp(uint32_t recordHandle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetTimeStampW(uint32_t recordHandle, hlx_wchar* buffer, uint32_t size, uint32_t* needed);
/* One of the HLXSV_..._RECORD types. */
HLX_API uint32_t hlxSV_GetServiceType(uint32_t recordHandle, uint32_t* serviceType, uint32_t errorHandle);
/* The data of a message or trace record, unchanged; the needed length is the data length. */
HLX_API uint32_t hlxSV_GetMessageText(uint32_t recordHandle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetMessageTextW(uint32_t recordHandle, hlx_wchar* buffer, uint32_t size,
                                       uint32_t* needed);
HLX_API uint32_t hlxSV_GetTraceData(uint32_t recordHandle, uint8_t* buffer, uint32_t size, uint32_t* needed);
/* Entry/exit records: the identifier byte, the event (0 entry, 1 exit) and the traced data. */
HLX_API uint32_t hlxSV_GetTraceAPIID(uint32_t recordHandle, uint8_t* identifier);
HLX_API uint32_t hlxSV_GetTraceSPIID(uint32_t recordHandle, uint8_t* identifier);
HLX_API uint32_t hlxSV_GetTraceAPIType(uint32_t recordHandle, uint32_t* eventType, uint32_t errorHandle);
HLX_API uint32_t hlxSV_GetTraceSPIType(uint32_t recordHandle, uint32_t* eventType, uint32_t errorHandle);
HLX_API uint32_t hlxSV_GetTraceAPIData(uint32_t recordHandle, uint8_t* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetTraceSPIData(uint32_t recordHandle, uint8_t* buffer, uint32_t size, uint32_t* needed);

/* Problem records are not supported: each returns HLXSV_NOT_SUPPORTED and touches no argument. */
HLX_API uint32_t hlxSV_GetProblemID(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetProblemText(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetFailProductID(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetFailVersion(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetCurrentFix(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetPreviousFix(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetFailPathName(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetFailModule(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetFailMethod(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetSymptomString(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetOriginSystemID(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetOriginSystemIPAddr(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxSV_GetProblemType(uint32_t handle, uint32_t* value);
HLX_API uint32_t hlxSV_GetCreatedBy(uint32_t handle, uint32_t* value);
HLX_API uint32_t hlxSV_GetSeverity(uint32_t handle, uint32_t* value);
HLX_API uint32_t hlxSV_GetProblemStatus(uint32_t handle, uint32_t* value);

#ifdef __cplusplus
}
#endif

#endif /* HLX_HLXSV_H */
