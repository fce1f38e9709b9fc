// PiCoSCfg: filling a system object from the stored values of its system and saving it back.
#include <algorithm>
#include <atomic>
#include <string>

#include "comm/pi_co_system.h"
#include "config/pi_co_scfg.h"
#include "config/scfg_codes.h"
#include "platform/pi_co_mutex.h"
#include "service/trace_stream.h"

using namespace hlx::config::scfg;

namespace {

constexpr uint32_t kDefaultConnectTimeout = 30;
constexpr size_t kMutexNameSystemLength = 50;

std::atomic<uint32_t> saveLockTimeout{10000};

// The may-change flag of a read as a can-modify mark.
uint32_t mark(int32_t mayChange) {
    return mayChange != 0 ? 1 : 0;
}

// The named mutex of one system's saves, held from construction to destruction when it was obtained.
class SaveLock {
  public:
    explicit SaveLock(const char* systemName) {
        std::string name = "PiCoSCfg-save-";
        name.append(systemName, std::min(std::char_traits<char>::length(systemName), kMutexNameSystemLength));
        if (mutex_.CreateMutex(name.c_str()))
            owned_ = mutex_.TryLockMutex(hlx::config::scfgSaveLockTimeout());
    }
    ~SaveLock() {
        if (owned_) mutex_.ReleaseMutex();
        mutex_.CloseMutex();
    }
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

  private:
    PiCoMutex mutex_;
    bool owned_ = false;
};

// The use count that a save holds on the system object.
class UseCount {
  public:
    explicit UseCount(PiCoSystem* object) : object_(object) {}
    ~UseCount() { PiCoSystem::releaseObject(object_); }
    UseCount(const UseCount&) = delete;
    UseCount& operator=(const UseCount&) = delete;

  private:
    PiCoSystem* object_;
};

}  // namespace

namespace hlx::config {

uint32_t scfgSaveLockTimeout() {
    return saveLockTimeout.load();
}
void setScfgSaveLockTimeout(uint32_t milliseconds) {
    saveLockTimeout.store(milliseconds);
}

}  // namespace hlx::config

uint32_t PiCoSCfg::fill(PiCoSystem* object) {
    if (object == nullptr) {
        if (dTraceComm.isActive())
            dTraceComm << "scfg:fill - input system object pointer == NULL" << std::endl;
        return kNullPointer;
    }
    const PiWString system(object->getSystemNameW());
    const PiWString environment = key_.resolveEnvironmentNameW(nullptr);
    if (dTraceComm.isActive()) {
        dTraceComm << "scfg:fill - filling system object for sys=" << system.toNarrow() << std::endl;
    }
    const char16_t* sys = system.c_str();
    const char16_t* env = environment.c_str();
    auto configured = [&](const char16_t* name) {
        return key_.getAttributeDwordExW(nullptr, name, 0, kLookupConfigured, kPathEnvironmentSystemKey,
                                         nullptr, nullptr, sys, env, kScopeOwn, kPersistenceOrdinary);
    };
    int32_t mayChange = 1;
    auto dword = [&](const char16_t* name) {
        mayChange = 1;
        return key_.getSystemAttributeDwordW(&mayChange, name, 0, 0, 0, nullptr, nullptr, sys, env, kScopeOwn,
                                             kPersistenceOrdinary);
    };
    auto text = [&](const char16_t* name) {
        mayChange = 1;
        return key_.getSystemAttributeW(&mayChange, name, u"", 0, 0, nullptr, nullptr, sys, env, kScopeOwn,
                                        kPersistenceOrdinary);
    };

    object->setHostCCSID(configured(u"CCSID"));
    object->setHostVRM(configured(u"Version Release Level"));
    object->setAdminSystemIndicator(configured(u"Admin System Indicator") == 1 ? 1 : 0);

    // Each mark is 1 while its setter runs, so that the setter takes the stored value, and the read's
    // may-change flag afterwards, so that the setters refuse later changes of a mandated value.
    object->canModifyIpAddress_ = 1;
    object->canModifyIpLookup_ = 1;
    if (object->setIPAddrLkupMode(dword(u"IP address lookup mode")) != 0) object->setIPAddrLkupMode(0);
    object->canModifyIpLookup_ = mark(mayChange);

    object->canModifyPortLookup_ = 1;
    if (object->setPortLkupMode(dword(u"Port lookup mode")) != 0) object->setPortLkupMode(0);
    object->canModifyPortLookup_ = mark(mayChange);

    PiConfigOrigin origin = kOriginDefault;
    uint32_t timeout = key_.getAttributeDwordExW(&origin, u"Connect Timeout", kDefaultConnectTimeout,
                                                 kLookupConfigured, kPathEnvironmentSystemKey, nullptr,
                                                 nullptr, sys, env, kScopeCurrentUser, kPersistenceOrdinary);
    if (origin == kOriginDefault) {
        timeout = key_.getAttributeDwordExW(nullptr, u"Connect Timeout", kDefaultConnectTimeout,
                                            kLookupSuggested, kPathKey, nullptr, nullptr, nullptr, nullptr,
                                            kScopeAllUsers, kPersistenceOrdinary);
    }
    if (object->setConnectTimeout(timeout) != 0) object->setConnectTimeout(kDefaultConnectTimeout);

    // A mandate that switches secure sockets off leaves the user free to switch them on.
    object->canModifySsl_ = 1;
    if (object->setUseSecSoc(dword(u"Secure Sockets Layer")) != 0) object->setUseSecSoc(0);
    if (object->getUseSecSoc() == 1) object->canModifySsl_ = mark(mayChange);

    object->canModifyPersistence_ = 1;
    if (object->setPersistenceMode(dword(u"Persistence Mode")) != 0) object->setPersistenceMode(0);
    object->canModifyPersistence_ = mark(mayChange);

    object->canModifyDefaultUserMode_ = 1;
    if (object->setDefaultUserMode(dword(u"Signon Mode")) != 0) object->setDefaultUserMode(0);
    object->canModifyDefaultUserMode_ = mark(mayChange);
    if (object->getDefaultUserMode() == 2) object->setPromptMode(1);

    object->canModifyDefaultUserId_ = 1;
    object->setDefaultUserIDW(text(u"User ID").c_str());
    object->canModifyDefaultUserId_ = mark(mayChange);

    object->canModifyDescription_ = 1;
    object->setDescriptionW(text(u"Description").c_str());
    object->canModifyDescription_ = mark(mayChange);
    return 0;
}

uint32_t PiCoSCfg::save(PiCoSystem* object, uint32_t overwrite, const char* environment) {
    return saveCore(object, overwrite, hlx::config::WideArgument(environment).get(), false);
}

uint32_t PiCoSCfg::saveW(PiCoSystem* object, uint32_t overwrite, const char16_t* environment) {
    return saveCore(object, overwrite, environment, true);
}

uint32_t PiCoSCfg::saveCore(PiCoSystem* object, uint32_t overwrite, const char16_t* environment,
                            bool wideForm) {
    if (object == nullptr) return kNullPointer;
    // A save that does not get the mutex within the time-out goes on unserialised.
    SaveLock lock(object->getSystemName());

    uint32_t handle = 0;
    PiCoSystem* held = nullptr;
    uint32_t rc = PiCoSystem::getHandle(object, &handle);
    if (rc == 0) rc = PiCoSystem::getObject(handle, &held);
    if (rc != 0) {
        if (dTraceComm.isActive()) {
            dTraceComm << "scfg:save - could not 'getObject' sysobj ptr, rc=" << rc << std::endl;
        }
        return rc;
    }
    UseCount useCount(held);

    PiWString active;
    getCurrentEnvironmentW(active);
    const PiWString resolved = key_.resolveEnvironmentNameW(environment);
    const PiWString system(object->getSystemNameW());
    const char16_t* sys = system.c_str();
    const char16_t* env = resolved.c_str();
    if (dTraceComm.isActive()) {
        dTraceComm << "scfg:save - saving system object for sys=" << object->getSystemName() << std::endl;
    }

    int32_t available = 0;
    if (environmentIsAvailableW(env, &available) != 0 || available == 0) {
        if (dTraceComm.isActive())
            dTraceComm << "scfg:save - env does not exist env=" << resolved.toNarrow() << std::endl;
        return kNoEnvironment;
    }
    int32_t configured = 1;
    if (systemIsAvailableW(env, sys, &configured) != 0) configured = 1;

    auto writeDword = [&](const char16_t* name, uint32_t value) {
        key_.setAttributeDwordExW(name, value, kPathEnvironmentSystemKey, nullptr, nullptr, sys, env,
                                  kScopeOwn, kPersistenceOrdinary);
    };
    auto writeText = [&](const char16_t* name, const char16_t* value) {
        key_.setAttributeExW(name, value, kPathEnvironmentSystemKey, nullptr, nullptr, sys, env, kScopeOwn,
                             kPersistenceOrdinary);
    };

    uint32_t vrm = 0;
    object->getHostVRM(&vrm);
    writeDword(u"Version Release Level", vrm);
    writeDword(u"Admin System Indicator", object->getAdminSystemIndicator());

    uint32_t windowsLogon = 0;
    uint32_t signonMode = 0;
    getSignonModeW(sys, &signonMode);
    if (signonMode == 0 || overwrite == 1) {
        char16_t userId[11] = {};
        object->getDefaultUserIDW(userId, 11);
        writeDword(u"Signon Mode", object->getDefaultUserMode());
        writeText(u"User ID", userId);
        if (object->getDefaultUserMode() == 3) windowsLogon = 1;
    }

    PiWString defaultSystem;
    if (getDefaultSystemNameW(defaultSystem, nullptr) != 0 || defaultSystem.empty()) {
        setDefaultSystemNameW(sys, nullptr);
    }

    if (configured == 1 && overwrite == 0) return kConfiguredNoOverwrite;

    writeDword(u"Secure Sockets Layer", object->getUseSecSoc());
    writeDword(u"Port lookup mode", object->getPortLkupMode());
    writeDword(u"IP address lookup mode", object->getIPAddrLkupMode());
    writeDword(u"Persistence Mode", object->getPersistenceMode());
    writeDword(u"Connect Timeout", object->getConnectTimeout());

    getSignonModeW(sys, &signonMode);
    if (configured == 0 && resolved == active && (signonMode == 3 || signonMode == 1)) {
        if (wideForm) {
            updatePasswordProviderW(sys, windowsLogon);
        } else {
            updatePasswordProvider(object->getSystemName(), windowsLogon);
        }
    }

    if (object->getIPAddrOverride()[0] != '\0') {
        const PiWString address = PiString(object->getIPAddrOverride()).toWide();
        setIPAddressW(address.c_str(), sys, env, nullptr);
    }
    writeText(u"Description", object->getDescriptionW());
    return 0;
}
