// The records of the ope layer and its status word.
//
// An opeStatus carries a portable status code in its low 16 bits and the Windows error (or wait result)
// that led to it in its high 16 bits; it is a success exactly when both halves are 0. A "handle + a
// word kept 0" pair, and a pointer with its word kept 0, are one 64-bit field here; a handle is the
// 32-bit value of the process's kernel-handle table (os/kernel_handles.h) in the low half.
#pragma once

#include <cstddef>
#include <cstdint>

using opeStatus = uint32_t;

struct opeHandle {
    uint64_t handle = 0;  // 0: empty
};

// Passed by value as the first argument of every ope function that names or owns an object.
struct opeProcessInfo {
    uint32_t processId = 0;
    uint32_t reserved1 = 0;
    opeHandle process;                      // the current-process pseudo-handle
    const char* applicationName = nullptr;  // heap copy of the name given to opeInitProcess
    uint32_t reserved2 = 0;
    uint32_t reserved3 = 0;
};
static_assert(sizeof(opeProcessInfo) == 32, "the process record keeps its eight words");

// A program started by opeStartProcess.
struct opeStartedProcess {
    uint32_t processId = 0;
    uint32_t reserved = 0;
    opeHandle process;       // empty unless kept
    uint32_t keepFlags = 0;  // 4 when the handle was kept
};

struct opeTime {
    uint32_t seconds = 0;       // since 1970 (low 32 bits)
    uint32_t microseconds = 0;  // the milliseconds times 1000
};

// A pool attached in this process (Part of the pools and shared storage).
struct opePool {
    opeHandle lock;           // the mutex "@ope@poollock@" + application + "@" + pool name
    opeHandle mapping;        // the mapping "@ope@pool@" + application + "@" + pool name
    unsigned char* view = nullptr;
    uint32_t size = 0;        // bytes
};

// Shared storage, or a block of a pool; the same record serves both.
struct opeSharedStorage {
    opeHandle mapping;
    opeHandle duplicate;    // the handle made valid in another process by opeGiveSharedStorage
    uint64_t location = 0;  // shared storage: its address here; pool storage: its data unit index
    uint32_t size = 0;      // bytes
    uint32_t reserved = 0;
};
static_assert(sizeof(opeSharedStorage) == 32, "the storage record keeps its eight words");

// What opeObjectAttributes fills (the Windows security attributes and their descriptor).
struct opeSecurityDescriptor {
    uint32_t revision = 0;
    uint32_t ownerOnlyMode = 0;  // the access the store gives its objects: 0600, the user alone
};

struct opeSecurityAttributes {
    uint32_t length = 0;
    opeSecurityDescriptor* descriptor = nullptr;
    int32_t inheritHandle = 0;
};

namespace hlx::platform::ope {

// Status codes (the low half).
inline constexpr uint16_t kSuccess = 0;
inline constexpr uint16_t kInvalidName = 1;
inline constexpr uint16_t kOutOfResources = 2;
inline constexpr uint16_t kNotFound = 6;
inline constexpr uint16_t kAlreadyExists = 7;
inline constexpr uint16_t kAbandoned = 11;
inline constexpr uint16_t kProgramNotStarted = 13;
inline constexpr uint16_t kProcessNotEnded = 14;
inline constexpr uint16_t kInvalidParameter = 15;
inline constexpr uint16_t kHandleRefused = 16;
inline constexpr uint16_t kLockNotObtained = 27;
inline constexpr uint16_t kTimedOut = 35;
inline constexpr uint16_t kUnmapRefused = 36;
inline constexpr uint16_t kStillRunning = 38;
inline constexpr uint16_t kOtherError = 32767;

inline constexpr opeStatus makeStatus(uint16_t code, uint32_t windowsError) {
    return static_cast<opeStatus>(code) | (static_cast<opeStatus>(windowsError & 0xFFFF) << 16);
}
inline constexpr uint16_t statusCode(opeStatus status) { return static_cast<uint16_t>(status & 0xFFFF); }
inline constexpr uint16_t statusError(opeStatus status) { return static_cast<uint16_t>(status >> 16); }

// The longest full object name ("@ope@..." + application + "@" + name), as Windows limits object
// names (MAX_PATH). A longer one fails with kOtherError and 206.
inline constexpr size_t kMaxObjectName = 260;

// The keep flag of opeStartProcess.
inline constexpr uint32_t kKeepHandle = 4;

}  // namespace hlx::platform::ope
