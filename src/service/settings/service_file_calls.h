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

#include "hlx/hlxsv.h"
#include "os/win_types.h"
#include "service/handle_call_forms.h"
#include "service/service_codes.h"

namespace hlx::service::calls {

// The codes of service/service_codes.h, by their names here.
using hlx::service::rc::kBadEventByte;
using hlx::service::rc::kFileFailed;
using hlx::service::rc::kNoMoreRecords;
using hlx::service::rc::kNotSupported;
using hlx::service::rc::kWrongRecordType;
inline constexpr uint32_t kNoSuchFileType = hlx::service::rc::kKindNotDefined;

// File types of hlxSV_GetServiceFileName.
inline constexpr uint32_t kHistoryLogFile = HLXSV_HISTORY_LOG;
inline constexpr uint32_t kNoFile = 1;  // a type without a file: its name is empty
inline constexpr uint32_t kDetailTraceFile = HLXSV_DETAIL_TRACE;
inline constexpr uint32_t kEntryExitTraceFile = HLXSV_ENTRY_EXIT_TRACE;

// Record types of hlxSV_GetServiceType, from the record's service-type text.
inline constexpr uint32_t kMessageRecord = HLXSV_MESSAGE_RECORD;  // "SVMSG": message text, then the user name
inline constexpr uint32_t kErrorRecord = HLXSV_ERROR_RECORD;    // "SVERR"
inline constexpr uint32_t kTraceRecord = HLXSV_TRACE_RECORD;    // "SVTRCD": one trace-stream record
inline constexpr uint32_t kApiRecord = HLXSV_API_RECORD;      // "SVAPI": event byte, identifier byte, traced data
inline constexpr uint32_t kSpiRecord = HLXSV_SPI_RECORD;      // "SVSPI"

}  // namespace hlx::service::calls
