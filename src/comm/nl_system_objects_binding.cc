// Registers the system objects with the converter core at load: the use counts of the object a
// conversion-table download goes through, and the object made for the default system. The most
// recently signed-on object and the download itself are not built yet (the core's defaults answer).
#include <string>

#include "comm/pi_co_system.h"
#include "config/pi_co_scfg.h"
#include "nls/convert/nl_convert_providers.h"
#include "platform/init_order.h"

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

struct Binding {
    Binding() { nlSetSystemsProvider({&addObjectRef, &releaseObject, nullptr, &defaultSystemName, &create, nullptr}); }
};

__attribute__((init_priority(hlx::init::kNlsCaches))) Binding gBinding;

}  // namespace
