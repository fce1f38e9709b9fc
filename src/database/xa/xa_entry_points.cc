// The ten entry points of the switch: open and close of an RMID's system object, the six transaction
// verbs over one shared flow, recover, and complete (not offered).
#include <cstring>
#include <memory>
#include <new>

#include "database/xa/xa_exchange.h"
#include "database/xa/xa_open_string.h"
#include "database/xa/xa_recover_walk.h"
#include "database/xa/xa_request.h"
#include "database/xa/xa_rmid_map.h"
#include "hlx/hlx_xa.h"
#include "hlx/hlxco.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"

namespace {

using hlx::service::CallFrameSigned;
using hlx::xa::XaOpenOptions;
using hlx::xa::XaRequest;
using hlx::xa::XaServerRef;
using namespace hlx::xa::layout;

constexpr uint32_t kDatabaseService = 5;
constexpr uint64_t kRecoverBytesPerXid = 280;

int32_t openRmid(const char* openString, int32_t rmid, int32_t flags) {
    if (dTraceComm.isActive()) dTraceComm << "XA:open RMID=" << rmid << " flags=" << flags << std::endl;
    // RMID 0 is refused here, before any system object exists that would need cleaning up.
    if (openString == nullptr || rmid == 0) return HLXXA_INVAL;
    hlx::xa::OpenFields fields;
    if (hlx::xa::parseOpenString(openString, &fields) != HLXXA_OK) return HLXXA_INVAL;
    if (dTraceComm.isActive()) {
        // The password is deliberately absent from this line.
        dTraceComm << "XA:open sys=" << fields.system << " uid=" << fields.userId << " dbn=" << fields.database
                   << std::endl;
    }
    uint32_t system = 0;
    if (hlxCO_CreateSystem(fields.system.c_str(), &system) != 0) return HLXXA_INVAL;
    XaRequest request;
    request.buildOpen(fields.database);

    bool connected = false;
    XaServerRef ref;
    // Every step that can fail after the system object exists sits in this lambda, so one place
    // below cleans up. `connected` records whether a server reference may have been taken.
    auto opened = [&] {
        // User and password must be set before the connect that uses them. An empty field is
        // skipped, leaving the system object's own setting in force.
        if (!fields.userId.empty() && hlxCO_SetUserIDEx(system, fields.userId.c_str()) != 0) return false;
        if (!fields.password.empty() && hlxCO_SetPassword(system, fields.password.c_str()) != 0) return false;
        if (hlxCO_Connect(system, kDatabaseService, 0) != 0) return false;
        connected = true;
        hlx::xa::getSrvHandle(&ref, system, kDatabaseService);  // none: the exchange fails
        int32_t status = 0;
        if (hlx::xa::sendRecv(ref.server, request.bytes(), request.length(), &status, nullptr, nullptr) != 0) {
            return false;
        }
        // Two results must both be good: the exchange itself, and the status the host put in its
        // reply.
        return status == HLXXA_OK;
    };
    if (!opened()) {
        if (connected) hlx::xa::releaseServerRef(ref);
        hlxCO_DeleteSystem(system);
        return HLXXA_RMFAIL;
    }
    // The reference served only the open request. The map entry is made from the system and
    // service, and later calls get their own reference through findRmid.
    hlx::xa::releaseServerRef(ref);
    const int32_t rc = hlx::xa::addRmid(rmid, system, kDatabaseService, nullptr);
    if (rc == HLXXA_OK) return HLXXA_OK;
    // Registered already: the old entry stays in force, and the new object is not kept.
    hlxCO_Disconnect(system, kDatabaseService, 0);
    hlxCO_DeleteSystem(system);
    // HLXXA_RMFAIL from addRmid is the answer for an RMID already registered, so a repeated open
    // succeeds. Any other failure is reported as HLXXA_RMFAIL.
    return rc == HLXXA_RMFAIL ? HLXXA_OK : HLXXA_RMFAIL;
}

int32_t closeRmid(const char* closeString, int32_t rmid, int32_t flags) {
    if (dTraceComm.isActive()) {
        // Transaction managers often pass the open string here: its length only.
        dTraceComm << "XA:close RMID=" << rmid << " flags=" << flags
                   << " info length=" << (closeString != nullptr ? static_cast<uint32_t>(std::strlen(closeString)) : 0u)
                   << std::endl;
    }
    // The close string must be present, but its content plays no part in finding or closing the
    // RMID.
    if (closeString == nullptr) return HLXXA_INVAL;
    XaServerRef ref;
    if (hlx::xa::findRmid(rmid, &ref, nullptr) != HLXXA_OK) return HLXXA_INVAL;
    hlxCO_Disconnect(ref.system, ref.service, 0);
    hlx::xa::releaseServerRef(ref);
    // The entry leaves the map before its system object is deleted, so that the map does not name
    // an object that is gone.
    hlx::xa::deleteRmid(rmid);
    hlxCO_DeleteSystem(ref.system);
    return HLXXA_OK;
}

// Shared by start, end, rollback, prepare, commit and forget, which differ only in their request
// identifier. A failed exchange gives HLXXA_RMERR; otherwise the status from the host is returned
// unchanged as the XA result.
int32_t commonFlow(uint16_t requestId, const hlx_xa_xid* xid, int32_t rmid, int32_t flags) {
    if (xid == nullptr) return HLXXA_INVAL;
    if (dTraceComm.isActive()) {
        dTraceComm << "XA:commonflow request=" << hlx::xa::requestName(requestId)
                   << " xid=" << toHexBytes(reinterpret_cast<const unsigned char*>(xid->data), kXidDataSize)
                   << " RMID=" << rmid << " flags=" << flags << std::endl;
    }
    XaServerRef ref;
    XaOpenOptions options;
    // From here on a server reference is held, and it must be released on each path out.
    if (hlx::xa::findRmid(rmid, &ref, &options) != HLXXA_OK) return HLXXA_INVAL;
    XaRequest request;
    // The options kept with the RMID are handed over for every verb, not just start; the choice of
    // what to send is left to the builder.
    request.buildTransaction(requestId, *xid, rmid, static_cast<uint32_t>(flags), &options);
    int32_t status = 0;
    const uint32_t rc = hlx::xa::sendRecv(ref.server, request.bytes(), request.length(), &status, nullptr, nullptr);
    hlx::xa::releaseServerRef(ref);
    return rc != 0 ? HLXXA_RMERR : status;
}

int32_t recoverXids(hlx_xa_xid* xids, int32_t count, int32_t rmid, int32_t flags) {
    if (dTraceComm.isActive()) {
        dTraceComm << "XA:recover RMID=" << rmid << " count=" << count << " flags=" << flags << std::endl;
    }
    if (xids == nullptr || count < 1) return HLXXA_INVAL;
    XaServerRef ref;
    if (hlx::xa::findRmid(rmid, &ref, nullptr) != HLXXA_OK) return HLXXA_INVAL;
    // Each xid gets 280 bytes, twice its 140 on the wire, and one extra share leaves room for the
    // parameter head. A count of 10 gives 11 x 280 = 3080 bytes. The sum is 64-bit because a large
    // count would overflow 32 bits.
    uint64_t size = (static_cast<uint64_t>(count) + 1) * kRecoverBytesPerXid;
    // The count comes from the caller and can ask for a huge buffer, so a failed allocation
    // becomes a return code instead of an exception crossing the C-style entry point.
    std::unique_ptr<uint8_t[]> reply(new (std::nothrow) uint8_t[size]);
    if (!reply) {
        if (dTraceComm.isActive()) dTraceComm << "XA:recover new len=" << size << std::endl;
        hlx::xa::releaseServerRef(ref);
        return HLXXA_RMFAIL;
    }
    XaRequest request;
    request.buildRecover(rmid, count, static_cast<uint32_t>(flags));
    int32_t status = 0;
    // `size` goes in as the capacity of the buffer and comes back as the bytes received, which is
    // what the checks and the walk below use.
    const uint32_t rc = hlx::xa::sendRecv(ref.server, request.bytes(), request.length(), &status, reply.get(), &size);
    hlx::xa::releaseServerRef(ref);
    if (rc != 0) return HLXXA_RMFAIL;
    // A negative status is the host's XA error and is passed on. Otherwise the result comes from
    // walking the reply.
    if (status < 0) return status;
    // Fewer than 6 bytes cannot hold even the length and code point of one parameter.
    if (size < kParameterHead) {
        if (dTraceComm.isActive()) dTraceComm << "XA:recover no xid info llcp returned" << std::endl;
        return HLXXA_RMERR;
    }
    return hlx::xa::walkRecoverReply(reply.get(), size, xids, count);
}

// The frame of a transaction verb: its own scope trace around the shared flow.
template <uint32_t N>
int32_t verb(const char (&name)[N], uint16_t requestId, const hlx_xa_xid* xid, int32_t rmid, int32_t flags) {
    CallFrameSigned frame(dTraceComm, name);
    return traced(frame, [&] { return commonFlow(requestId, xid, rmid, flags); });
}

}  // namespace

int32_t hlxXA_open(char* openString, int32_t rmid, int32_t flags) {
    CallFrameSigned frame(dTraceComm, "XA:open");
    return traced(frame, [&] { return openRmid(openString, rmid, flags); });
}

int32_t hlxXA_close(char* closeString, int32_t rmid, int32_t flags) {
    CallFrameSigned frame(dTraceComm, "XA:close");
    return traced(frame, [&] { return closeRmid(closeString, rmid, flags); });
}

// The verbs pass the xid on as it is; commonFlow refuses a null one before it is read.
int32_t hlxXA_start(hlx_xa_xid* xid, int32_t rmid, int32_t flags) {
    return verb("XA:start", kRequestStart, xid, rmid, flags);
}

int32_t hlxXA_end(hlx_xa_xid* xid, int32_t rmid, int32_t flags) { return verb("XA:end", kRequestEnd, xid, rmid, flags); }

int32_t hlxXA_rollback(hlx_xa_xid* xid, int32_t rmid, int32_t flags) {
    return verb("XA:rollback", kRequestRollback, xid, rmid, flags);
}

int32_t hlxXA_prepare(hlx_xa_xid* xid, int32_t rmid, int32_t flags) {
    return verb("XA:prepare", kRequestPrepare, xid, rmid, flags);
}

int32_t hlxXA_commit(hlx_xa_xid* xid, int32_t rmid, int32_t flags) {
    return verb("XA:commit", kRequestCommit, xid, rmid, flags);
}

int32_t hlxXA_forget(hlx_xa_xid* xid, int32_t rmid, int32_t flags) {
    return verb("XA:forget", kRequestForget, xid, rmid, flags);
}

int32_t hlxXA_recover(hlx_xa_xid* xids, int32_t count, int32_t rmid, int32_t flags) {
    CallFrameSigned frame(dTraceComm, "XA:recover");
    return traced(frame, [&] { return recoverXids(xids, count, rmid, flags); });
}

// Every call is answered with HLXXA_PROTO, and neither the handle nor the result is read or
// written.
int32_t hlxXA_complete(int32_t* /*handle*/, int32_t* /*result*/, int32_t rmid, int32_t /*flags*/) {
    CallFrameSigned frame(dTraceComm, "XA:complete");
    return traced(frame, [&] {
        if (dTraceComm.isActive()) dTraceComm << "XA:complete RMID=" << rmid << std::endl;
        return HLXXA_PROTO;
    });
}
