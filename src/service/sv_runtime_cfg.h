// SvRuntimeCfg: the block that the service daemon shares with every process of its user, in which it
// publishes which of its logs run, the windows that receive their records, the paths of the log
// files, its own process record and its answer to the last control message.
//
// Service types: 0 the daemon itself, 1 the history log, 2 the detail trace, 3 the entry/exit trace. A
// type is active while its window slot is not 0; other types read as inactive, with window 0 and an
// empty path, and the writers ignore them. The layout is in daemon_exchange_layout.h.
//
// The static members work on the block that svRuntimeCfgPtr points at: the shared block once
// attachRuntimeCfg has attached it, else the built-in zero block. The block lives in shared storage of
// the user's own object store, so only the user's processes can read or change it. Processes share it
// without a lock: every field is read and written atomically in place and read anew at each use.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/win_types.h"
#include "platform/ope_types.h"
#include "platform/pi_string.h"
#include "service/daemon_exchange_layout.h"

class HLX_EXPORT SvRuntimeCfg {
public:
    // 1 when the type's window slot is not 0.
    static hlx::os::BOOL isActive(uint32_t serviceType);
    // The low 32 bits of the type's window slot.
    static uint32_t getQueueWindow(uint32_t serviceType);

    // Sets the type's window slot to the window in one store. A log (types 1 to 3) whose slot goes from
    // 0 to a window has its usage count raised, one whose slot goes from a window to 0 lowered; the
    // test and the store are one step, so two processes switching at once count once.
    static void activate(uint32_t serviceType, uint32_t window);
    // The type's window slot becomes 0 (the log's usage count is lowered when it was active).
    static void deactivate(uint32_t serviceType);

    // The path of type 1, 2 or 3 (at most 260 units, up to its terminator); empty for other types.
    static void getFilePath(PiWString& path, uint32_t serviceType);
    // Types 1 to 3: the first 259 units of the path and a terminator into the type's path slot, the
    // rest of the slot zero.
    static void setFilePath(uint32_t serviceType, const PiWString& path);

    // Stores the daemon's process record (its eight words) at offset 1592.
    static void setDaemonProcess(opeProcessInfo daemon);
    // The daemon's process record. Its application-name word is an address in the daemon's process,
    // meaningless here: the copy carries a null name.
    static opeProcessInfo getDaemonProcess();

    static void setControlResult(uint32_t value);
    static uint32_t getControlResult();

    // Writes "SvRuntimeCfg" made per user (user_object_name.h) into the buffer (at least 60 bytes)
    // and returns it.
    static char* poolName(char* buffer);

    uint8_t* bytes() { return bytes_; }
    const uint8_t* bytes() const { return bytes_; }

private:
    alignas(8) uint8_t bytes_[hlx::service::exchange::kRuntimeCfgSize];
};
static_assert(sizeof(SvRuntimeCfg) == hlx::service::exchange::kRuntimeCfgSize, "the block keeps its size");

// The block in use: the shared block while attached, else svRuntimeCfgDefault. Never null.
extern HLX_EXPORT std::atomic<SvRuntimeCfg*> svRuntimeCfgPtr;
// The built-in block of 1,632 zero bytes, in use while the shared block is not attached.
extern HLX_EXPORT SvRuntimeCfg svRuntimeCfgDefault;
// The storage record of the attached shared block; all zero while not attached.
extern HLX_EXPORT opeSharedStorage svRuntimeCfgStorage;

// Attaches to the user's shared block, or creates it (zero-filled) when no process has; a process
// that finds the block created by another between its attach and its create attaches again once. A
// block smaller than 1,632 bytes is refused. Without the service ope environment, or when all of this
// fails, the built-in block stays in use. Does nothing while attached.
HLX_EXPORT void attachRuntimeCfg();
// When attached: the built-in block comes back into use, then the shared block is freed. Returns the
// status of the free, or 0.
HLX_EXPORT opeStatus detachRuntimeCfg();

namespace hlx::service {

// Test hook: runs between the failed attach and the create of attachRuntimeCfg (null: nothing), so
// that a test can make another process win the race.
using RuntimeCfgRaceHook = void (*)();
void setRuntimeCfgRaceHookForTesting(RuntimeCfgRaceHook hook);

}  // namespace hlx::service
