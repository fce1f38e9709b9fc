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

}  // namespace

void registerCommProviders() {
    // The most recently signed-on object and the download come with the system object list and the
    // host connection of the download; until then the core's defaults answer for them.
    nlSetSystemsProvider({&addObjectRef, &releaseObject, nullptr, &defaultSystemName, &create, nullptr});
}
