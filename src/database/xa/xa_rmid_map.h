// The process-wide resource-manager table: each registered RMID with the system object (one use
// count held on it) and the service whose connection carries its requests, and its options.
//
// One lock serialises every operation on the table and is never held while a request travels: a
// lookup copies what the exchange needs into an XaServerRef, and the caller sends after the lock is
// left. The table is built at its load step; at unload, entries still present are traced ("XA:RMID
// map NOT empty!") and freed without releasing their system objects (whose list may be gone).
#pragma once

#include <cstdint>

#include "database/xa/xa_request.h"

class PiCoSystem;

namespace hlx::xa {

struct XaRmidEntry {
    PiCoSystem* system = nullptr;
    uint32_t service = 0;
    XaOpenOptions options;
};

// The result of a lookup: given back with releaseServerRef after use.
struct XaServerRef {
    uint32_t service = 0;
    uint32_t server = 0;  // 0 when none
    uint32_t system = 0;
};

// XA:findRMID: 0, or -5 (unknown RMID, no handle, no server handle). options may be null.
int32_t findRmid(int32_t rmid, XaServerRef* ref, XaOpenOptions* options);
// XA:updateRMID: 0, or -5 for an unknown RMID. options null: nothing replaced.
int32_t updateRmid(int32_t rmid, const XaOpenOptions* options);
// XA:addRMID: 0; -5 when the handle names no system object; -7 when the RMID is registered already
// (the existing entry and the object's use count unchanged).
int32_t addRmid(int32_t rmid, uint32_t system, uint32_t service, const XaOpenOptions* options);
// XA:deleteRMID: 0, or -5 for an unknown RMID.
int32_t deleteRmid(int32_t rmid);
// XA:getSrvHandle: 0, or 6 when the service has no server handle.
uint32_t getSrvHandle(XaServerRef* ref, uint32_t system, uint32_t service);
// Gives back the server handle of a reference (nothing when it has none).
void releaseServerRef(const XaServerRef& ref);

// The number of registered RMIDs (for tests and the unload report).
uint32_t rmidCount();

}  // namespace hlx::xa
