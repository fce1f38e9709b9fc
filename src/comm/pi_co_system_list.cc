// The process-wide list of live system objects: creation, lookups, use counts and the end of an
// object.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "comm/comm_codes.h"
#include "comm/pi_co_system.h"
#include "comm/system_lists.h"
#include "comm/system_names.h"
#include "config/pi_co_scfg.h"
#include "config/restrictions.h"
#include "os/init_order.h"
#include "os/tick_count.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"

using namespace hlx::comm::rc;

namespace {

// The last number a trace label gets; createAny starts again at 1 after it, so labels of live
// objects may repeat while their handles may not.
constexpr uint32_t kLastSequence = 9999;
constexpr uint32_t kRestrictNewSystems = 3603;  // systems that are not configured
// The start value of the search in getMostRecentObject. It is the largest 32-bit distance, so
// every other distance is smaller.
constexpr uint32_t kNeverSignedOn = 0xFFFFFFFFu;
// This and kStateOneConnected are the two connected states that filter a search;
// getObjectByNameAny takes any other value as no filter.
constexpr uint32_t kStateNoneConnected = 1;
constexpr uint32_t kStateOneConnected = 2;
constexpr uint32_t kAnyService = 100;

// The live system objects in creation order, the map from handle to object, the counters of handles
// and sequence numbers, and the lock over them and over every object's use count.
struct SystemObjectList {
    hlx::os::CriticalSection lock;
    // The pointers do not own their objects. The use count decides when an object ends, and
    // releaseObject takes it out of here before deleting it.
    std::vector<PiCoSystem*> objects;
    std::unordered_map<uint32_t, PiCoSystem*> byHandle;
    // Only where the search for a free handle begins; createAny still skips 0 and the handles in
    // use.
    uint32_t nextHandle = 1;
    uint32_t nextSequence = 1;
};

// The init priority orders construction across source files, with destruction in reverse, so
// static objects of a later priority can still create and release system objects in their own
// constructors and destructors.
__attribute__((init_priority(hlx::init::kSystemObjectList))) SystemObjectList sysObjList;

using Guard = hlx::os::CriticalSectionGuard;

// The code is written straight after the text, so the text has to bring its own "rc = ".
void traceFailure(const char* what, uint32_t rc) {
    if (dTraceCommSystem.isActive()) dTraceCommSystem << "SysObj  : " << what << rc << std::endl;
}

// For trace output only: a null text becomes the word NULL, because a std::string must not be
// built from a null pointer.
template <class Char>
std::string narrowText(const Char* text) {
    if (text == nullptr) return "NULL";
    if constexpr (std::is_same_v<Char, char>) {
        return text;
    } else {
        return PiWString(text).toNarrow();
    }
}

// Char appears only in the return type, so callers must name it, as in
// systemNameOf<Char>(*object).
template <class Char>
const Char* systemNameOf(const PiCoSystem& object) {
    if constexpr (std::is_same_v<Char, char>) {
        return object.getSystemName();
    } else {
        return object.getSystemNameW();
    }
}

// Whether the system is configured in the environment (null or empty: the active one): the test that
// hlxCO_IsSystemConfigured answers.
template <class Char>
bool isConfigured(const Char* systemName, const Char* environment) {
    if constexpr (std::is_same_v<Char, char>) {
        return hlx::comm::systemIsConfigured(systemName, environment);
    } else {
        return hlx::comm::systemIsConfiguredW(systemName, environment);
    }
}

}  // namespace

// Builds the object completely before anyone can find it: sequence number and label, system name,
// configuration, first use, and only then handle and list entry. Until the release at the end the
// unique_ptr owns the object, so each early return deletes it and leaves *out null. A sequence
// number already taken is not given back.
template <class Char>
uint32_t PiCoSystem::createAny(PiCoSystem** out, const Char* systemName, const Char* environment) {
    constexpr bool kWide = std::is_same_v<Char, char16_t>;
    if (out == nullptr) return kNullPointer;
    *out = nullptr;
    if (systemName == nullptr) return kNullPointer;

    // The restriction is asked about only when the system is not configured, and an answer of 0 is
    // the one that refuses the creation.
    if (!isConfigured(systemName, environment) && checkRestrictionQuiet(kRestrictNewSystems) == 0) {
        if (dTraceCommSystem.isActive()) {
            dTraceCommSystem << "SysObj  : New systems may not be created - create failing!" << std::endl;
        }
        return kMandated;
    }

    // The nothrow form turns a failed allocation into kOutOfMemory instead of an exception passing
    // through the return-code interface.
    std::unique_ptr<PiCoSystem> object(new (std::nothrow) PiCoSystem());
    if (!object) {
        if (dTraceCommSystem.isActive()) dTraceCommSystem << "SysObj  : new of PiCoSystem failed!" << std::endl;
        return kOutOfMemory;
    }
    PiCoSystemAttrs& attrs = object->attrs_;
    {
        Guard guard(sysObjList.lock);
        attrs.sequence = sysObjList.nextSequence;
        // Advanced under the lock so that two creators cannot draw the same number. After 9998
        // comes 9999, and after 9999 comes 1.
        sysObjList.nextSequence = sysObjList.nextSequence >= kLastSequence ? 1 : sysObjList.nextSequence + 1;
    }
    std::snprintf(attrs.traceLabel, sizeof(attrs.traceLabel), "SysObj %u", attrs.sequence);
    // Skips the seven characters of "SysObj ", so for sequence 42 the label is "SysObj 42" and
    // labelNumber points at "42" inside it. The pointer leads into this object's own label buffer.
    attrs.labelNumber = attrs.traceLabel + 7;

    object->sec_.setSysObjID(&attrs);
    uint32_t rc = 0;
    if constexpr (kWide) {
        rc = object->sec_.setSystemNameW(systemName);
    } else {
        rc = object->sec_.setSystemName(systemName);
    }
    if (rc != 0) {
        if (dTraceCommSystem.isActive()) {
            dTraceCommSystem << "SysObj  : setSystemName failed, name='" << narrowText(systemName)
                             << "', returning the rc we got from security." << std::endl;
        }
        return rc;
    }
    object->publishSystemName();

    std::unique_ptr<PiCoSCfg> config(new (std::nothrow) PiCoSCfg());
    if (!config) {
        if (dTraceCommSystem.isActive()) {
            dTraceCommSystem << "SysObj  : new of PiCoSystemConfig failed!" << std::endl;
        }
        return kOutOfMemory;
    }
    // A null or empty environment leaves the key as the configuration object set it up.
    if (environment != nullptr && *environment != 0) {
        if constexpr (kWide) {
            config->key().setEnvironmentNameW(environment);
        } else {
            config->key().setEnvironmentName(environment);
        }
    }
    // The configuration fills the object through a plain pointer. On failure both unique_ptrs
    // clean up, the configuration first and then the object, neither of which has been published.
    rc = config->fill(object.get());
    if (rc != 0) {
        if (dTraceCommSystem.isActive()) {
            dTraceCommSystem << "SysObj  : Error filling new PiCoSystem, will return fill()'s rc" << std::endl;
        }
        return rc;
    }

    // Ownership leaves the unique_ptr here, after the last step that can return an error.
    attrs.config = config.release();
    attrs.pSecurity = &object->sec_;
    // The creator's count is taken before the object is published in the list.
    object->incUseCount();
    {
        Guard guard(sysObjList.lock);
        // The next id that is neither 0 nor held by a live object.
        uint32_t handle = sysObjList.nextHandle;
        while (handle == 0 || sysObjList.byHandle.count(handle) != 0) ++handle;
        // The search for a free handle and its entry in the map happen under one lock, so no other
        // creator can take the same handle in between.
        sysObjList.byHandle.emplace(handle, object.get());
        // May wrap: after handle 0xFFFFFFFF this becomes 0, and the next creation steps over 0 to
        // 1, or to 2 when 1 is still held.
        sysObjList.nextHandle = handle + 1;
        object->handle_ = handle;
        // Appending keeps creation order, on which the index of getObjectByName and the tie rule
        // of getMostRecentObject depend.
        sysObjList.objects.push_back(object.get());
    }
    *out = object.release();
    (*out)->dump("After create(): ");
    return 0;
}

uint32_t PiCoSystem::create(PiCoSystem** out, const char* systemName, const char* environment) {
    hlx::service::CallFrameRc frame(dTraceCommSystem, "sysobj create()");
    return traced(frame, [&] { return createAny(out, systemName, environment); });
}

uint32_t PiCoSystem::createW(PiCoSystem** out, const char16_t* systemName, const char16_t* environment) {
    hlx::service::CallFrameRc frame(dTraceCommSystem, "sysobj createW()");
    return traced(frame, [&] { return createAny(out, systemName, environment); });
}

// Gives up one use rather than ending the object outright; it lives on while others hold uses. The
// answer is 0 even for null, which releaseObject only traces.
uint32_t PiCoSystem::destroy(PiCoSystem* object) {
    releaseObject(object);
    return 0;
}

// Answers only while the map still leads from the handle to this very object. No use is added, so
// the caller needs one of its own to keep the object alive.
uint32_t PiCoSystem::getHandle(PiCoSystem* object, uint32_t* handle) {
    if (object == nullptr || handle == nullptr) return kNullPointer;
    Guard guard(sysObjList.lock);
    auto found = sysObjList.byHandle.find(object->handle_);
    if (found == sysObjList.byHandle.end() || found->second != object) return kNoSuchObject;
    *handle = object->handle_;
    return 0;
}

// Success adds a use that the caller must give back with releaseObject. An inactive object is
// answered like an unknown handle.
uint32_t PiCoSystem::getObject(uint32_t handle, PiCoSystem** out) {
    if (out == nullptr) {
        traceFailure("getObject (by handle) failed, rc = ", kNullPointer);
        return kNullPointer;
    }
    {
        Guard guard(sysObjList.lock);
        auto found = sysObjList.byHandle.find(handle);
        if (found != sysObjList.byHandle.end() && found->second->active_ != 0) {
            // Counted before the lock is let go; otherwise another thread's last release could
            // delete the object between the lookup and the count.
            found->second->incUseCount();
            *out = found->second;
            return 0;
        }
    }
    *out = nullptr;
    traceFailure("getObject (by handle) failed, rc = ", kNoSuchObject);
    return kNoSuchObject;
}

// Gives the index-th match in creation order, counted from 1, with a use added for the caller. A
// null name matches every object. With objects A, B, A, the name A and index 2 give the third
// object; index 3 gives kEnvSystemNotAvailable, and so does index 0, as the count of matches is
// already 1 at the first comparison. Inactive objects are not left out here.
template <class Char>
uint32_t PiCoSystem::getObjectByNameAny(const Char* systemName, PiCoSystem** out, uint32_t connectedState,
                                        uint32_t index) {
    if (dTraceCommSystem.isActive()) {
        dTraceCommSystem << "SysObj  : getObject sysName=" << narrowText(systemName)
                         << ", connectedState=" << connectedState << ", index=" << index << std::endl;
    }
    if (out == nullptr) {
        traceFailure("getObject (criteria) failed, rc = ", kNullPointer);
        return kNullPointer;
    }
    *out = nullptr;
    {
        Guard guard(sysObjList.lock);
        uint32_t matches = 0;
        for (PiCoSystem* object : sysObjList.objects) {
            if (systemName != nullptr && !hlx::comm::sameNameIgnoringCase(systemName, systemNameOf<Char>(*object))) continue;
            if (connectedState == kStateNoneConnected || connectedState == kStateOneConnected) {
                uint32_t count = 0;
                // isConnected answers 0 for a connected object; the count it fills in is not used.
                const bool connected = object->isConnected(kAnyService, &count) == 0;
                // State 2 passes over objects without a connection, state 1 those with one.
                if (connectedState == kStateOneConnected ? !connected : connected) continue;
            }
            if (++matches == index) {
                object->incUseCount();
                *out = object;
                return 0;
            }
        }
    }
    traceFailure("getObject (criteria) failed, rc = ", kEnvSystemNotAvailable);
    return kEnvSystemNotAvailable;
}

uint32_t PiCoSystem::getObjectByName(const char* systemName, PiCoSystem** out, uint32_t connectedState,
                                     uint32_t index) {
    return getObjectByNameAny(systemName, out, connectedState, index);
}

uint32_t PiCoSystem::getObjectByNameW(const char16_t* systemName, PiCoSystem** out, uint32_t connectedState,
                                      uint32_t index) {
    return getObjectByNameAny(systemName, out, connectedState, index);
}

// Picks the object with the fewest ticks since its last signon and adds a use for the caller. It
// fails only when out is null or the list is empty.
uint32_t PiCoSystem::getMostRecentObject(PiCoSystem** out) {
    if (dTraceCommSystem.isActive()) dTraceCommSystem << "SysObj  : getMostRecentObject" << std::endl;
    if (out == nullptr) {
        traceFailure("getMostRecentObject failed, rc = ", kNullPointer);
        return kNullPointer;
    }
    *out = nullptr;
    // Read once, so that all objects are measured against the same moment.
    const uint32_t now = hlx::os::getTickCount();
    {
        Guard guard(sysObjList.lock);
        PiCoSystem* chosen = nullptr;
        uint32_t smallest = kNeverSignedOn;
        for (PiCoSystem* object : sysObjList.objects) {
            const uint32_t distance = hlx::os::tickElapsed(object->getLastSignonTick(), now);
            // The null test accepts the first object whatever its distance, so even one at the
            // start value can be chosen. The strict comparison lets the older object win a tie:
            // distances 500, 200, 200 give the second.
            if (chosen == nullptr || distance < smallest) {
                chosen = object;
                smallest = distance;
            }
        }
        if (chosen != nullptr) {
            chosen->incUseCount();
            *out = chosen;
            return 0;
        }
    }
    traceFailure("getMostRecentObject failed, rc = ", kEnvSystemNotAvailable);
    return kEnvSystemNotAvailable;
}

// Null is not tested here, unlike in releaseObject. The caller must know that the object is live,
// normally by already holding a use.
uint32_t PiCoSystem::addObjectRef(PiCoSystem* object) {
    Guard guard(sysObjList.lock);
    object->incUseCount();
    return 0;
}

void PiCoSystem::addObjectRefExport(PiCoSystem* object) { addObjectRef(object); }

// Gives up one use and, with the last one, takes the object off the list and deletes it. The
// pointer must not be used afterwards unless the caller holds another use.
void PiCoSystem::releaseObject(PiCoSystem* object) {
    if (object == nullptr) {
        if (dTraceCommSystem.isActive()) {
            dTraceCommSystem << "SysObj  : BUG: Attempt to releaseObject a NULL pointer!" << std::endl;
        }
        return;
    }
    {
        Guard guard(sysObjList.lock);
        object->decUseCount();
        // The count is lowered and tested under the same lock the lookups take, so no thread can
        // find the object once its last use is gone.
        if (object->useCount_ != 0) return;
        auto found = std::find(sysObjList.objects.begin(), sysObjList.objects.end(), object);
        if (found != sysObjList.objects.end()) sysObjList.objects.erase(found);
        auto id = sysObjList.byHandle.find(object->handle_);
        // The entry goes only if it belongs to this object, so another object's handle is never
        // removed.
        if (id != sysObjList.byHandle.end() && id->second == object) sysObjList.byHandle.erase(id);
    }
    // Unreachable from the list now: its server objects are ended without the list lock held, so
    // that their disconnects (and whatever they call back) never wait on it or run under it.
    delete object;
}

// Hands out the list itself, without locking and without adding uses. A caller holds
// objectListLock() while it walks the list, because creations and releases change it.
std::vector<PiCoSystem*>* PiCoSystem::getSysObjList() { return &sysObjList.objects; }

hlx::os::CriticalSection& PiCoSystem::objectListLock() { return sysObjList.lock; }

// A snapshot: the number may be out of date as soon as the lock is released.
uint32_t PiCoSystem::liveObjectCount() {
    Guard guard(sysObjList.lock);
    return static_cast<uint32_t>(sysObjList.objects.size());
}

// Takes the list lock because getObject reads the flag under it. Setting 0 hides the object from
// lookups by handle but leaves its uses and its list entry alone.
void PiCoSystem::setActive(uint32_t active) {
    Guard guard(sysObjList.lock);
    active_ = active;
}

uint32_t PiCoSystem::isActive() const {
    Guard guard(sysObjList.lock);
    return active_;
}

// Does not lock: the callers here hold the list lock, except createAny, whose object nobody else
// can see yet.
void PiCoSystem::incUseCount() {
    ++useCount_;
    if (dTraceCommSystem.isActive()) {
        dTraceCommSystem << attrs_.traceLabel << " : Use Count Inc'd to " << useCount_ << std::endl;
    }
}

// Must run under the list lock, like the test of the count that follows it in releaseObject. A
// count of 0 stays 0 instead of going below.
void PiCoSystem::decUseCount() {
    if (useCount_ > 0) --useCount_;
    if (dTraceCommSystem.isActive()) {
        dTraceCommSystem << attrs_.traceLabel << " : Use Count Dec'd to " << useCount_ << std::endl;
    }
}

namespace hlx::comm::testing {

// The number is taken as given, and the wrap comes only after it has been used: 9999 makes the
// next two creations 9999 and 1.
void setNextSequence(uint32_t sequence) {
    Guard guard(sysObjList.lock);
    sysObjList.nextSequence = sequence;
}

// Any value will do, since createAny skips 0 and live handles: with 0xFFFFFFFF the next object
// gets that handle and the one after it gets 1, if both are free.
void setNextHandle(uint32_t handle) {
    Guard guard(sysObjList.lock);
    sysObjList.nextHandle = handle;
}

}  // namespace hlx::comm::testing
