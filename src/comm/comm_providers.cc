#include "comm/comm_providers.h"

#include <string>

#include "comm/pi_co_system.h"
#include "config/pi_co_scfg.h"
#include "nls/convert/nl_convert_providers.h"

namespace {

void addObjectRef(PiCoSystem* system) { PiCoSystem::addObjectRef(system); }

void releaseObject(PiCoSystem* system) { PiCoSystem::releaseObject(system); }

bool defaultSystemName(std::string* name) {
    PiString system;
    if (PiCoSCfg().getDefaultSystemName(system, nullptr) != 0) return false;
    *name = std::string(system.data(), system.size());
    return !name->empty();
}

uint32_t create(const char* systemName, PiCoSystem** out) { return PiCoSystem::create(out, systemName, nullptr); }

PiCoSystem* mostRecentObject() {
    PiCoSystem* object = nullptr;
    return PiCoSystem::getMostRecentObject(&object) == 0 ? object : nullptr;
}

}  // namespace

void registerCommProviders() {
    // The download comes with the host connection of the system object; until then the core's
    // default answers for it.
    nlSetSystemsProvider({&addObjectRef, &releaseObject, &mostRecentObject, &defaultSystemName, &create, nullptr});
}
