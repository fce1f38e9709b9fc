/*
 * Defines the process-wide handle tables and pins when each one is constructed. The init_priority
 * attributes order them against static objects in other source files, which the language alone
 * leaves unordered; tables that share a priority are built in the order they stand here.
 */
#include "platform/handle_tables.h"

#include "os/init_order.h"

namespace {
// Slot 0 is never handed out, so a new table takes 99 objects before its first growth, which
// brings it to 600 slots.
constexpr uint32_t kInitialSlots = 100;
constexpr uint32_t kGrowBy = 500;
}  // namespace

// Built in this order at load and destroyed in the reverse order at unload.
__attribute__((init_priority(hlx::init::kSysListHandles)))
HandleTable<SysNameList> sysListHandles(kInitialSlots, kGrowBy);

__attribute__((init_priority(hlx::init::kIpcConnectionTables)))
HandleTable<PiCoIpcConnection> ipcConnectionHandles(kInitialSlots, kGrowBy);
__attribute__((init_priority(hlx::init::kIpcConnectionTables)))
HandleTable<PiCoIpcConnection> ipcChannelHandles(kInitialSlots, kGrowBy);

__attribute__((init_priority(hlx::init::kLangFindHandles)))
HandleTable<PiNlFileSearch> langFindHandles(kInitialSlots, kGrowBy);

__attribute__((init_priority(hlx::init::kServiceHandleTables)))
HandleTable<SvMessage> messageTextHandles(kInitialSlots, kGrowBy);
__attribute__((init_priority(hlx::init::kServiceHandleTables)))
HandleTable<TraceStream> traceDataHandles(kInitialSlots, kGrowBy);
__attribute__((init_priority(hlx::init::kServiceHandleTables)))
HandleTable<TraceAPIHandle> traceAPIHandles(kInitialSlots, kGrowBy);
__attribute__((init_priority(hlx::init::kServiceHandleTables)))
HandleTable<TraceSPIHandle> traceSPIHandles(kInitialSlots, kGrowBy);
__attribute__((init_priority(hlx::init::kServiceHandleTables)))
HandleTable<ServiceFile> serviceFileHandles(kInitialSlots, kGrowBy);
__attribute__((init_priority(hlx::init::kServiceHandleTables)))
HandleTable<ServiceRecord> serviceRecHandles(kInitialSlots, kGrowBy);
// Has the same element type as messageTextHandles, so the compiler cannot catch a handle looked up
// in the wrong one of the two.
__attribute__((init_priority(hlx::init::kServiceHandleTables)))
HandleTable<SvMessage> errHandles(kInitialSlots, kGrowBy);

__attribute__((init_priority(hlx::init::kSecurityObjHandles)))
HandleTable<SecurityObj> securityObjHandles(kInitialSlots, kGrowBy);
