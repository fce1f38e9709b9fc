// The library's process-wide handle tables, one per kind of object, each built at load with 100 slots
// and a growth step of 500, in the order of platform/init_order.h. The object types belong to the
// subsystems that create the objects; here they are only named.
#pragma once

#include "platform/handle_table.h"

class SysNameList;         // system-name lists
class PiCoIpcConnection;   // local IPC connections and listening IPC channels
class PiNlFileSearch;      // language searches
class SvMessage;           // message objects and error objects
class TraceStream;         // trace-data objects
class TraceAPIHandle;      // API entry/exit trace objects
class TraceSPIHandle;      // SPI entry/exit trace objects
class ServiceFile;         // open service files
class ServiceRecord;       // service records
class SecurityObj;         // security objects of the hlxSY_ calls

extern HandleTable<SysNameList> sysListHandles;
extern HandleTable<PiCoIpcConnection> ipcConnectionHandles;
extern HandleTable<PiCoIpcConnection> ipcChannelHandles;
extern HandleTable<PiNlFileSearch> langFindHandles;
extern HandleTable<SvMessage> messageTextHandles;
extern HandleTable<TraceStream> traceDataHandles;
extern HandleTable<TraceAPIHandle> traceAPIHandles;
extern HandleTable<TraceSPIHandle> traceSPIHandles;
extern HandleTable<ServiceFile> serviceFileHandles;
extern HandleTable<ServiceRecord> serviceRecHandles;
extern HandleTable<SvMessage> errHandles;
extern HandleTable<SecurityObj> securityObjHandles;
