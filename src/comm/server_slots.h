// What a system object asks of the server objects in its 19 service slots.
//
// A slot holds the PiCoServer of one service (ids 0 to 18), made on demand by the object's
// connections and ended with the object. Two answers of a server are asked through these operations,
// so that tests can put servers of their own into slots: end it (disconnecting first:
// end-of-connection datastreams, its receive thread joined) and whether it is connected. By default a
// server object is deleted (its destructor disconnects it) and counts as connected while its
// PiCoServer::alive answers 0, which never waits on a connect in progress.
#pragma once

#include <cstdint>

class PiCoSecurityLink;
class PiCoServer;
class PiCoSystem;

namespace hlx::comm {

inline constexpr uint32_t kServiceSlots = 19;

struct ServerSlotOps {
    void (*destroy)(PiCoServer* server);       // disconnects and deletes the server object
    bool (*isConnected)(PiCoServer* server);   // true while its connection is open
};

// Installs the operations (null: the default; a null member takes the default's); they live as long
// as the library. Returns the previous.
const ServerSlotOps* setServerSlotOps(const ServerSlotOps* ops);
// The operations in force, every member set.
ServerSlotOps serverSlotOps();

namespace testing {

// Puts a server object into the slot of a service (0 to 18), as the object's connections would.
void putServer(PiCoSystem& system, uint32_t service, PiCoServer* server);
// Points the object's connections at another start-server exchange (null: none).
void setSecurityLink(PiCoSystem& system, PiCoSecurityLink* link);

}  // namespace testing

}  // namespace hlx::comm
