// The hlxSV_ service-file and service-record calls: find a service file's name, open it, count its
// records and walk them from the oldest or the newest one into record handles, then take each
// record's fields apart. The interface only reads (and clears); the service daemon alone writes.
//
// A file handle names a ServiceFile in `serviceFileHandles` (open for reading, shared with the daemon;
// its current record carries the walk from call to call); a record handle names a ServiceRecord in
// `serviceRecHandles`, which holds the last record read into it. Neither object has a lock: one
// handle must not be used by two threads at once. These calls open no scope trace. The calls with an
// error handle reset it at entry and report their failures into it and the process-wide message list
// (never the history log); the others report none.
//
// Results: 0 success; 6 the handle is not registered; 8 out of memory; 38 no further record; 111 the
// buffer is too small (the needed length is reported all the same); 4014 a required pointer is null;
// 4018 the file cannot be opened, read or cleared; 6000 no such file type; 6001 the record is not of
// the type the call reads; 6002 the event byte of an entry/exit record is neither 0 nor 0x80. Sizes
// and needed lengths of the wide calls are in bytes.
#pragma once

#include <cstdint>

#include "os/win_types.h"
#include "service/handle_call_forms.h"

namespace hlx::service::calls {

// Beside the codes of service/handle_call_forms.h (6, 8, 111, 4014).
inline constexpr uint32_t kNoMoreRecords = 38;
inline constexpr uint32_t kNotSupported = 50;
inline constexpr uint32_t kFileFailed = 4018;
inline constexpr uint32_t kNoSuchFileType = 6000;
inline constexpr uint32_t kWrongRecordType = 6001;
inline constexpr uint32_t kBadEventByte = 6002;

// File types of hlxSV_GetServiceFileName.
inline constexpr uint32_t kHistoryLogFile = 0;
inline constexpr uint32_t kNoFile = 1;  // a type without a file: its name is empty
inline constexpr uint32_t kDetailTraceFile = 2;
inline constexpr uint32_t kEntryExitTraceFile = 3;

// Record types of hlxSV_GetServiceType, from the record's service-type text.
inline constexpr uint32_t kMessageRecord = 0;  // "SVMSG": message text, then the user name
inline constexpr uint32_t kErrorRecord = 1;    // "SVERR"
inline constexpr uint32_t kTraceRecord = 2;    // "SVTRCD": one trace-stream record
inline constexpr uint32_t kApiRecord = 3;      // "SVAPI": event byte, identifier byte, traced data
inline constexpr uint32_t kSpiRecord = 4;      // "SVSPI"

}  // namespace hlx::service::calls

extern "C" {

// The "FileName" setting of the file type (with its default). Wide form: the buffer is zeroed, the
// name copied when it fits with its terminator, else its first (size / 2 - 1) characters and 111.
// Narrow form: the name in the thread's ANSI code page, measured in that code page: copied with its
// terminator when it fits, else as many whole characters as fit before a terminator, and 111. The
// needed length (may be null) is the name's with its terminator. 6000 for another type leaves the
// needed length alone (the narrow buffer then holds an empty text).
HLX_EXPORT uint32_t hlxSV_GetServiceFileName(uint32_t fileType, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetServiceFileNameW(uint32_t fileType, char16_t* buffer, uint32_t size,
                                              uint32_t* needed);

// Opens an existing service file for reading (never creates one); its current record is the newest.
HLX_EXPORT uint32_t hlxSV_OpenServiceFile(const char* fileName, uint32_t* fileHandle, uint32_t errorHandle);
HLX_EXPORT uint32_t hlxSV_CloseServiceFile(uint32_t fileHandle, uint32_t errorHandle);
// Empties the file in place: a daemon writing it goes on, and its next record is the file's first.
HLX_EXPORT uint32_t hlxSV_ClearServiceFile(uint32_t fileHandle, uint32_t errorHandle);
// From the file's header (0 when it cannot be read); the maximum is the largest data length.
HLX_EXPORT uint32_t hlxSV_GetRecordCount(uint32_t fileHandle, uint32_t* count);
HLX_EXPORT uint32_t hlxSV_GetMaxRecordSize(uint32_t fileHandle, uint32_t* size);

HLX_EXPORT uint32_t hlxSV_CreateServiceRecHandle(uint32_t* recordHandle);
HLX_EXPORT uint32_t hlxSV_DeleteServiceRecHandle(uint32_t recordHandle);

// Move the file's current record (to the oldest, the newest, the previous or the next one) and read
// it into the record handle. 38 when there is none (the current record stays; Oldest and Newest
// reset the record handle's record): a walk is Oldest and then Next until 38, or Newest and then Prev.
// Each move reads the file again, so Next reaches the records that the daemon adds during a walk.
HLX_EXPORT uint32_t hlxSV_ReadOldestRecord(uint32_t fileHandle, uint32_t recordHandle, uint32_t errorHandle);
HLX_EXPORT uint32_t hlxSV_ReadNewestRecord(uint32_t fileHandle, uint32_t recordHandle, uint32_t errorHandle);
HLX_EXPORT uint32_t hlxSV_ReadPrevRecord(uint32_t fileHandle, uint32_t recordHandle, uint32_t errorHandle);
HLX_EXPORT uint32_t hlxSV_ReadNextRecord(uint32_t fileHandle, uint32_t recordHandle, uint32_t errorHandle);

// The record's texts: narrow, the buffer is zeroed and the text copied whole, or its first size - 1
// bytes and 111; the needed length (may be null) is the text's with its terminator. The wide forms
// give the same text in wide characters (converted with the thread's ANSI code page), at most
// size / 2 of them including the terminator, and twice the narrow needed length.
HLX_EXPORT uint32_t hlxSV_GetProduct(uint32_t recordHandle, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetProductW(uint32_t recordHandle, char16_t* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetComponent(uint32_t recordHandle, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetComponentW(uint32_t recordHandle, char16_t* buffer, uint32_t size,
                                        uint32_t* needed);
// The record's time stamp as local date and time of day in the user's formats.
HLX_EXPORT uint32_t hlxSV_GetDateStamp(uint32_t recordHandle, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetDateStampW(uint32_t recordHandle, char16_t* buffer, uint32_t size,
                                        uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetTimeStamp(uint32_t recordHandle, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetTimeStampW(uint32_t recordHandle, char16_t* buffer, uint32_t size,
                                        uint32_t* needed);

HLX_EXPORT uint32_t hlxSV_GetServiceType(uint32_t recordHandle, uint32_t* serviceType, uint32_t errorHandle);

// The data of a message record (hlxSV_GetMessageText) or a trace record (hlxSV_GetTraceData),
// unchanged, NULs included: the buffer is zeroed and the data copied, or its first `size` bytes and
// 111; the needed length is the data length. The wide form converts the bytes copied into a narrow
// buffer of size / 2 bytes with the system's ANSI code page and copies the text up to its first NUL.
HLX_EXPORT uint32_t hlxSV_GetMessageText(uint32_t recordHandle, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetMessageTextW(uint32_t recordHandle, char16_t* buffer, uint32_t size,
                                          uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetTraceData(uint32_t recordHandle, uint8_t* buffer, uint32_t size, uint32_t* needed);

// Entry/exit records: the identifier byte (stored only when the record has it), the event (0 entry,
// 1 exit) and the traced data after the two leading bytes (copied as by hlxSV_GetTraceData).
HLX_EXPORT uint32_t hlxSV_GetTraceAPIID(uint32_t recordHandle, uint8_t* identifier);
HLX_EXPORT uint32_t hlxSV_GetTraceSPIID(uint32_t recordHandle, uint8_t* identifier);
HLX_EXPORT uint32_t hlxSV_GetTraceAPIType(uint32_t recordHandle, uint32_t* eventType, uint32_t errorHandle);
HLX_EXPORT uint32_t hlxSV_GetTraceSPIType(uint32_t recordHandle, uint32_t* eventType, uint32_t errorHandle);
HLX_EXPORT uint32_t hlxSV_GetTraceAPIData(uint32_t recordHandle, uint8_t* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetTraceSPIData(uint32_t recordHandle, uint8_t* buffer, uint32_t size, uint32_t* needed);

// Problem records are not supported: each of these returns 50 and neither reads nor writes its
// arguments.
HLX_EXPORT uint32_t hlxSV_GetProblemID(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetProblemText(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetFailProductID(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetFailVersion(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetCurrentFix(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetPreviousFix(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetFailPathName(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetFailModule(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetFailMethod(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetSymptomString(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetOriginSystemID(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetOriginSystemIPAddr(uint32_t handle, char* buffer, uint32_t size, uint32_t* needed);
HLX_EXPORT uint32_t hlxSV_GetProblemType(uint32_t handle, uint32_t* value);
HLX_EXPORT uint32_t hlxSV_GetCreatedBy(uint32_t handle, uint32_t* value);
HLX_EXPORT uint32_t hlxSV_GetSeverity(uint32_t handle, uint32_t* value);
HLX_EXPORT uint32_t hlxSV_GetProblemStatus(uint32_t handle, uint32_t* value);

}  // extern "C"
