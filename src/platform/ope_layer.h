// The ope layer: plain functions over the kernel objects that the library shares with the service
// daemon and the client's other processes — named events, named locks, started programs, sleep and
// time. (Pools and shared storage: ope_storage.h.)
//
// Every function takes the caller's opeProcessInfo first and returns an opeStatus (ope_types.h); none
// throws or traces. Objects are named "@ope@event@" or "@ope@lock@", then the application name of the
// process record, "@" and the object name (a create with an empty name makes an unnamed object). They
// live in the user's own object store (os/named_objects.h): private to the user, so other local users
// can neither open nor forge them. A full name longer than 260 characters fails with 32767 and 206.
// Names are ANSI text (the ANSI code page), so they meet the same names given as wide text elsewhere.
// A create of a name that exists gives 7 and no handle: the caller opens it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "os/win_types.h"
#include "platform/ope_types.h"

// Fills the record for the current process: its ID, the current-process pseudo-handle, a heap copy of
// the application name (status 2 when it cannot be allocated, 15 for a null name).
HLX_EXPORT opeStatus opeInitProcess(opeProcessInfo* info, const char* applicationName);
// Frees the name copy of the record (the pseudo-handle needs no closing); 0.
HLX_EXPORT opeStatus opeTermProcess(opeProcessInfo info);

// A manual-reset event, not signalled.
HLX_EXPORT opeStatus opeCreateEvent(opeProcessInfo info, const char* name, opeHandle* event);
HLX_EXPORT opeStatus opeOpenEvent(opeProcessInfo info, const char* name, opeHandle* event);
// Closes and empties the handle; a failed close leaves it.
HLX_EXPORT opeStatus opeCloseEvent(opeProcessInfo info, opeHandle* event);
HLX_EXPORT opeStatus opeWaitEvent(opeProcessInfo info, opeHandle event);
HLX_EXPORT opeStatus opeSetEvent(opeProcessInfo info, opeHandle event);
HLX_EXPORT opeStatus opeResetEvent(opeProcessInfo info, opeHandle event);
// A zero-time wait: *signalled 1 when set, 0 when not; both are success.
HLX_EXPORT opeStatus opeTestEvent(opeProcessInfo info, opeHandle event, uint32_t* signalled);

// A mutex, not owned.
HLX_EXPORT opeStatus opeCreateLock(opeProcessInfo info, const char* name, opeHandle* lock);
HLX_EXPORT opeStatus opeOpenLock(opeProcessInfo info, const char* name, opeHandle* lock);
HLX_EXPORT opeStatus opeCloseLock(opeProcessInfo info, opeHandle* lock);
// Takes the mutex: without time limit when flag bit 0 is set, else a try (27 with 258 when taken by
// another). A mutex whose previous owner ended without releasing it is taken, and that is success (0):
// the caller owns it and must unlock it like any other.
HLX_EXPORT opeStatus opeLock(opeProcessInfo info, opeHandle lock, uint32_t flags);
// 15 with 288 when the caller does not own it.
HLX_EXPORT opeStatus opeUnlock(opeProcessInfo info, opeHandle lock);

// Starts `program` with the arguments split at blanks (no shell, no quoting), detached from the
// caller's terminal. With keep flag 4 the process handle stays in the record (and the child stays a
// child whose exit code opeWaitProcess reads); without it the child is reaped by itself and leaves no
// zombie. A program that cannot be started gives 13 (2, 3, 5, ...).
HLX_EXPORT opeStatus opeStartProcess(opeProcessInfo info, uint32_t keepFlags, const char* program,
                                     const char* arguments, opeStartedProcess* started);
// Waits without time limit for a program started with its handle kept; reads the exit code and
// closes the handle (the record is not changed).
HLX_EXPORT opeStatus opeWaitProcess(opeProcessInfo info, opeStartedProcess started, uint32_t* exitCode);
// Terminates a program started with its handle kept (15 otherwise) and clears the record.
HLX_EXPORT opeStatus opeKillProcess(opeProcessInfo info, opeStartedProcess* started);

// 15 for a negative count.
HLX_EXPORT opeStatus opeSleep(opeProcessInfo info, int32_t milliseconds);
HLX_EXPORT opeStatus opeGetTime(opeProcessInfo info, opeTime* time);

// The security attributes every create of the layer uses: the object belongs to the user alone
// (descriptor revision 1, mode 0600, as the store makes every object), length 12, not inherited.
HLX_EXPORT opeStatus opeObjectAttributes(opeSecurityAttributes* attributes, opeSecurityDescriptor* descriptor);

// The layer's trace hook: it writes nothing.
HLX_EXPORT void opeTrace(const char* format, ...);

namespace hlx::platform::ope {

// The full name of an object, prefix + application name + "@" + name, in UTF-8 (the names are ANSI
// text); false with the last error 206 when it is longer than kMaxObjectName, 1113 when it is not
// text of the ANSI code page.
bool fullObjectName(const char* prefix, const opeProcessInfo& info, const char* name, std::string* full);

struct ErrorRow {
    uint32_t error;
    uint16_t code;
};

// The status for a Windows error by one of the layer's mapping tables; errors not in the table give
// kOtherError. The error goes into the high half.
template <size_t N>
opeStatus mapError(const ErrorRow (&table)[N], uint32_t error) {
    for (const ErrorRow& row : table) {
        if (row.error == error) return makeStatus(row.code, error);
    }
    return makeStatus(kOtherError, error);
}

}  // namespace hlx::platform::ope
