// The two layouts that the library shares with the service daemon: the runtime block SvRuntimeCfg and
// the queue element that announces a record. Both are little-endian and written field by field.
//
// The runtime block (1,632 bytes) lives in shared storage of the user's store and is read and written by
// the library's processes and the daemon without a lock: its words are accessed atomically in place
// (window slots as one 64-bit word, the rest as 32-bit and 16-bit words), each at an offset aligned to
// its width. The queue element (152 bytes) is filled by its one writer before it is handed over.
#pragma once

#include <cstdint>

namespace hlx::service::exchange {

// ---- SvRuntimeCfg ----
inline constexpr uint32_t kRuntimeCfgSize = 1632;

// Window slots: the window in the low 32 bits, 0 in the high 32 bits; 0 while not running. They lie
// in the order of the service types 2, 1, 3 and 0.
inline constexpr uint32_t kDetailTraceWindowAt = 0;     // service type 2
inline constexpr uint32_t kHistoryLogWindowAt = 8;      // service type 1
inline constexpr uint32_t kEntryExitWindowAt = 16;      // service type 3
inline constexpr uint32_t kDaemonWindowAt = 24;         // service type 0: the control window
inline constexpr uint32_t kWindowSlotSize = 8;

// File paths: 260 UTF-16 units each, NUL-terminated, in the order 2, 1, 3.
inline constexpr uint32_t kDetailTracePathAt = 32;
inline constexpr uint32_t kHistoryLogPathAt = 552;
inline constexpr uint32_t kEntryExitPathAt = 1072;
inline constexpr uint32_t kPathUnits = 260;
inline constexpr uint32_t kPathSize = kPathUnits * 2;

// The daemon's opeProcessInfo: eight words, the first its process ID.
inline constexpr uint32_t kDaemonProcessAt = 1592;
inline constexpr uint32_t kDaemonProcessSize = 32;
inline constexpr uint32_t kDaemonProcessIdAt = kDaemonProcessAt + 0;
inline constexpr uint32_t kDaemonProcessHandleAt = kDaemonProcessAt + 8;  // 64-bit
inline constexpr uint32_t kDaemonApplicationAt = kDaemonProcessAt + 16;   // 64-bit, the daemon's address

inline constexpr uint32_t kControlResultAt = 1624;
inline constexpr uint32_t kRuntimeReservedAt = 1628;

// Where the window slot and the path slot of a service type lie; false for types other than 0 to 3
// (type 0 has no path).
inline constexpr bool windowSlotOf(uint32_t serviceType, uint32_t* offset) {
    switch (serviceType) {
        case 0: *offset = kDaemonWindowAt; return true;
        case 1: *offset = kHistoryLogWindowAt; return true;
        case 2: *offset = kDetailTraceWindowAt; return true;
        case 3: *offset = kEntryExitWindowAt; return true;
        default: return false;
    }
}

inline constexpr bool pathSlotOf(uint32_t serviceType, uint32_t* offset) {
    switch (serviceType) {
        case 1: *offset = kHistoryLogPathAt; return true;
        case 2: *offset = kDetailTracePathAt; return true;
        case 3: *offset = kEntryExitPathAt; return true;
        default: return false;
    }
}

// ---- PiSvQueueElement ----
inline constexpr uint32_t kQueueElementSize = 152;
inline constexpr uint32_t kRequestTypeAt = 0;
inline constexpr uint32_t kProductIdAt = 8;
inline constexpr uint32_t kProductIdSize = 33;
inline constexpr uint32_t kComponentIdAt = 41;
inline constexpr uint32_t kComponentIdSize = 33;
inline constexpr uint32_t kServiceTypeAt = 74;
inline constexpr uint32_t kServiceTypeSize = 10;
inline constexpr uint32_t kSecondsAt = 84;
inline constexpr uint32_t kMicrosecondsAt = 88;
inline constexpr uint32_t kProcessIdAt = 92;
inline constexpr uint32_t kThreadIdAt = 96;
inline constexpr uint32_t kEntryTypeAt = 100;
inline constexpr uint32_t kDataLengthAt = 104;
inline constexpr uint32_t kDataAddressAt = 112;  // 64-bit, 0
// The 32 bytes from here are the record's storage record: mapping, duplicate, location, size, reserved.
inline constexpr uint32_t kDataHandleAt = 120;
inline constexpr uint32_t kDataMemoryAt = 120;     // 64-bit, 0
inline constexpr uint32_t kDataDuplicateAt = 128;  // 64-bit, 0
inline constexpr uint32_t kDataLocationAt = 136;   // 64-bit: the data unit index of the bytes in the pool
inline constexpr uint32_t kDataSizeAt = 144;       // the size of that storage in bytes
inline constexpr uint32_t kDataHandleReservedAt = 148;

}  // namespace hlx::service::exchange
