#include "database/xa/xa_rmid_map.h"

#include <map>

#include "comm/pi_co_system.h"
#include "database/xa/xa_transport.h"
#include "hlx/hlx_xa.h"
#include "os/critical_section.h"
#include "os/init_order.h"
#include "platform/return_codes.h"
#include "service/trace_stream.h"

namespace hlx::xa {
namespace {

struct XaRmidMap {
    hlx::os::CriticalSection lock;
    std::map<int32_t, XaRmidEntry> entries;

    ~XaRmidMap() {
        // The system objects' list may have ended before this table: their use counts are left.
        if (!entries.empty() && dTraceComm.isActive()) dTraceComm << "XA:RMID map NOT empty!" << std::endl;
    }
};

__attribute__((init_priority(hlx::init::kXaRmidMap))) XaRmidMap rmidMap;

using Guard = hlx::os::CriticalSectionGuard;

void traceNotFound(const char* what, int32_t rmid) {
    if (dTraceComm.isActive()) dTraceComm << what << rmid << " NOT found!" << std::endl;
}

}  // namespace

uint32_t getSrvHandle(XaServerRef* ref, uint32_t system, uint32_t service) {
    ref->service = service;
    ref->system = system;
    ref->server = xaTransport().getSrvHandle(system, service);
    if (ref->server != 0) return 0;
    if (dTraceComm.isActive()) {
        dTraceComm << "XA:getSrvHandle sys=" << system << " srv=" << service << " failed!" << std::endl;
    }
    return hlx::rc::kInvalidHandle;
}

void releaseServerRef(const XaServerRef& ref) {
    if (ref.server != 0) xaTransport().releaseSrvHandle(ref.system, ref.server);
}

int32_t findRmid(int32_t rmid, XaServerRef* ref, XaOpenOptions* options) {
    uint32_t system = 0;
    uint32_t service = 0;
    {
        Guard guard(rmidMap.lock);
        auto it = rmidMap.entries.find(rmid);
        if (it == rmidMap.entries.end()) {
            traceNotFound("XA:findRMID RMID=", rmid);
            return HLXXA_INVAL;
        }
        // The handle is read while the entry (and its use count) is certainly there.
        if (PiCoSystem::getHandle(it->second.system, &system) != 0) {
            if (dTraceComm.isActive()) {
                dTraceComm << "XA:findRMID RMID=" << rmid << " found, getHandle failed pSys="
                           << toHex(static_cast<const void*>(it->second.system)) << std::endl;
            }
            return HLXXA_INVAL;
        }
        service = it->second.service;
        if (options != nullptr) *options = it->second.options;
    }
    // The server handle is asked for after the lock is left: it takes the system list's lock, and
    // it names the object by its handle, which finds nothing once the object has ended.
    return getSrvHandle(ref, system, service) == 0 ? HLXXA_OK : HLXXA_INVAL;
}

int32_t updateRmid(int32_t rmid, const XaOpenOptions* options) {
    Guard guard(rmidMap.lock);
    auto it = rmidMap.entries.find(rmid);
    if (it == rmidMap.entries.end()) {
        traceNotFound("XA:updateRMID RMID=", rmid);
        return HLXXA_INVAL;
    }
    if (options != nullptr) it->second.options = *options;
    return HLXXA_OK;
}

int32_t addRmid(int32_t rmid, uint32_t system, uint32_t service, const XaOpenOptions* options) {
    PiCoSystem* object = nullptr;
    if (PiCoSystem::getObject(system, &object) != 0) {
        if (dTraceComm.isActive()) {
            dTraceComm << "XA:addRMID RMID=" << rmid << " sys=" << system << " getObject failed!     " << std::endl;
        }
        return HLXXA_INVAL;
    }
    XaRmidEntry entry;
    entry.system = object;
    entry.service = service;
    if (options != nullptr) entry.options = *options;
    bool inserted;
    {
        Guard guard(rmidMap.lock);
        inserted = rmidMap.entries.emplace(rmid, entry).second;
    }
    if (inserted) return HLXXA_OK;
    if (dTraceComm.isActive()) {
        dTraceComm << "XA:addRMID RMID=" << rmid << " sys=" << system << " insert failed!" << std::endl;
    }
    PiCoSystem::releaseObject(object);
    return HLXXA_RMFAIL;
}

int32_t deleteRmid(int32_t rmid) {
    PiCoSystem* object = nullptr;
    {
        Guard guard(rmidMap.lock);
        auto it = rmidMap.entries.find(rmid);
        if (it == rmidMap.entries.end()) {
            traceNotFound("XA:deleteRMID RMID=", rmid);
            return HLXXA_INVAL;
        }
        object = it->second.system;
        rmidMap.entries.erase(it);
    }
    // Released after the lock is left: the last release ends the object and its connections.
    PiCoSystem::releaseObject(object);
    return HLXXA_OK;
}

uint32_t rmidCount() {
    Guard guard(rmidMap.lock);
    return static_cast<uint32_t>(rmidMap.entries.size());
}

}  // namespace hlx::xa
