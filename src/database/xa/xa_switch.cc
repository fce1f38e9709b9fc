// The switch record, GetXaSwitch, and the two calls with which a database client registers an RMID
// (and gets its open string) and removes it.
#include <cstring>

#include "database/xa/xa_open_string.h"
#include "database/xa/xa_request.h"
#include "database/xa/xa_rmid_map.h"
#include "hlx/hlx_xa.h"
#include "hlx/hlxco.h"
#include "platform/wiped_bytes.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"

namespace {

using hlx::service::CallFrameSigned;
using hlx::xa::XaOpenOptions;

// The entries are positional, so the entry points must stay in the order in which hlx_xa_switch
// declares them. GetXaSwitch gives out the address of this one record, which has static storage
// and so outlives each call.
const hlx_xa_switch XaSwitch = {"Orvalis",     0,           0,         hlxXA_open,     hlxXA_close,
                                hlxXA_start,   hlxXA_end,   hlxXA_rollback, hlxXA_prepare, hlxXA_commit,
                                hlxXA_recover, hlxXA_forget, hlxXA_complete};

// A field whose mask bit is clear is traced as an empty name or 0, so the trace never shows a
// value that the caller did not mark as given.
void traceOptions(const XaOpenOptions& o) {
    const uint32_t mask = o.mask();
    const std::string dbn((mask & HLXXA_OPT_DBN) != 0 ? o.dbn() : std::string_view());
    const std::string tmn((mask & HLXXA_OPT_TMN) != 0 ? o.tmn() : std::string_view());
    dTraceComm << "XA:addRMID opts=" << mask << " dbn=" << dbn
               << " rmto=" << ((mask & HLXXA_OPT_RMTO) != 0 ? o.rmto() : 0u)
               << " rmlk=" << ((mask & HLXXA_OPT_RMLK) != 0 ? o.rmlk() : 0u) << " tmn=" << tmn << std::endl;
}

// The open string of a signed-on system object, with the options' database name.
int32_t writeOpenString(uint32_t system, const XaOpenOptions* options, char* out) {
    hlx::xa::OpenFields fields;
    char name[hlx::xa::kSystemNameMax + 1] = {};
    // The size passed in counts the terminator: name has room for kSystemNameMax characters and a
    // NUL.
    uint32_t size = sizeof name;
    if (hlxCO_GetSystemName(system, name, &size) != 0) return HLXXA_INVAL;
    fields.system = name;
    hlx::platform::WipedBytes<hlx::xa::kUserIdMax + 1> userId;
    hlx::platform::WipedBytes<hlx::xa::kPasswordMax + 1> password;
    // Before a validated signon the object answers 8022, and there is no open string to give.
    if (hlxCO_GetUserIDPassword(system, reinterpret_cast<char*>(userId.bytes),
                                reinterpret_cast<char*>(password.bytes)) != 0) {
        return HLXXA_INVAL;
    }
    // Each buffer is one byte longer than its longest value. Setting that last byte ends both
    // strings whatever the call wrote, before they are used as C strings below.
    userId.bytes[hlx::xa::kUserIdMax] = 0;
    password.bytes[hlx::xa::kPasswordMax] = 0;
    fields.userId = reinterpret_cast<const char*>(userId.bytes);
    fields.password = reinterpret_cast<const char*>(password.bytes);
    // Without the DBN bit the database field keeps its default, even if the options carry text
    // there.
    if (options != nullptr && (options->mask() & HLXXA_OPT_DBN) != 0) fields.database = options->dbn();
    return hlx::xa::composeOpenString(fields, out);
}

// Copies the options, traces them, checks the names, and then takes one of two ways: system 0
// changes an RMID through updateRmid, any other value registers it through addRmid.
int32_t addRmidCall(int32_t rmid, uint32_t system, uint32_t service, const hlx_xa_open_options* given, char* out) {
    const XaOpenOptions options = XaOpenOptions::from(given);
    if (dTraceComm.isActive()) {
        dTraceComm << "XA:addRMID RMID=" << rmid << " hSys=" << system << " nSrv=" << service << std::endl;
        if (given != nullptr) traceOptions(options);
    }
    if (given != nullptr) {
        // The names need their NUL within their fields: nothing is read beyond them.
        const uint32_t mask = options.mask();
        // A name is checked only when its mask bit is set, so leftover bytes in an unselected
        // field do not cause a refusal.
        if (((mask & HLXXA_OPT_DBN) != 0 && !options.dbnTerminated()) ||
            ((mask & HLXXA_OPT_TMN) != 0 && !options.tmnTerminated())) {
            return HLXXA_INVAL;
        }
    }
    // A null pointer tells the map calls that no options came, which differs from options with an
    // empty mask.
    const XaOpenOptions* kept = given != nullptr ? &options : nullptr;
    // On this way service and out are not used: the caller's open string buffer stays as it was.
    if (system == 0) return hlx::xa::updateRmid(rmid, kept);
    if (out != nullptr) {
        // Composed before the registration, so a system object that is not signed on yields an
        // error and no RMID is added. A caller that passes no buffer skips this and needs no
        // signon here.
        const int32_t rc = writeOpenString(system, kept, out);
        if (rc != HLXXA_OK) return rc;
    }
    return hlx::xa::addRmid(rmid, system, service, kept);
}

}  // namespace

// The flags are ignored. A null sw is refused with HLXXA_INVAL before anything is written.
int32_t GetXaSwitch(int32_t /*flags*/, hlx_xa_switch** sw) {
    CallFrameSigned frame(dTraceComm, "XA:GetXaSwitch");
    return traced(frame, [&] {
        if (sw == nullptr) return HLXXA_INVAL;
        // Handed out for reading: the record lies in read-only memory.
        *sw = const_cast<hlx_xa_switch*>(&XaSwitch);
        return HLXXA_OK;
    });
}

int32_t hlxXA_addRMID(int32_t rmid, uint32_t system, uint32_t service, const hlx_xa_open_options* options,
                      char* openString) {
    CallFrameSigned frame(dTraceComm, "XA:addRMID");
    return traced(frame, [&] { return addRmidCall(rmid, system, service, options, openString); });
}

int32_t hlxXA_deleteRMID(int32_t rmid) {
    CallFrameSigned frame(dTraceComm, "XA:deleteMID");
    return traced(frame, [&] {
        if (dTraceComm.isActive()) dTraceComm << "XA:deleteRMID RMID=" << rmid << std::endl;
        return hlx::xa::deleteRmid(rmid);
    });
}
