// PiCoSCfg's operations on a system object: filling it from the stored settings of its system (with
// its can-modify marks) and saving its settings back. The configuration store reads and writes the
// settings as a record (config/system_settings_record.h); applying the record to the object, and
// taking it from the object, is the system object's side and lives here.
#include <algorithm>
#include <string>

#include "comm/pi_co_system.h"
#include "config/pi_co_scfg.h"
#include "config/scfg_codes.h"
#include "config/system_settings_record.h"
#include "platform/pi_co_mutex.h"
#include "service/trace_stream.h"

using namespace hlx::config::scfg;

namespace {

constexpr uint32_t kDefaultConnectTimeout = 30;
constexpr size_t kMutexNameSystemLength = 50;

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

uint32_t PiCoSCfg::fill(PiCoSystem* object) {
    if (object == nullptr) {
        if (dTraceComm.isActive())
            dTraceComm << "scfg:fill - input system object pointer == NULL" << std::endl;
        return kNullPointer;
    }
    const PiWString system(object->getSystemNameW());
    if (dTraceComm.isActive()) {
        dTraceComm << "scfg:fill - filling system object for sys=" << system.toNarrow() << std::endl;
    }
    PiCoSystemSettings stored;
    readSystemSettings(system.c_str(), &stored);

    object->setHostCCSID(stored.hostCcsid);
    object->setHostVRM(stored.hostVrm);
    object->setAdminSystemIndicator(stored.adminSystemIndicator == 1 ? 1 : 0);

    // Each mark is 1 while its setter runs, so that the setter takes the stored value, and the read's
    // may-change flag afterwards, so that the setters refuse later changes of a mandated value.
    object->canModifyIpAddress_ = 1;
    object->canModifyIpLookup_ = 1;
    if (object->setIPAddrLkupMode(stored.ipAddressLookupMode.value) != 0) object->setIPAddrLkupMode(0);
    object->canModifyIpLookup_ = stored.ipAddressLookupMode.canModify;

    object->canModifyPortLookup_ = 1;
    if (object->setPortLkupMode(stored.portLookupMode.value) != 0) object->setPortLkupMode(0);
    object->canModifyPortLookup_ = stored.portLookupMode.canModify;

    if (object->setConnectTimeout(stored.connectTimeout) != 0) object->setConnectTimeout(kDefaultConnectTimeout);

    // A mandate that switches secure sockets off leaves the user free to switch them on.
    object->canModifySsl_ = 1;
    if (object->setUseSecSoc(stored.secureSockets.value) != 0) object->setUseSecSoc(0);
    if (object->getUseSecSoc() == 1) object->canModifySsl_ = stored.secureSockets.canModify;

    object->canModifyPersistence_ = 1;
    if (object->setPersistenceMode(stored.persistenceMode.value) != 0) object->setPersistenceMode(0);
    object->canModifyPersistence_ = stored.persistenceMode.canModify;

    object->canModifyDefaultUserMode_ = 1;
    if (object->setDefaultUserMode(stored.defaultUserMode.value) != 0) object->setDefaultUserMode(0);
    object->canModifyDefaultUserMode_ = stored.defaultUserMode.canModify;
    if (object->getDefaultUserMode() == 2) object->setPromptMode(1);

    object->canModifyDefaultUserId_ = 1;
    object->setDefaultUserIDW(stored.defaultUserId.c_str());
    object->canModifyDefaultUserId_ = stored.defaultUserIdCanModify;

    object->canModifyDescription_ = 1;
    object->setDescriptionW(stored.description.c_str());
    object->canModifyDescription_ = stored.descriptionCanModify;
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

    PiCoSystemSettings settings;
    settings.systemName = object->getSystemName();
    settings.systemNameW = object->getSystemNameW();
    object->getHostVRM(&settings.hostVrm);
    settings.adminSystemIndicator = object->getAdminSystemIndicator();
    settings.defaultUserMode.value = object->getDefaultUserMode();
    char16_t userId[11] = {};
    object->getDefaultUserIDW(userId, 11);
    settings.defaultUserId = userId;
    settings.secureSockets.value = object->getUseSecSoc();
    settings.portLookupMode.value = object->getPortLkupMode();
    settings.ipAddressLookupMode.value = object->getIPAddrLkupMode();
    settings.persistenceMode.value = object->getPersistenceMode();
    settings.connectTimeout = object->getConnectTimeout();
    settings.ipAddrOverride = object->getIPAddrOverride();
    settings.description = object->getDescriptionW();
    return saveSystemSettings(settings, overwrite, environment, wideForm);
}
