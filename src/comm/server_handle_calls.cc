// The server-handle calls (hlxCO_, reached by ordinal): plain access to the server object of one
// service of a system object for programs that run their own host conversations.
//
// A server handle is the server object's id in the table of live servers, never its address. Each
// hlxCO_GetSrvHandle keeps one use count of the server's system object (which keeps the server
// alive) and records it under the id; hlxCO_ReleaseSrvHandle gives back one recorded count. Every
// call finds the server through that record under the list lock and holds one more use count of the
// system object for its own run, so a handle whose counts were all given back (or that was never
// issued) finds nothing: 4010, and 6 for the release. Plain forms trace on "Comm-SPI", the A and W
// forms on "Comm-API".
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "comm/api_frame.h"
#include "comm/comm_codes.h"
#include "comm/pi_co_system.h"
#include "hlx/hlxnl.h"
#include "os/critical_section.h"
#include "service/api_text_forms.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"
#include "transport/pi_co_server.h"

namespace rc = hlx::comm::rc;

namespace {

constexpr uint32_t kInvalidHandle = 6;  // ERROR_INVALID_HANDLE: the release of a null or unknown handle

// The use counts that hlxCO_GetSrvHandle kept, per server id, read and changed under the list lock.
struct IssuedHandle {
    PiCoSystem* owner = nullptr;
    uint32_t system = 0;      // the owner's system handle
    uint32_t references = 0;  // counts kept and not yet given back
};

std::unordered_map<uint32_t, IssuedHandle>& issuedHandles() {
    static auto* table = new std::unordered_map<uint32_t, IssuedHandle>();
    return *table;
}

// The server of an issued handle with one use count of its system object for the call (given back
// when the call leaves); null when the handle names no issued handle.
class ServerUse {
  public:
    explicit ServerUse(uint32_t handle) {
        if (handle == 0) return;
        hlx::os::CriticalSectionGuard guard(PiCoSystem::objectListLock());
        auto found = issuedHandles().find(handle);
        if (found == issuedHandles().end()) return;
        PiCoServer* live = PiCoServer::fromHandle(handle);
        if (live == nullptr) return;
        owner_ = found->second.owner;
        owner_->incUseCount();
        server_ = live;
    }
    ~ServerUse() {
        if (owner_ != nullptr) PiCoSystem::releaseObject(owner_);
    }
    ServerUse(const ServerUse&) = delete;
    ServerUse& operator=(const ServerUse&) = delete;

    PiCoServer* get() const { return server_; }

  private:
    PiCoSystem* owner_ = nullptr;
    PiCoServer* server_ = nullptr;
};

// The frame of a call that returns a pointer: its exit record shows the pointer.
template <class T>
using PointerFrame = hlx::service::CallFrame<ScopeTrace::kPointer, T*>;

template <uint32_t N, class Operation>
uint32_t serverCall(const char (&name)[N], uint32_t handle, Operation&& operation) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, name);
    return traced(frame, [&]() -> uint32_t {
        ServerUse use(handle);
        if (use.get() == nullptr) return rc::kNoSuchObject;
        return operation(*use.get());
    });
}

}  // namespace

uint32_t hlxCO_GetSrvHandle(uint32_t system, uint32_t service) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, "hlxCO_GetSrvHandle");
    return traced(frame, [&]() -> uint32_t {
        PiCoSystem* object = nullptr;
        if (PiCoSystem::getObject(system, &object) != 0) return 0u;
        // Mode 0: the server is made when the slot is empty, so that a handle can be had before the
        // service is connected.
        PiCoServer* server = nullptr;
        if (object->getServer(service, &server, 0) != 0 || server == nullptr) {
            PiCoSystem::releaseObject(object);
            return 0u;
        }
        const uint32_t id = server->handle();
        hlx::os::CriticalSectionGuard guard(PiCoSystem::objectListLock());
        IssuedHandle& issued = issuedHandles()[id];
        issued.owner = object;
        issued.system = system;
        ++issued.references;
        return id;
    });
}

uint32_t hlxCO_ReleaseSrvHandle(uint32_t system, uint32_t server) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, "hlxCO_ReleaseSrvHandle");
    return traced(frame, [&]() -> uint32_t {
        if (server == 0) return kInvalidHandle;
        PiCoSystem* owner = nullptr;
        {
            hlx::os::CriticalSectionGuard guard(PiCoSystem::objectListLock());
            auto found = issuedHandles().find(server);
            if (found == issuedHandles().end()) return kInvalidHandle;
            // The handle belongs to the system it was taken on; another system's handle changes nothing.
            if (found->second.system != system) return rc::kNoSuchObject;
            owner = found->second.owner;
            if (--found->second.references == 0) issuedHandles().erase(found);
        }
        PiCoSystem::releaseObject(owner);
        return 0u;
    });
}

uint32_t hlxCO_ServerSend(uint32_t server, const uint8_t* bytes, uint32_t length) {
    return serverCall("hlxCO_ServerSend", server, [&](PiCoServer& live) { return live.send(bytes, length); });
}

uint32_t hlxCO_ServerFlush(uint32_t server) {
    return serverCall("hlxCO_ServerFlush", server, [](PiCoServer& live) { return live.flush(); });
}

uint32_t hlxCO_ServerReceive(uint32_t server, uint8_t* bytes, uint32_t* length, uint32_t atMost) {
    return serverCall("hlxCO_ServerReceive", server,
                      [&](PiCoServer& live) { return live.receive(bytes, length, atMost); });
}

uint32_t hlxCO_ServerIsAlive(uint32_t server) {
    return serverCall("hlxCO_ServerIsAlive", server, [](PiCoServer& live) { return live.alive(); });
}

uint8_t* hlxCO_GetServerSeeds(uint32_t server, uint8_t clientSeed[8], uint8_t serverSeed[8]) {
    PointerFrame<uint8_t> frame(dTraceCommSPI, "hlxCO_GetServerSeeds");
    return traced(frame, [&]() -> uint8_t* {
        ServerUse use(server);
        if (use.get() == nullptr) return nullptr;
        if (clientSeed != nullptr) std::memcpy(clientSeed, use.get()->clientSeed(), 8);
        if (serverSeed != nullptr) std::memcpy(serverSeed, use.get()->serverSeed(), 8);
        return serverSeed;
    });
}

char* hlxCO_GetLocalName(uint32_t server, char* text, uint32_t size) {
    PointerFrame<char> frame(dTraceCommSPI, "hlxCO_GetLocalName");
    return traced(frame, [&]() -> char* {
        ServerUse use(server);
        if (use.get() == nullptr) {
            if (text != nullptr && size != 0) text[0] = '\0';
            return text;
        }
        uint32_t port = 0;
        use.get()->getLocalAddr(text, size, &port);
        return text;
    });
}

char* hlxCO_GetLocalNameA(uint32_t server, char* text, uint32_t size) {
    PointerFrame<char> frame(dTraceCommAPI, "hlxCO_GetLocalNameA");
    return traced(frame, [&]() -> char* {
        char* result = hlxCO_GetLocalName(server, text, size);
        if (result != nullptr) NlTrnOemToChar(result, result, nullptr);
        return result;
    });
}

char16_t* hlxCO_GetLocalNameW(uint32_t server, char16_t* text, uint32_t size) {
    PointerFrame<char16_t> frame(dTraceCommAPI, "hlxCO_GetLocalNameW");
    return traced(frame, [&]() -> char16_t* {
        char* narrow = hlxCO_GetLocalName(server, reinterpret_cast<char*>(text), size);
        if (narrow == nullptr) return nullptr;
        uint32_t length = 0;
        if (convertAnsiToWideInPlace(narrow, size, &length, nullptr) != 0) return nullptr;
        return text;
    });
}
