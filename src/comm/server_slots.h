// What a system object asks of the server objects in its 19 service slots.
//
// A slot holds the PiCoServer of one service (ids 0 to 18), made on demand by the object's
// connections and ended with the object. The system object needs only two answers of a server: end
// it (disconnecting first: end-of-connection datastreams, its receive thread joined) and whether it
// is connected. By default a server object is deleted (its destructor disconnects it) and none counts
// as connected until the server object answers that; tests install their own.
#pragma once

#include <cstdint>

class PiCoServer;
class PiCoSystem;

namespace hlx::comm {

inline constexpr uint32_t kServiceSlots = 19;

struct ServerSlotOps {
    void (*destroy)(PiCoServer* server);       // disconnects and deletes the server object
    bool (*isConnected)(PiCoServer* server);   // true while its connection is open
};

// Installs the operations (null: the default); they live as long as the library. Returns the previous.
const ServerSlotOps* setServerSlotOps(const ServerSlotOps* ops);

namespace testing {

// Puts a server object into the slot of a service (0 to 18), as the object's connections would.
void putServer(PiCoSystem& system, uint32_t service, PiCoServer* server);

}  // namespace testing

}  // namespace hlx::comm
