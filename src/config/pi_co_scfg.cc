/*
 * Manages environments and host systems by passing requests to one configuration key, key_, the
 * only state an object holds. Many ANSI methods widen their texts and call their W twin, so the
 * real work and tracing sit in the W form; others go straight to the key's own ANSI operation.
 * System operations first settle which environment is meant, then read or write below it, while
 * connected systems live in a volatile branch that takes the place of an environment. Removing a
 * system or switching the active environment ends in a hook call, made after the key has been
 * changed.
 */
#include "config/pi_co_scfg.h"
#include "config/scfg_codes.h"

#include <algorithm>
#include <cstring>

#include "service/trace_stream.h"

using namespace hlx::config::scfg;
using hlx::config::WideArgument;

namespace {

// Passed where the key expects an environment name, so connected systems get a branch of their
// own: for system HOSTA the path becomes Environments\Connected Systems\HOSTA. Changing the text
// would cut removal, status and user ID lookups off from entries already stored.
constexpr const char16_t* kConnectedSystems = u"Connected Systems";

// Makes wide text printable in a trace line. A null pointer becomes the word NULL, so callers can
// trace their arguments without testing them first.
PiString narrow(const char16_t* text) {
    return text != nullptr ? PiWString(text).toNarrow() : PiString("NULL");
}

}  // namespace

// The key defaults to ordinary persistence. Methods that deal with connected systems name the
// volatile section in each call instead of changing the key, so no call leaves it in a state that
// affects the next one.
PiCoSCfg::PiCoSCfg() : key_(u"", u"Communication", kScopeCurrentUser, kPathRoot, kPersistenceOrdinary) {}

PiCoSCfg::~PiCoSCfg() = default;

// Compares the keys alone, as there is no other member that could differ.
bool PiCoSCfg::operator==(const PiCoSCfg& other) const {
    return key_ == other.key_;
}
bool PiCoSCfg::operator!=(const PiCoSCfg& other) const {
    return !(*this == other);
}

// ---- Forwarders ----

uint32_t PiCoSCfg::removeEnvironment(const char* environment) {
    // The WideArgument temporary lives until the end of the full expression, so the pointer from
    // get() stays valid for the whole call. Storing that pointer in a variable first would leave
    // it dangling. The other ANSI forms that convert their arguments rely on the same rule.
    return removeEnvironmentW(WideArgument(environment).get());
}

uint32_t PiCoSCfg::removeEnvironmentW(const char16_t* environment) {
    uint32_t rc = key_.deleteEnvironmentW(environment);
    // Testing isActive() before building the line avoids the conversion in narrow() when tracing
    // is off. Tracing never alters rc, which goes back to the caller unchanged.
    if (rc != 0 && dTraceComm.isActive()) {
        dTraceComm << "scfg:removeEnvironment rc=" << rc << " env=" << narrow(environment) << std::endl;
    }
    return rc;
}

uint32_t PiCoSCfg::getConfigSystemList(std::vector<PiString>& names, const char* environment) {
    return key_.getConfigSystemList(names, environment);
}
uint32_t PiCoSCfg::getConfigSystemListW(std::vector<PiWString>& names, const char16_t* environment) {
    return key_.getConfigSystemListW(names, environment);
}
uint32_t PiCoSCfg::getNumEnvironments(uint32_t* count) {
    return key_.getNumEnvironments(count);
}
uint32_t PiCoSCfg::getEnvironment(uint32_t index, PiString& name) {
    return key_.getEnvironment(index, name);
}
uint32_t PiCoSCfg::getEnvironmentW(uint32_t index, PiWString& name) {
    return key_.getEnvironmentW(index, name);
}
uint32_t PiCoSCfg::environmentIsAvailable(const char* environment, int32_t* flag) {
    return key_.environmentIsAvailable(environment, flag);
}
uint32_t PiCoSCfg::environmentIsAvailableW(const char16_t* environment, int32_t* flag) {
    return key_.environmentIsAvailableW(environment, flag);
}
uint32_t PiCoSCfg::systemIsAvailable(const char* environment, const char* system, int32_t* flag) {
    // The argument order changes here: this class takes environment, system, flag, while the key
    // takes system, flag, environment. Both names have the same type, so the compiler would not
    // notice a swap.
    return key_.systemIsAvailable(system, flag, environment);
}
uint32_t PiCoSCfg::systemIsAvailableW(const char16_t* environment, const char16_t* system, int32_t* flag) {
    return key_.systemIsAvailableW(system, flag, environment);
}

uint32_t PiCoSCfg::createEnvironment(const char* environment) {
    uint32_t rc = key_.createEnvironment(environment);
    if (rc != 0 && dTraceComm.isActive()) {
        dTraceComm << "scfg:createEnvironment rc=" << rc
                   << " env=" << (environment != nullptr ? environment : "NULL") << std::endl;
    }
    return rc;
}

uint32_t PiCoSCfg::createEnvironmentW(const char16_t* environment) {
    uint32_t rc = key_.createEnvironmentW(environment);
    if (rc != 0 && dTraceComm.isActive()) {
        dTraceComm << "scfg:createEnvironmentW rc=" << rc << " env=" << narrow(environment) << std::endl;
    }
    return rc;
}

// The hook runs only once the key has accepted the new environment; on failure the key's code is
// returned and the hook is not called. The hook's own result is ignored, so success is reported as
// 0 whatever it returns.
uint32_t PiCoSCfg::setActiveEnvironment(const char* environment) {
    uint32_t rc = key_.setActiveEnvironment(environment);
    if (rc != 0) return rc;
    activeEnvironmentChanged(environment);
    return 0;
}

uint32_t PiCoSCfg::setActiveEnvironmentW(const char16_t* environment) {
    uint32_t rc = key_.setActiveEnvironmentW(environment);
    if (rc != 0) return rc;
    activeEnvironmentChangedW(environment);
    return 0;
}

uint32_t PiCoSCfg::renameEnvironment(const char* oldName, const char* newName) {
    return key_.renameEnvironment(oldName, newName);
}
uint32_t PiCoSCfg::renameEnvironmentW(const char16_t* oldName, const char16_t* newName) {
    return key_.renameEnvironmentW(oldName, newName);
}

uint32_t PiCoSCfg::setDefaultSystemName(const char* system, const char* environment) {
    return setDefaultSystemNameW(WideArgument(system).get(), WideArgument(environment).get());
}

uint32_t PiCoSCfg::setDefaultSystemNameW(const char16_t* system, const char16_t* environment) {
    uint32_t rc = key_.setDefaultSystemW(system, environment);
    if (rc != 0 && dTraceComm.isActive()) {
        dTraceComm << "scfg:setDefaultSystemName rc=" << rc << " sys=" << narrow(system)
                   << " env=" << narrow(environment) << std::endl;
    }
    return rc;
}

uint32_t PiCoSCfg::getDefaultSystemName(PiString& system, const char* environment) {
    // Starts from the caller's text because the key receives the name by reference and the result
    // is copied back even when rc is not 0. If the key leaves the name alone on failure, the
    // caller gets the old text back, having gone through both conversions.
    PiWString name = system.toWide();
    uint32_t rc = getDefaultSystemNameW(name, WideArgument(environment).get());
    system = name.toNarrow();
    return rc;
}

uint32_t PiCoSCfg::getDefaultSystemNameW(PiWString& system, const char16_t* environment) {
    uint32_t rc = key_.getDefaultSystemW(system, environment);
    if (rc != 0 && dTraceComm.isActive()) {
        dTraceComm << "scfg:getDefaultSystemName rc=" << rc << " sys=" << system.toNarrow()
                   << " env=" << narrow(environment) << std::endl;
    }
    return rc;
}

uint32_t PiCoSCfg::environmentIsMandated(const char* environment, int32_t* flag) {
    return environmentIsMandatedW(WideArgument(environment).get(), flag);
}

uint32_t PiCoSCfg::environmentIsMandatedW(const char16_t* environment, int32_t* flag) {
    uint32_t rc = key_.environmentIsMandatedW(environment, flag);
    if (rc != 0 && dTraceComm.isActive()) {
        // A null flag is traced as 0, which keeps the trace from dereferencing it.
        dTraceComm << "scfg:environmentIsMandated rc=" << rc << " env=" << narrow(environment)
                   << " ind=" << (flag != nullptr ? *flag : 0) << std::endl;
    }
    return rc;
}

uint32_t PiCoSCfg::systemIsMandated(const char* system, int32_t* flag, const char* environment) {
    return key_.systemIsMandated(system, flag, environment);
}
uint32_t PiCoSCfg::systemIsMandatedW(const char16_t* system, int32_t* flag, const char16_t* environment) {
    return key_.systemIsMandatedW(system, flag, environment);
}

// ---- Systems and their status ----

uint32_t PiCoSCfg::removeSystem(const char* system, PiCoScfg_System_Status status, const char* environment) {
    return removeSystemW(WideArgument(system).get(), status, WideArgument(environment).get());
}

// Needs an active environment whatever the status, because it must know whether the removal
// touches the environment in use. Without one it returns before anything is deleted, and that code
// also wins over the one for an invalid status.
uint32_t PiCoSCfg::removeSystemW(const char16_t* system, PiCoScfg_System_Status status,
                                 const char16_t* environment) {
    PiWString active;
    if (uint32_t rc = getCurrentEnvironmentW(active)) {
        if (dTraceComm.isActive()) {
            dTraceComm << "scfg:removeSystem rc=" << rc
                       << " received when trying to obtain current environment" << std::endl;
        }
        return rc;
    }
    const PiWString resolved = key_.resolveEnvironmentNameW(environment);
    // Decides whether the password provider hook is called. With active environment OFFICE, a null
    // argument and no name set on the key, resolved is OFFICE and current is true; an argument of
    // TEST makes it false and the hook is skipped.
    const bool current = resolved == active;
    if (status == 0) {
        // The environment argument plays no part in this deletion, since a connected system is
        // filed under the shared branch; it matters only for the hook below.
        uint32_t rc = key_.removeKeyAndSubKeysExW(kPathEnvironmentSystem, nullptr, nullptr, system,
                                                  kConnectedSystems, kScopeOwn, kPersistenceVolatile);
        if (rc != 0 && dTraceComm.isActive()) {
            dTraceComm << "scfg:removeSystem rc=" << rc << " sys=" << narrow(system) << std::endl;
        }
        // Reached even when the deletion failed, so the hook is still called for a system whose
        // key could not be removed.
        if (current) {
            if (dTraceComm.isActive()) {
                dTraceComm << "scfg:removeSystem - update the password provider registry information for sys="
                           << narrow(system) << std::endl;
            }
            removePasswordProviderW(system);
        }
        return 0;
    }
    if (status == 1) {
        // Uses the resolved name, not the raw argument, so the environment that loses the system
        // is the same one that was compared with the active one.
        uint32_t rc = key_.removeSystemW(system, resolved.c_str());
        if (rc != 0) {
            if (dTraceComm.isActive()) {
                dTraceComm << "scfg:removeSystem rc=" << rc << " sys=" << narrow(system)
                           << " env=" << resolved.toNarrow() << std::endl;
            }
            // Unlike status 0, a failure here is returned and the hook is not called, because the
            // system may still be configured.
            return rc;
        }
        if (current) removePasswordProviderW(system);
        return 0;
    }
    if (dTraceComm.isActive())
        dTraceComm << "scfg:removeSystem - invalid system status specified by caller" << std::endl;
    return kInvalidParameter;
}

uint32_t PiCoSCfg::getSystemStatus(const char* system, PiCoScfg_System_Status status, int32_t* flag,
                                   const char* environment) {
    // A missing name is settled before any conversion and counts as a valid question with the
    // answer 0, not as an error.
    if (system == nullptr || *system == '\0') {
        if (dTraceComm.isActive())
            dTraceComm << "scfg:getSystemStatus - input system length == 0" << std::endl;
        if (flag != nullptr) *flag = 0;
        return 0;
    }
    return getSystemStatusW(WideArgument(system).get(), status, flag, WideArgument(environment).get());
}

uint32_t PiCoSCfg::getSystemStatusW(const char16_t* system, PiCoScfg_System_Status status, int32_t* flag,
                                    const char16_t* environment) {
    // Checked before the system name, so a null flag is refused even when the name is empty. Past
    // this point the flag can be written without another test.
    if (flag == nullptr) return kNullPointer;
    if (hlx::config::isEmpty(system)) {
        if (dTraceComm.isActive())
            dTraceComm << "scfg:getSystemStatusW - input system length == 0" << std::endl;
        *flag = 0;
        return 0;
    }
    if (status == 0) {
        *flag = systemIsConnectedW(system) != 0 ? 1 : 0;
        return 0;
    }
    if (status == 1) {
        // The answer goes into a local first, so a failing lookup leaves the caller's flag as it
        // was.
        int32_t available = 0;
        uint32_t rc = systemIsAvailableW(environment, system, &available);
        if (rc != 0) {
            if (dTraceComm.isActive()) {
                dTraceComm << "scfg:"
                           << "getSystemStatus rc=" << rc << " sys=" << narrow(system)
                           << " env=" << narrow(environment) << std::endl;
            }
            return rc;
        }
        *flag = available;
        return 0;
    }
    if (dTraceComm.isActive()) {
        dTraceComm << "scfg:getSystemStatus - Invalid PiCoScfg_System_Status sys=" << narrow(system)
                   << " env=" << narrow(environment) << std::endl;
    }
    return kInvalidStatus;
}

uint32_t PiCoSCfg::getCurrentEnvironment(PiString& name) {
    PiWString wide;
    uint32_t rc = getCurrentEnvironmentW(wide);
    // Copies the name only on success, so the caller's text survives when there is no active
    // environment.
    if (rc == 0) name = wide.toNarrow();
    return rc;
}

uint32_t PiCoSCfg::getCurrentEnvironmentW(PiWString& name) {
    PiWString active = key_.getActiveEnvironmentW();
    // An empty name is the key's only sign here that nothing is active, and it is turned into an
    // error code. Callers can therefore rely on a non-empty name whenever 0 is returned.
    if (active.empty()) {
        if (dTraceComm.isActive()) {
            dTraceComm << "scfg:getCurrentEnvironment - unable to determine a current environment"
                       << std::endl;
        }
        return kNoActiveEnvironment;
    }
    name = active;
    return 0;
}

uint32_t PiCoSCfg::getUserID(const char* system, PiString& userId, uint32_t type, const char* environment) {
    PiWString wide;
    uint32_t rc = getUserIDW(WideArgument(system).get(), wide, type, WideArgument(environment).get());
    if (rc == 0) userId = wide.toNarrow();
    return rc;
}

// The type selects the place: 0 reads the ordinary value of the system in the resolved
// environment, 1 reads the volatile value of the connected system and ignores the environment
// argument. A result of 0 means the type was valid, not that a user ID is stored.
uint32_t PiCoSCfg::getUserIDW(const char16_t* system, PiWString& userId, uint32_t type,
                              const char16_t* environment) {
    if (type == 0) {
        const PiWString resolved = key_.resolveEnvironmentNameW(environment);
        userId = key_.getSystemAttributeW(nullptr, u"User ID", u"", 0, 0, nullptr, nullptr, system,
                                          resolved.c_str(), kScopeOwn, kPersistenceOrdinary);
        return 0;
    }
    if (type == 1) {
        userId = key_.getAttributeExW(nullptr, u"User ID", u"", kLookupConfigured, kPathEnvironmentSystemKey,
                                      nullptr, nullptr, system, kConnectedSystems, kScopeOwn,
                                      kPersistenceVolatile);
        return 0;
    }
    if (dTraceComm.isActive()) dTraceComm << "scfg:getUserID - input type invalid" << std::endl;
    return kInvalidType;
}

uint32_t PiCoSCfg::getSignonMode(const char* system, uint32_t* mode) {
    return getSignonModeW(WideArgument(system).get(), mode);
}

// Takes no environment, so the null passed to the resolver selects the key's own name or else the
// active environment. A null mode is accepted; the value is then read and dropped.
uint32_t PiCoSCfg::getSignonModeW(const char16_t* system, uint32_t* mode) {
    const PiWString environment = key_.resolveEnvironmentNameW(nullptr);
    uint32_t value = key_.getSystemAttributeDwordW(nullptr, u"Signon Mode", 0, 0, 0, nullptr, nullptr, system,
                                                   environment.c_str(), kScopeOwn, kPersistenceOrdinary);
    if (mode != nullptr) *mode = value;
    return 0;
}

uint32_t PiCoSCfg::getPasswordMode(const char* system, uint32_t* flag) {
    return getPasswordModeW(WideArgument(system).get(), flag);
}

uint32_t PiCoSCfg::getPasswordModeW(const char16_t* system, uint32_t* flag) {
    const PiWString environment = key_.resolveEnvironmentNameW(nullptr);
    uint32_t value =
        key_.getSystemAttributeDwordW(nullptr, u"Password Mode", 0, 0, 0, nullptr, nullptr, system,
                                      environment.c_str(), kScopeOwn, kPersistenceOrdinary);
    // Reduces the stored number to a flag: a stored 2 is reported as 1, and a missing value, read
    // as the default 0, is reported as 0.
    if (flag != nullptr) *flag = value != 0 ? 1 : 0;
    return 0;
}

uint32_t PiCoSCfg::setPasswordMode(const char* system, uint32_t mode) {
    return setPasswordModeW(WideArgument(system).get(), mode);
}

// Only mode 1 is stored as 1. Mode 2 is stored as 0, so getPasswordModeW then reports 0, although
// it would report 1 had a 2 been stored by other means.
uint32_t PiCoSCfg::setPasswordModeW(const char16_t* system, uint32_t mode) {
    const PiWString environment = key_.resolveEnvironmentNameW(nullptr);
    key_.setAttributeDwordExW(u"Password Mode", mode == 1 ? 1 : 0, kPathEnvironmentSystemKey, nullptr,
                              nullptr, system, environment.c_str(), kScopeOwn, kPersistenceOrdinary);
    return 0;
}

uint32_t PiCoSCfg::systemIsConnected(const char* system) {
    return systemIsConnectedW(WideArgument(system).get());
}

// The result is a yes or no answer, not a return code: 0 means not connected, where most methods
// here use 0 for success. An empty name gives 0 without a lookup.
uint32_t PiCoSCfg::systemIsConnectedW(const char16_t* system) {
    if (hlx::config::isEmpty(system)) return 0;
    return key_.volatileKeyExistsW(kScopeOwn, kPathEnvironmentSystem, nullptr, nullptr, system,
                                   kConnectedSystems) != 0
               ? 1
               : 0;
}

// ---- Hooks ----

uint32_t PiCoSCfg::activeEnvironmentChanged(const char*) {
    // Called after a successful switch of the active environment. The hooks are not virtual, so a
    // derived class cannot take them over; new behaviour has to go into these bodies, and the ANSI
    // and W forms do not call each other.
    return 0;
}
uint32_t PiCoSCfg::activeEnvironmentChangedW(const char16_t*) {
    return 0;
}
uint32_t PiCoSCfg::updatePasswordProvider(const char*, uint32_t) {
    return 0;
}
uint32_t PiCoSCfg::updatePasswordProviderW(const char16_t*, uint32_t) {
    return 0;
}
uint32_t PiCoSCfg::removePasswordProvider(const char*) {
    return 0;
}
// Called by removeSystemW for a system of the active environment, after the removal. Its result is
// ignored there, so an error returned from here would not reach the caller.
uint32_t PiCoSCfg::removePasswordProviderW(const char16_t*) {
    return 0;
}
