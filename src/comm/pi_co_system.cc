#include "comm/pi_co_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "comm/comm_codes.h"
#include "config/pi_co_scfg.h"
#include "os/critical_section.h"
#include "os/init_order.h"
#include "os/winsock.h"
#include "service/trace_stream.h"

namespace {

using hlx::comm::rc::kBufferTooSmall;
using hlx::comm::rc::kMandated;
using hlx::comm::rc::kNoSuchObject;
using hlx::comm::rc::kNullPointer;
using hlx::comm::rc::kValidated;
constexpr uint32_t kInvalidValue = hlx::comm::rc::kInvalidParameter;
constexpr uint32_t kMaxTimeout = 3600;
constexpr size_t kMaxDescription = 256;

// The live system objects, the counters of handles and sequence numbers, and the lock over them and
// over every object's use count.
struct SystemObjectList {
    hlx::os::CriticalSection lock;
    std::vector<PiCoSystem*> objects;
    uint32_t nextHandle = 1;
    uint32_t nextSequence = 1;
};

__attribute__((init_priority(hlx::init::kSystemObjectList))) SystemObjectList sysObjList;

bool inList(const PiCoSystem* object) {
    return std::find(sysObjList.objects.begin(), sysObjList.objects.end(), object) !=
           sysObjList.objects.end();
}

template <class Char>
bool equalIgnoringCase(const Char* a, const Char* b) {
    std::basic_string_view<Char> left(a), right(b);
    if (left.size() != right.size()) return false;
    if constexpr (std::is_same_v<Char, char>) {
        return PiString(a).find(b, right.size(), 0, true) == 0;
    } else {
        return PiWString(a).find(b, right.size(), 0, true) == 0;
    }
}

}  // namespace

PiCoSystem::PiCoSystem() { publishSystemName(); }

void PiCoSystem::publishSystemName() {
    attrs_.systemName = sec_.getSystemName();
    attrs_.systemNameW = sec_.getSystemNameW();
}

PiCoSystem::~PiCoSystem() {
    delete attrs_.config;
    attrs_.config = nullptr;
    if (dTraceCommSystem.isActive()) dTraceCommSystem << attrs_.traceLabel << " :  destructed!" << std::endl;
}

template <class Char>
uint32_t PiCoSystem::createAny(PiCoSystem** out, const Char* systemName, const Char* environment) {
    if (out == nullptr) return kNullPointer;
    *out = nullptr;
    if (systemName == nullptr) return kNullPointer;
    PiCoSystem* object = new PiCoSystem();
    {
        hlx::os::CriticalSectionGuard guard(sysObjList.lock);
        object->attrs_.sequence = sysObjList.nextSequence;
        sysObjList.nextSequence = sysObjList.nextSequence >= 9999 ? 1 : sysObjList.nextSequence + 1;
    }
    std::snprintf(object->attrs_.traceLabel, sizeof(object->attrs_.traceLabel), "SysObj %u",
                  object->attrs_.sequence);
    uint32_t rc = 0;
    if constexpr (std::is_same_v<Char, char>) {
        rc = object->sec_.setSystemName(systemName);
    } else {
        rc = object->sec_.setSystemNameW(systemName);
    }
    if (rc != 0) {
        if (dTraceCommSystem.isActive()) {
            dTraceCommSystem << "SysObj  : setSystemName failed, name='" << object->getSystemName()
                             << "', returning the rc we got from security." << std::endl;
        }
        delete object;
        return rc;
    }
    object->publishSystemName();
    auto* config = new PiCoSCfg();
    if (environment != nullptr && *environment != 0) {
        if constexpr (std::is_same_v<Char, char>) {
            config->key().setEnvironmentName(environment);
        } else {
            config->key().setEnvironmentNameW(environment);
        }
    }
    object->attrs_.config = config;
    rc = config->fill(object);
    if (rc != 0) {
        if (dTraceCommSystem.isActive()) {
            dTraceCommSystem << "SysObj  : Error filling new PiCoSystem, will return fill()'s rc"
                             << std::endl;
        }
        delete object;
        return rc;
    }
    {
        hlx::os::CriticalSectionGuard guard(sysObjList.lock);
        object->incUseCount();
        // The next id that is neither 0 nor held by a live object.
        do {
            object->handle_ = sysObjList.nextHandle++;
        } while (object->handle_ == 0 ||
                 std::any_of(sysObjList.objects.begin(), sysObjList.objects.end(),
                             [&](const PiCoSystem* other) { return other->handle_ == object->handle_; }));
        sysObjList.objects.push_back(object);
    }
    *out = object;
    return 0;
}

uint32_t PiCoSystem::create(PiCoSystem** out, const char* systemName, const char* environment) {
    return createAny(out, systemName, environment);
}

uint32_t PiCoSystem::createW(PiCoSystem** out, const char16_t* systemName, const char16_t* environment) {
    return createAny(out, systemName, environment);
}

uint32_t PiCoSystem::destroy(PiCoSystem* object) {
    releaseObject(object);
    return 0;
}

uint32_t PiCoSystem::getHandle(PiCoSystem* object, uint32_t* handle) {
    if (object == nullptr || handle == nullptr) return kNullPointer;
    hlx::os::CriticalSectionGuard guard(sysObjList.lock);
    if (!inList(object)) return kNoSuchObject;
    *handle = object->handle_;
    return 0;
}

uint32_t PiCoSystem::getObject(uint32_t handle, PiCoSystem** out) {
    if (out == nullptr) return kNullPointer;
    hlx::os::CriticalSectionGuard guard(sysObjList.lock);
    for (PiCoSystem* object : sysObjList.objects) {
        if (object->handle_ == handle && object->active_ != 0) {
            object->incUseCount();
            *out = object;
            return 0;
        }
    }
    *out = nullptr;
    if (dTraceCommSystem.isActive()) {
        dTraceCommSystem << "SysObj  : getObject (by handle) failed, rc = " << kNoSuchObject << std::endl;
    }
    return kNoSuchObject;
}

uint32_t PiCoSystem::addObjectRef(PiCoSystem* object) {
    hlx::os::CriticalSectionGuard guard(sysObjList.lock);
    object->incUseCount();
    return 0;
}

void PiCoSystem::releaseObject(PiCoSystem* object) {
    if (object == nullptr) {
        if (dTraceCommSystem.isActive()) {
            dTraceCommSystem << "SysObj  : BUG: Attempt to releaseObject a NULL pointer!" << std::endl;
        }
        return;
    }
    hlx::os::CriticalSectionGuard guard(sysObjList.lock);
    object->decUseCount();
    if (object->useCount_ == 0) {
        auto found = std::find(sysObjList.objects.begin(), sysObjList.objects.end(), object);
        if (found != sysObjList.objects.end()) sysObjList.objects.erase(found);
        delete object;
    }
}

uint32_t PiCoSystem::liveObjectCount() {
    hlx::os::CriticalSectionGuard guard(sysObjList.lock);
    return static_cast<uint32_t>(sysObjList.objects.size());
}

void PiCoSystem::incUseCount() {
    ++useCount_;
    if (dTraceCommSystem.isActive()) {
        dTraceCommSystem << attrs_.traceLabel << " : Use Count Inc'd to " << useCount_ << std::endl;
    }
}

void PiCoSystem::decUseCount() {
    if (useCount_ > 0) --useCount_;
    if (dTraceCommSystem.isActive()) {
        dTraceCommSystem << attrs_.traceLabel << " : Use Count Dec'd to " << useCount_ << std::endl;
    }
}

uint32_t PiCoSystem::setHostCCSID(uint32_t ccsid) {
    sec_.setHostCCSID(ccsid);
    return 0;
}

uint32_t PiCoSystem::setHostVRM(uint32_t vrm) {
    sec_.setHostVRM(vrm);
    return 0;
}

uint32_t PiCoSystem::getHostVRM(uint32_t* vrm) const {
    if (vrm == nullptr) return kNullPointer;
    *vrm = sec_.getHostVRM();
    if (dTraceCommSystem.isActive()) {
        dTraceCommSystem << attrs_.traceLabel << " : getHostVRM returning " << toHex(*vrm) << std::endl;
    }
    return 0;
}

uint32_t PiCoSystem::setAdminSystemIndicator(uint32_t flag) {
    sec_.setAdminSystemIndicator(flag);
    return 0;
}

uint32_t PiCoSystem::getAdminSystemIndicator() const {
    return sec_.getAdminSystemIndicator();
}

uint32_t PiCoSystem::mandated(uint32_t mark, bool same, const char* property) const {
    if (mark != 0) return 0;
    if (!same) return kMandated;
    if (dTraceCommSystem.isActive()) {
        dTraceCommSystem << attrs_.traceLabel << " : set " << property
                         << " called; it is mandated, but set to same value; NO-OP -> SUCCESS" << std::endl;
    }
    return 0;
}

uint32_t PiCoSystem::setLookupMode(uint32_t mode, uint32_t highest, uint32_t& field, uint32_t mark,
                                   const char* name, const char* property) {
    if (isValidated()) return kValidated;
    if (mode > highest) {
        if (dTraceCommSystem.isActive()) {
            dTraceCommSystem << attrs_.traceLabel << " : INVALID value for " << name << " set: " << mode
                             << std::endl;
        }
        return kInvalidValue;
    }
    if (uint32_t rc = mandated(mark, mode == field, property)) return rc;
    field = mode;
    if (dTraceCommSystem.isActive())
        dTraceCommSystem << attrs_.traceLabel << " : " << name << " set to " << mode << std::endl;
    return 0;
}

uint32_t PiCoSystem::setIPAddrLkupMode(uint32_t mode) {
    return setLookupMode(mode, 5, attrs_.ipAddressLookupMode, canModifyIpLookup_, "ipAddrLkupMode",
                         "ipaddrlkup mode");
}

uint32_t PiCoSystem::setPortLkupMode(uint32_t mode) {
    return setLookupMode(mode, 2, attrs_.portLookupMode, canModifyPortLookup_, "portLkupMode",
                         "portlkup mode");
}

uint32_t PiCoSystem::setUseSecSoc(uint32_t flag) {
    if (isValidated()) return kValidated;
    if (uint32_t rc = mandated(canModifySsl_, flag == attrs_.sslEnabled, "usesecsockets")) return rc;
    attrs_.sslEnabled = flag != 0 ? 1 : 0;
    if (dTraceCommSystem.isActive()) {
        dTraceCommSystem << attrs_.traceLabel << " : setUseSecSoc set to " << attrs_.sslEnabled << std::endl;
    }
    return 0;
}

uint32_t PiCoSystem::setIPAddr(const char* address) {
    if (address == nullptr) return kNullPointer;
    if (isValidated()) return kValidated;
    uint32_t rc = 0;
    if (canModifyIpLookup_ == 0) {
        if (attrs_.ipAddressLookupMode == 4) {
            if (dTraceCommSystem.isActive()) {
                dTraceCommSystem
                    << attrs_.traceLabel
                    << " : setIPAddr, cannot chg ipaddrlkup mode, but it is already NEVER, continuing"
                    << std::endl;
            }
        } else {
            rc = kMandated;
        }
    }
    if (rc == 0 && canModifyIpAddress_ == 0) {
        if (std::strcmp(address, attrs_.ipAddrOverride) == 0) {
            if (dTraceCommSystem.isActive()) {
                dTraceCommSystem << attrs_.traceLabel
                                 << " : setIPAddr, cannot chg ipaddr, but it is same as new value, continuing"
                                 << std::endl;
            }
        } else {
            rc = kMandated;
        }
    }
    if (rc == 0) {
        const uint32_t value = hlx::os::socketInetAddr(address);
        if (value == 0xFFFFFFFFu || value == 0) {
            rc = kInvalidValue;
        } else {
            rc = setIPAddrLkupMode(4);
            if (rc == 0) {
                // At most 46 characters: the field's last bytes stay 0.
                std::memset(attrs_.ipAddrOverride, 0, sizeof(attrs_.ipAddrOverride));
                std::strncpy(attrs_.ipAddrOverride, address, sizeof(attrs_.ipAddrOverride) - 2);
            }
        }
    }
    if (dTraceCommSystem.isActive()) {
        dTraceCommSystem << attrs_.traceLabel << " : setIPAddr exit, ipAddr now " << attrs_.ipAddrOverride
                         << std::endl;
    }
    return rc;
}

uint32_t PiCoSystem::setConnectTimeout(uint32_t seconds) {
    attrs_.timeout = std::min(seconds, kMaxTimeout);
    return 0;
}

uint32_t PiCoSystem::setPromptMode(uint32_t mode) {
    if (isValidated()) return kValidated;
    sec_.setPromptMode(mode);
    return 0;
}

uint32_t PiCoSystem::setDefaultUserMode(uint32_t mode) {
    if (isValidated()) return kValidated;
    if (uint32_t rc =
            mandated(canModifyDefaultUserMode_, mode == sec_.getDefaultUserMode(), "dfltusermode")) {
        return rc;
    }
    sec_.setDefaultUserMode(mode);
    return 0;
}

uint32_t PiCoSystem::setPersistenceMode(uint32_t mode) {
    if (isValidated()) return kValidated;
    if (uint32_t rc =
            mandated(canModifyPersistence_, mode == sec_.getPersistenceMode(), "persistence mode")) {
        return rc;
    }
    sec_.setPersistenceMode(mode);
    return 0;
}

uint32_t PiCoSystem::setDefaultUserIDW(const char16_t* userId) {
    if (userId == nullptr) return kNullPointer;
    if (isValidated()) return kValidated;
    bool same = equalIgnoringCase(userId, sec_.getDefaultUserIDW().c_str());
    if (uint32_t rc = mandated(canModifyDefaultUserId_, same, "dfltuserid")) return rc;
    sec_.setDefaultUserIDW(userId);
    return 0;
}

uint32_t PiCoSystem::getDefaultUserID(char* buffer, uint32_t size) const {
    if (buffer == nullptr) return kNullPointer;
    if (size == 0) return kBufferTooSmall;
    PiString text = sec_.getDefaultUserIDW().toNarrow();
    size_t length = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return 0;
}

uint32_t PiCoSystem::getDefaultUserIDW(char16_t* buffer, uint32_t size) const {
    if (buffer == nullptr) return kNullPointer;
    if (size == 0) return kBufferTooSmall;
    const PiWString& text = sec_.getDefaultUserIDW();
    size_t length = std::min<size_t>(text.size(), size - 1);
    std::copy_n(text.data(), length, buffer);
    buffer[length] = u'\0';
    return 0;
}

uint32_t PiCoSystem::setDescription(const char* text) {
    if (text == nullptr) return kNullPointer;
    description_ = PiString(text).substr(0, kMaxDescription);
    descriptionW_ = description_.toWide();
    return 0;
}

uint32_t PiCoSystem::setDescriptionW(const char16_t* text) {
    if (text == nullptr) return kNullPointer;
    descriptionW_ = PiWString(text).substr(0, kMaxDescription);
    description_ = descriptionW_.toNarrow();
    return 0;
}

uint32_t PiCoSystem::canModifyIPAddress() const {
    if (attrs_.ipAddressLookupMode != 4 && canModifyIpLookup_ == 0) return 0;
    if (isValidated()) return 0;
    return canModifyIpAddress_;
}

const char* PiCoSystem::getSystemName() const {
    return sec_.getSystemName();
}
const char16_t* PiCoSystem::getSystemNameW() const {
    return sec_.getSystemNameW();
}
uint32_t PiCoSystem::isValidated() const {
    return sec_.getValidateState() != 0 ? 1 : 0;
}
uint32_t PiCoSystem::getIPAddrLkupMode() const {
    return attrs_.ipAddressLookupMode;
}
uint32_t PiCoSystem::getPortLkupMode() const {
    return attrs_.portLookupMode;
}
uint32_t PiCoSystem::getUseSecSoc() const {
    return attrs_.sslEnabled;
}
const char* PiCoSystem::getIPAddrOverride() const {
    return attrs_.ipAddrOverride;
}
uint32_t PiCoSystem::getConnectTimeout() const {
    return attrs_.timeout;
}
uint32_t PiCoSystem::getPromptMode() const {
    return sec_.getPromptMode();
}
uint32_t PiCoSystem::getDefaultUserMode() const {
    return sec_.getDefaultUserMode();
}
uint32_t PiCoSystem::getPersistenceMode() const {
    return sec_.getPersistenceMode();
}
const char* PiCoSystem::getDescription() const {
    return description_.c_str();
}
const char16_t* PiCoSystem::getDescriptionW() const {
    return descriptionW_.c_str();
}
uint32_t PiCoSystem::canModifyIPAddrLkupMode() const {
    return canModifyIpLookup_;
}
uint32_t PiCoSystem::canModifyPortLkupMode() const {
    return canModifyPortLookup_;
}
uint32_t PiCoSystem::canModifyUseSecSoc() const {
    return canModifySsl_;
}
uint32_t PiCoSystem::canModifyPersistenceMode() const {
    return canModifyPersistence_;
}
uint32_t PiCoSystem::canModifyDefaultUserMode() const {
    return canModifyDefaultUserMode_;
}
uint32_t PiCoSystem::canModifyDefaultUserID() const {
    return canModifyDefaultUserId_;
}
uint32_t PiCoSystem::canModifyDescription() const {
    return canModifyDescription_;
}
