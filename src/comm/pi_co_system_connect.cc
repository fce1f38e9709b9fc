// The connections of a system object: its server objects by service, signon and connect with the
// retry after security failures, disconnect, the connected state, the work queue, and the socket and
// buffering options of each service's connection parameters.
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "comm/comm_codes.h"
#include "comm/pi_co_system.h"
#include "comm/security_flows.h"
#include "config/pi_co_scfg.h"
#include "platform/pi_string.h"
#include "service/call_frame.h"
#include "service/sv_message.h"
#include "service/trace_stream.h"
#include "transport/pi_co_server.h"

using namespace hlx::comm::rc;

namespace {

// The modes of getServer. Its switch names the other three, so kMakeServer and any unknown value
// take the default branch, which makes the server if the slot is empty.
constexpr uint32_t kMakeServer = 0;
constexpr uint32_t kMakeUnlessLive = 1;
constexpr uint32_t kLiveOnly = 2;
constexpr uint32_t kExistingOnly = 3;
// These two stand for groups of slots. isConnected tests the slot range first, so both values must
// stay at or above kServiceSlots or they would be taken for a single slot.
constexpr uint32_t kAnyService = 100;
constexpr uint32_t kAllServices = 101;
constexpr uint32_t kNameService = 0;      // the slot of connections by service name and port
constexpr uint32_t kMaxAttempts = 5;      // connect attempts, forced validations between them
constexpr uint32_t kPromptNever = 2;
constexpr uint32_t kPortLookupNever = 2;  // the port comes from the override only
constexpr uint32_t kPersistent = 0;
// 2 to the power 31 less 1. The send limit setters store it in place of a 0 argument.
constexpr uint32_t kUnlimited = 2147483647;

uint32_t flag(uint32_t on) { return on != 0 ? 1 : 0; }

// Sets or clears the given bit and leaves the other flags as they were. Any nonzero value counts
// as on.
void setBit(PiCoTuning& tuning, uint32_t bit, uint32_t on) {
    tuning.flags = on != 0 ? (tuning.flags | bit) : (tuning.flags & ~bit);
}

bool isSecurityCode(uint32_t rc) { return rc >= kFirstSecurityCode && rc <= kLastSecurityCode; }

}  // namespace

// Finds the server object of one service slot and, depending on the mode, makes it first. Connect,
// disconnect, the state query, the work queue and the options get their servers here, so the mode
// is where they differ. The object is stored in the slot, so options set before a connect are
// found by that connect.
uint32_t PiCoSystem::getServer(uint32_t service, PiCoServer** out, uint32_t mode) {
    hlx::service::CallFrameRc frame(dTraceCommSystem, "sysobj getServer");
    return traced(frame, [&]() -> uint32_t {
        const bool tracing = dTraceCommSystem.isActive();
        if (tracing) {
            dTraceCommSystem << attrs_.traceLabel << " : getServer service=" << service << ", connState=" << mode
                             << std::endl;
        }
        if (out == nullptr) {
            if (tracing) dTraceCommSystem << attrs_.traceLabel << " : BUG: sysobj getServer, ppServer is NULL!" << std::endl;
            return kUnexpected;
        }
        // The range check must come before servers_ is indexed. This return and the one above
        // leave the caller's pointer as it was; the later failures set it to null.
        if (service >= hlx::comm::kServiceSlots) {
            if (tracing) dTraceCommSystem << attrs_.traceLabel << " : getServer, service is INVALID!" << std::endl;
            return kInvalidService;
        }
        const hlx::comm::ServerSlotOps& ops = hlx::comm::serverSlotOps();
        // Held until the lambda returns, so that looking at the slot and filling it are one step.
        // Without it two threads could both find the slot empty and each make a server. It is
        // released before the caller uses the server, so connecting and disconnecting run outside
        // this lock.
        hlx::os::CriticalSectionGuard guard(objectLock_);
        PiCoServer* server = servers_[service];
        *out = nullptr;
        switch (mode) {
            case kExistingOnly:
                if (server == nullptr) return kNotConnected;
                break;
            case kLiveOnly:
                if (server == nullptr || !ops.isConnected(server)) return kNotConnected;
                break;
            case kMakeUnlessLive:
                // A live connection is refused with its own code and a null server. A server that
                // exists but is not connected falls through and is handed out like a new one.
                if (server != nullptr && ops.isConnected(server)) return kConnectionLive;
                [[fallthrough]];
            default:
                if (server == nullptr) {
                    // The nothrow form reports a failed allocation as null, which becomes a return
                    // code here. The server is given the address of this object's attributes, not
                    // a copy made here.
                    server = new (std::nothrow) PiCoServer(service, &attrs_);
                    if (server == nullptr) {
                        if (tracing) {
                            dTraceCommSystem << attrs_.traceLabel << " : getServer: FAILED TO new a PiCoServer svc "
                                             << service << std::endl;
                        }
                        // The slot is still empty at this point, so a later call tries the
                        // allocation again.
                        return kOutOfMemory;
                    }
                    if (tracing) {
                        dTraceCommSystem << attrs_.traceLabel << " : getServer: ALLOCATED new PiCoServer, svc="
                                         << service << std::endl;
                    }
                    servers_[service] = server;
                }
                break;
        }
        *out = server;
        return 0;
    });
}

// Runs the security signon, then records it, then stores the system if it is persistent. A failed
// signon returns before any of these steps and before the messages are cleared, so the caller can
// still read them.
uint32_t PiCoSystem::signon() {
    hlx::service::CallFrameRc frame(dTraceCommSystem, "sysobj signon");
    return traced(frame, [&]() -> uint32_t {
        const uint32_t rc = hlx::comm::securityFlows().signon(sec_);
        if (rc != 0) return rc;
        noteSignon();
        if (sec_.getPersistenceMode() == kPersistent && attrs_.config != nullptr) {
            // Overwrite is 0 and no environment is named. The save first tries for the system's
            // save mutex, so a signon can be held up here for as long as that time-out.
            attrs_.config->saveW(this, 0, nullptr);  // a system that cannot be stored still signed on
        }
        // Comes after the save so that messages left by an ignored save failure do not outlive a
        // successful signon.
        SvMessage::clearMessageList();
        return 0;
    });
}

// Signs on and connects, repeating both after a security failure. A failed signon ends the loop at
// once and is not counted. The server pointer is written on success alone, so callers clear it
// beforehand.
uint32_t PiCoSystem::connectLoop(PiCoServer* server, PiCoServer** out) {
    uint32_t failures = 0;
    for (;;) {
        uint32_t rc = signon();
        if (rc != 0) return rc;
        rc = server->connect();
        if (rc == 0) {
            if (out != nullptr) *out = server;
            return 0;
        }
        // The order of the tests matters: the counter goes up only for a security code with
        // prompting allowed. Five such failures in a row count 1, 2, 3, 4, each followed by a
        // forced validation and a new signon; the fifth reaches kMaxAttempts and its code is
        // returned. That makes five connects with four validations between them.
        if (getPromptMode() == kPromptNever || !isSecurityCode(rc) || ++failures >= kMaxAttempts) return rc;
        hlx::comm::securityFlows().forceValidate(sec_);
    }
}

// Connects one of the numbered services, making its server object if needed. The messages are
// cleared once more at the end, because a connect attempt after the last signon may have added
// some.
uint32_t PiCoSystem::connect(uint32_t service, PiCoServer** out) {
    hlx::service::CallFrameRc frame(dTraceCommSystem, "sysobj connect (by service)");
    return traced(frame, [&]() -> uint32_t {
        if (dTraceCommSystem.isActive()) {
            dTraceCommSystem << attrs_.traceLabel << " : connect service=" << service << std::endl;
        }
        if (out != nullptr) *out = nullptr;
        // Slot 0 needs a service name or a port, which this call does not take, so it is refused
        // here; getServer itself would accept it.
        if (service == kNameService) return kInvalidService;
        PiCoServer* server = nullptr;
        if (uint32_t rc = getServer(service, &server, kMakeServer)) return rc;
        if (uint32_t rc = connectLoop(server, out)) return rc;
        SvMessage::clearMessageList();
        return 0;
    });
}

// One body for the narrow and the wide call. Both instantiations are made by the two functions
// below, so the template can stay in this source file.
template <class Char>
uint32_t PiCoSystem::connectByNameAny(const Char* serviceName, uint32_t port, PiCoServer** out) {
    hlx::service::CallFrameRc frame(dTraceCommSystem, "sysobj connect (by svcname/port)");
    return traced(frame, [&]() -> uint32_t {
        PiString name;
        if (serviceName != nullptr) {
            // The branch is chosen at compile time, as each assignment fits one character type
            // only. A null name leaves the string empty.
            if constexpr (std::is_same_v<Char, char>) {
                name = serviceName;
            } else {
                name = PiWString(serviceName).toNarrow();
            }
        }
        if (dTraceCommSystem.isActive()) {
            dTraceCommSystem << attrs_.traceLabel << " : connect svcName='"
                             << (serviceName != nullptr ? name.c_str() : "NULL") << "', svcPort=" << port
                             << std::endl;
        }
        if (out != nullptr) *out = nullptr;
        // Without a port the name is needed to look one up, so a null or empty name is refused,
        // and so is a lookup mode that rules lookups out. With a nonzero port neither test
        // applies.
        if (port == 0) {
            if (name.empty()) return kInvalidService;
            if (attrs_.portLookupMode == kPortLookupNever) return kPortLookupOnly;
        }
        PiCoServer* server = nullptr;
        if (uint32_t rc = getServer(kNameService, &server, kMakeServer)) return rc;
        // Connections by name or port share slot 0, so a name given here replaces the one from an
        // earlier call. A null name leaves the earlier one in place.
        if (serviceName != nullptr) server->parms().setServiceName(name.c_str());
        if (port != 0) {
            server->parms().portOverride = port;
            // This changes the mode of the whole system object and not just this connection. After
            // a call with port 5000, a call with a name and port 0 returns kPortLookupOnly until
            // the mode is set to something else.
            attrs_.portLookupMode = kPortLookupNever;
        }
        return connectLoop(server, out);
    });
}

uint32_t PiCoSystem::connectByName(const char* serviceName, uint32_t port, PiCoServer** out) {
    return connectByNameAny(serviceName, port, out);
}

uint32_t PiCoSystem::connectByNameW(const char16_t* serviceName, uint32_t port, PiCoServer** out) {
    return connectByNameAny(serviceName, port, out);
}

// Disconnects one service or every slot. Servers are fetched with kExistingOnly, so one that
// exists is told to disconnect even if it is not connected at the moment.
uint32_t PiCoSystem::disconnect(uint32_t service, uint32_t force) {
    hlx::service::CallFrameRc frame(dTraceCommSystem, "sysobj disconnect");
    return traced(frame, [&]() -> uint32_t {
        const bool tracing = dTraceCommSystem.isActive();
        if (tracing) dTraceCommSystem << attrs_.traceLabel << " : disconnect service=" << service << std::endl;
        // Exactly 1 forces; any other nonzero value counts as not forced.
        const bool forced = force == 1;
        uint32_t rc = 0;
        if (service == kAllServices) {
            for (uint32_t id = 0; id < hlx::comm::kServiceSlots; ++id) {
                PiCoServer* server = nullptr;
                uint32_t found = getServer(id, &server, kExistingOnly);
                if (found == 0) {
                    if (tracing) dTraceCommSystem << attrs_.traceLabel << " : disconnect ALL: discon svc=" << id << std::endl;
                    found = server->disconnect(forced);
                } else if (found == kNotConnected) {
                    // An empty slot is no failure when all are disconnected, whereas the
                    // single-service branch returns kNotConnected for it. This test sees
                    // getServer's code only, so the same code from a server's own disconnect is
                    // kept.
                    found = 0;
                }
                // Keeps the first failure but goes on through the slots. If slot 2 fails with one
                // code and slot 5 with another, slot 2's code is returned and the slots after it
                // have still been asked to disconnect.
                if (rc == 0) rc = found;
            }
        } else if (service >= hlx::comm::kServiceSlots) {
            if (tracing) dTraceCommSystem << attrs_.traceLabel << " : INVALID service for sysobj disconnect!" << std::endl;
            return kInvalidService;
        } else {
            PiCoServer* server = nullptr;
            rc = getServer(service, &server, kExistingOnly);
            if (rc != 0) {
                if (tracing) {
                    dTraceCommSystem << attrs_.traceLabel
                                     << " : disconnect: service was not connected (getServer for it failed)" << std::endl;
                }
                return rc;
            }
            rc = server->disconnect(forced);
        }
        if (rc == 0) SvMessage::clearMessageList();
        return rc;
    });
}

// Answers for one slot, for any slot or for all of them. The count is optional and is written on
// failure too, when it may be above 0.
uint32_t PiCoSystem::isConnected(uint32_t service, uint32_t* count) {
    hlx::service::CallFrameRc frame(dTraceCommSystem, "sysobj isConnected");
    return traced(frame, [&]() -> uint32_t {
        if (dTraceCommSystem.isActive()) {
            dTraceCommSystem << attrs_.traceLabel << " : isConnected called with service=" << service << std::endl;
        }
        uint32_t connected = 0;
        uint32_t rc = 0;
        PiCoServer* server = nullptr;
        if (service < hlx::comm::kServiceSlots) {
            rc = getServer(service, &server, kLiveOnly);
            if (rc == 0) connected = 1;
        } else if (service == kAnyService || service == kAllServices) {
            uint32_t firstFailure = 0;
            for (uint32_t id = 0; id < hlx::comm::kServiceSlots; ++id) {
                const uint32_t found = getServer(id, &server, kLiveOnly);
                if (found == 0) {
                    ++connected;
                    // One live slot settles the question, so the count for kAnyService is 0 or 1.
                    if (service == kAnyService) break;
                } else if (firstFailure == 0) {
                    firstFailure = found;
                }
            }
            // The condition covers both tests joined by the and. For kAllServices the result is 0
            // only if every slot is live, slot 0 included: with three live slots and the rest
            // empty the count is 3 and the code is kNotConnected.
            rc = service == kAnyService && connected != 0 ? 0 : firstFailure;
        } else {
            if (dTraceCommSystem.isActive()) dTraceCommSystem << attrs_.traceLabel << " : isConnected: INVALID service!" << std::endl;
            rc = kInvalidService;
        }
        if (count != nullptr) *count = connected;
        return rc;
    });
}

// Returns the work queue of a connected service. The live check comes first, so a queue made
// earlier is not handed out while the service is disconnected.
uint32_t PiCoSystem::getServerWorkQueue(uint32_t service, PiCoServerWorkQueue** out) {
    hlx::service::CallFrameRc frame(dTraceCommSystem, "sysobj getServerWorkQueue");
    return traced(frame, [&]() -> uint32_t {
        if (out == nullptr) return kNullPointer;
        *out = nullptr;
        PiCoServer* server = nullptr;
        if (uint32_t rc = getServer(service, &server, kLiveOnly)) return rc;
        // The work-queue face of the slot's server, made once and kept with it.
        hlx::os::CriticalSectionGuard guard(objectLock_);
        // The queue has the same index as its server and is made around that server's pointer. The
        // lock is taken again because getServer released it on return; it keeps two callers from
        // both making a queue. workQueues_ owns the object, so the caller must not delete it.
        std::unique_ptr<PiCoServerWorkQueue>& queue = workQueues_[service];
        if (!queue) queue.reset(new (std::nothrow) PiCoServerWorkQueue(server));
        if (!queue) return kOutOfMemory;
        *out = queue.get();
        return 0;
    });
}

// Gives the queue as the return value. Null stands for every failure, and the code is lost.
PiCoServerWorkQueue* PiCoSystem::getServerWorkQueueValue(uint32_t service) {
    PiCoServerWorkQueue* queue = nullptr;
    return getServerWorkQueue(service, &queue) == 0 ? queue : nullptr;
}

// Shared by the option setters and getters. The result is null exactly when the code is nonzero.
// The failure text is written between the trace label and the code, which is why the texts start
// with a colon and end in "rc=".
PiCoServer* PiCoSystem::optionServer(uint32_t service, uint32_t mode, const char* failure, uint32_t* rc) {
    PiCoServer* server = nullptr;
    *rc = getServer(service, &server, mode);
    if (*rc == 0) return server;
    if (dTraceCommSystem.isActive()) dTraceCommSystem << attrs_.traceLabel << failure << *rc << std::endl;
    return nullptr;
}

// Applies a change to the connection parameters of a service that is not live. The server is made
// if needed, so options can be set before the first connect; on a live connection nothing is
// stored and kConnectionLive is returned.
template <class Field>
uint32_t PiCoSystem::setOption(uint32_t service, const char* failure, Field&& store) {
    uint32_t rc = 0;
    PiCoServer* server = optionServer(service, kMakeUnlessLive, failure, &rc);
    if (server != nullptr) store(server->parms());
    return rc;
}

// Reads an option whether or not the service is connected. Reading also makes a missing server, so
// afterwards the slot counts as existing for disconnect. The caller sees the fallback, not the
// code, when getServer fails, for instance on an invalid service.
template <class Field>
uint32_t PiCoSystem::getOption(uint32_t service, const char* failure, uint32_t fallback, Field&& read) {
    uint32_t rc = 0;
    PiCoServer* server = optionServer(service, kMakeServer, failure, &rc);
    return server != nullptr ? read(server->parms().tuning) : fallback;
}

uint32_t PiCoSystem::setNagling(uint32_t on, uint32_t service) {
    return setOption(service, " : setNagling, failed to getServer, rc=", [&](PiCoParms& parms) {
        setBit(parms.tuning, hlx::tuning::kNagleEnabled, on);
        // Switching on also zeroes the send cache and its threshold. Switching off does not bring
        // them back: a cache size of 4096 becomes 0 when this is set and stays 0 when it is
        // cleared, until it is set again.
        if (on != 0) {
            parms.tuning.sendCacheSize = 0;
            parms.tuning.sendThreshHold = 0;
        }
    });
}

uint32_t PiCoSystem::getNagling(uint32_t service) {
    return getOption(service, " : getNagling, failed to get server, rc=", 0,
                     [](const PiCoTuning& t) { return flag(t.nagleEnabled()); });
}

uint32_t PiCoSystem::setKeepAlive(uint32_t on, uint32_t service) {
    return setOption(service, " : setKeepAlive, failed to getServer, rc=",
                     [&](PiCoParms& parms) { setBit(parms.tuning, hlx::tuning::kKeepAlivesEnabled, on); });
}

uint32_t PiCoSystem::getKeepAlive(uint32_t service) {
    return getOption(service, " : getKeepAlive, failed to get server, rc=", 0,
                     [](const PiCoTuning& t) { return flag(t.keepAlivesEnabled()); });
}

// Both values go through one PiCoParms call, where most other setters write the tuning fields
// directly.
uint32_t PiCoSystem::setSendBufSizeAndThold(uint32_t size, uint32_t threshold, uint32_t service) {
    return setOption(service, " : setSendBufSizeAndThold, failed to getServer, rc=",
                     [&](PiCoParms& parms) { parms.setSendBufSizeAndThold(size, threshold); });
}

uint32_t PiCoSystem::getSendBufSize(uint32_t service) {
    return getOption(service, " : getSendBufSize, failed to get server, rc=", 0,
                     [](const PiCoTuning& t) { return t.sendCacheSize; });
}

uint32_t PiCoSystem::getSendNBytesThold(uint32_t service) {
    return getOption(service, " : getSendNBytesThold, failed to get server, rc=", 0,
                     [](const PiCoTuning& t) { return t.sendThreshHold; });
}

// A size of 0 means no limit and is stored as kUnlimited, so getSendMaxSize then returns
// 2147483647 and not 0.
uint32_t PiCoSystem::setSendMaxSize(uint32_t size, uint32_t service) {
    return setOption(service, " : setSendMaxSize, failed to getServer, rc=",
                     [&](PiCoParms& parms) { parms.tuning.sendMaxSize = size != 0 ? size : kUnlimited; });
}

// The fallback is the no-limit value, so a failed read looks the same as an unlimited size.
uint32_t PiCoSystem::getSendMaxSize(uint32_t service) {
    return getOption(service, " : getSendMaxSize, failed to get server, rc=", kUnlimited,
                     [](const PiCoTuning& t) { return t.sendMaxSize; });
}

// A count of 0 is replaced as in setSendMaxSize.
uint32_t PiCoSystem::setSendNSendsThold(uint32_t count, uint32_t service) {
    return setOption(service, " : setSendNSendsThold, failed to getServer, rc=",
                     [&](PiCoParms& parms) { parms.tuning.sendMaxCount = count != 0 ? count : kUnlimited; });
}

// The fallback here is 0, a value that setSendNSendsThold does not store.
uint32_t PiCoSystem::getSendNSendsThold(uint32_t service) {
    return getOption(service, " : getSendNSendsThold, failed to get server, rc=", 0,
                     [](const PiCoTuning& t) { return t.sendMaxCount; });
}

// The size is stored as given; 0 is not replaced as it is for the send limits.
uint32_t PiCoSystem::setReceiveBufSize(uint32_t size, uint32_t service) {
    return setOption(service, " : setReceiveBufSize, failed to getServer, rc=",
                     [&](PiCoParms& parms) { parms.tuning.recvCacheSize = size; });
}

uint32_t PiCoSystem::getReceiveBufSize(uint32_t service) {
    return getOption(service, " : getReceiveBufSize, failed to get server, rc=", 0,
                     [](const PiCoTuning& t) { return t.recvCacheSize; });
}

uint32_t PiCoSystem::setSendTimeout(uint32_t timeout, uint32_t service) {
    return setOption(service, " : setSendTimeout, failed to getServer, rc=",
                     [&](PiCoParms& parms) { parms.tuning.sendTimeout = timeout; });
}

uint32_t PiCoSystem::getSendTimeout(uint32_t service) {
    return getOption(service, " : getSendTimeout, failed to get server, rc=", 0,
                     [](const PiCoTuning& t) { return t.sendTimeout; });
}

uint32_t PiCoSystem::setReceiveTimeout(uint32_t timeout, uint32_t service) {
    return setOption(service, " : setReceiveTimeout, failed to getServer, rc=",
                     [&](PiCoParms& parms) { parms.tuning.recvTimeout = timeout; });
}

uint32_t PiCoSystem::getReceiveTimeout(uint32_t service) {
    return getOption(service, " : getReceiveTimeout, failed to get server, rc=", 0,
                     [](const PiCoTuning& t) { return t.recvTimeout; });
}

uint32_t PiCoSystem::setWSSendBufferSize(uint32_t size, uint32_t service) {
    return setOption(service, " : setWSSendBufferSize, failed to getServer, rc=",
                     [&](PiCoParms& parms) { parms.tuning.wsSendBufferSize = size; });
}

// A failed read gives kNotSet and not 0, so it cannot be taken for a stored size of 0.
// getWSRecvBufferSize does the same.
uint32_t PiCoSystem::getWSSendBufferSize(uint32_t service) {
    return getOption(service, " : getWSSendBufferSize, failed to get server, rc=", hlx::tuning::kNotSet,
                     [](const PiCoTuning& t) { return t.wsSendBufferSize; });
}

uint32_t PiCoSystem::setWSRecvBufferSize(uint32_t size, uint32_t service) {
    return setOption(service, " : setWSRecvBufferSize, failed to getServer, rc=",
                     [&](PiCoParms& parms) { parms.tuning.wsRecvBufferSize = size; });
}

uint32_t PiCoSystem::getWSRecvBufferSize(uint32_t service) {
    return getOption(service, " : getWSRecvBufferSize, failed to get server, rc=", hlx::tuning::kNotSet,
                     [](const PiCoTuning& t) { return t.wsRecvBufferSize; });
}

uint32_t PiCoSystem::setFlushSendsAll(uint32_t on, uint32_t service) {
    return setOption(service, " : setFlushSendsAll, failed to getServer, rc=",
                     [&](PiCoParms& parms) { setBit(parms.tuning, hlx::tuning::kFlushSendsAll, on); });
}

// The fallback is 1, so a failed read reports flushing as on, unlike the other two flag getters,
// which report 0.
uint32_t PiCoSystem::getFlushSendsAll(uint32_t service) {
    return getOption(service, " : getFlushSendsAll, failed to get server, rc=", 1,
                     [](const PiCoTuning& t) { return flag(t.flushSendsAll()); });
}
