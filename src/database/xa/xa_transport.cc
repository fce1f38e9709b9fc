// Over the system object's server objects: the server handle is the server object's handle in the
// table of live server objects, kept valid by the use of the system object that getSrvHandle takes
// (a system object keeps its server objects until it ends).
#include "database/xa/xa_transport.h"

#include "comm/comm_codes.h"
#include "comm/pi_co_system.h"
#include "platform/return_codes.h"
#include "transport/pi_co_server.h"

namespace hlx::xa {
namespace {

constexpr uint32_t kNotConnected = 8409;
constexpr uint32_t kExistingServer = 3;  // getServer: an existing server only

uint32_t getSrvHandle(uint32_t system, uint32_t service) {
    PiCoSystem* object = nullptr;
    if (PiCoSystem::getObject(system, &object) != 0) return 0;
    PiCoServer* server = nullptr;
    if (object->getServer(service, &server, kExistingServer) != 0 || server == nullptr) {
        PiCoSystem::releaseObject(object);
        return 0;
    }
    return server->handle();  // the use of the object stays with the handle
}

uint32_t releaseSrvHandle(uint32_t system, uint32_t server) {
    if (server == 0) return hlx::rc::kInvalidHandle;
    PiCoSystem* object = nullptr;
    const uint32_t rc = PiCoSystem::getObject(system, &object);
    if (rc != 0) return rc;
    PiCoSystem::releaseObject(object);  // this lookup
    PiCoSystem::releaseObject(object);  // the use getSrvHandle took
    return 0;
}

uint32_t send(uint32_t server, const uint8_t* bytes, uint32_t length) {
    PiCoServer* s = PiCoServer::fromHandle(server);
    return s == nullptr ? kNotConnected : s->send(bytes, length);
}

uint32_t flush(uint32_t server) {
    PiCoServer* s = PiCoServer::fromHandle(server);
    return s == nullptr ? kNotConnected : s->flush();
}

uint32_t receive(uint32_t server, uint8_t* bytes, uint32_t* count, uint32_t atMost) {
    PiCoServer* s = PiCoServer::fromHandle(server);
    return s == nullptr ? kNotConnected : s->receive(bytes, count, atMost);
}

constexpr XaTransport kServerObjects{getSrvHandle, releaseSrvHandle, send, flush, receive};
const XaTransport* testTransport = nullptr;

}  // namespace

const XaTransport& xaTransport() { return testTransport != nullptr ? *testTransport : kServerObjects; }

void setXaTransportForTesting(const XaTransport* transport) { testTransport = transport; }

}  // namespace hlx::xa
