// PiCoSystem: one configured host system as one caller sees it.
//
// A system object holds its connection properties (PiCoSystemAttrs), eight can-modify marks, its
// security object (PiSySec: the system name, host values and signon modes) and its description.
// Two rules guard the setters: once the signon is validated the signon and connection properties
// are frozen (8400), and a property whose mark is 0 (its value mandated by the administrator)
// accepts only its current value (traced as a no-operation that succeeds) and refuses any other
// with 8500.
//
// Every live object stands in the process-wide list of system objects, in creation order. Its handle
// is a 32-bit id handed out by a counter when the object joins the list (never 0, and a live id is
// skipped when the counter wraps) and is turned back into the object only through the list's map of
// ids, so a stale handle finds nothing rather than another caller's object. The list, its map, the
// id and sequence counters and every use count are guarded by one re-entrant lock. The release that
// gives back the last use count unlinks the object under that lock and destroys it after leaving it,
// since ending its server objects may call back into the library.
//
// Lock order: the list lock before an object's own lock (which guards its 19 server slots); code
// that holds an object's lock never takes the list lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "comm/server_slots.h"
#include "os/critical_section.h"
#include "os/win_types.h"
#include "platform/pi_string.h"
#include "security/pi_sy_sec.h"
#include "transport/pi_co_system_attrs.h"

class PiCoCallback;
class PiCoSCfg;
class PiCoServer;

class HLX_EXPORT PiCoSystem {
  public:
    PiCoSystem();
    PiCoSystem(const PiCoSystem&) = delete;
    PiCoSystem& operator=(const PiCoSystem&) = delete;
    virtual ~PiCoSystem();

    // Makes an object for the system, fills it from the stored configuration (the environment's,
    // when one is given and not empty, else the active one) and adds it to the list with the
    // creator's use count. 4014 for a null out-pointer or name; 8500 when the system is not
    // configured in that environment and restriction 3603 denies new systems; 8 when memory runs
    // out; the security object's code for a refused name; fill's code. A failure leaves nothing.
    static uint32_t create(PiCoSystem** out, const char* systemName, const char* environment);
    static uint32_t createW(PiCoSystem** out, const char16_t* systemName, const char16_t* environment);
    // create (null or empty name: the source's) and a copy of the source's properties that differ:
    // for the same system the default user ID and the IP address override, for any system secure
    // sockets, persistence, the two lookup modes, prompt and default-user modes, the connect
    // time-out. 8408 when a copy was refused (the new object stays in *out); create's codes.
    static uint32_t createLike(PiCoSystem** out, PiCoSystem* source, const char* newSystemName);
    static uint32_t createLikeW(PiCoSystem** out, PiCoSystem* source, const char16_t* newSystemName);
    // Gives back the creator's use count; 0.
    static uint32_t destroy(PiCoSystem* object);

    // The object's handle; 4014 when either argument is null, 4010 when the object is not in the list.
    static uint32_t getHandle(PiCoSystem* object, uint32_t* handle);
    // The live, active object of the handle with one more use count; 4014 for a null out-pointer,
    // 4010 (and null) when no live, active object has that handle.
    static uint32_t getObject(uint32_t handle, PiCoSystem** out);
    // The index-th object (from 1) in creation order whose system name equals the name ignoring case
    // (null: any name) and whose connections match the state (1: none connected, 2: one connected,
    // other: any), with one more use count; inactive objects count. 4014 for a null out-pointer,
    // 8504 (and null) when there is no such object.
    static uint32_t getObjectByName(const char* systemName, PiCoSystem** out, uint32_t connectedState,
                                    uint32_t index);
    static uint32_t getObjectByNameW(const char16_t* systemName, PiCoSystem** out, uint32_t connectedState,
                                     uint32_t index);
    // The object signed on most recently (one that never signed on counts as signed on at tick
    // 0xFFFFFFFF; the first in creation order wins a tie), with one more use count; 4014, 8504 when
    // the list is empty.
    static uint32_t getMostRecentObject(PiCoSystem** out);
    // One more use count of an object the caller knows to be alive; 0.
    static uint32_t addObjectRef(PiCoSystem* object);
    static void addObjectRefExport(PiCoSystem* object);
    // One use count less; the last one removes the object from the list and deletes it (after
    // leaving the list lock). A null object is only traced.
    static void releaseObject(PiCoSystem* object);
    // The list itself, in creation order; read it only under the list lock (objectListLock()).
    static std::vector<PiCoSystem*>* getSysObjList();
    static hlx::os::CriticalSection& objectListLock();
    // Number of objects in the list.
    static uint32_t liveObjectCount();
    // 0 for a service the object accepts (0 to 18, 100 any service, 101 all services), else 1.
    static uint32_t checkService(uint32_t service);

    // The caller holds the list lock.
    void incUseCount();
    void decUseCount();
    // Cleared when the caller deletes the system: getObject refuses the object from then on.
    void setActive(uint32_t active);
    uint32_t isActive() const;

    // One trace line of the object's state (header may be null), while "Comm-System" is active.
    void dump(const char* header) const;
    // The progress sink of the object's new connections (null: none); 0.
    uint32_t setCallback(PiCoCallback* callback);
    PiCoCallback* getCallback() const;
    // A word that callers keep with the object; never interpreted; 0.
    uint32_t setClientWord(uint32_t word);
    uint32_t getClientWord() const;
    // Equal only to itself.
    bool operator==(const PiCoSystem& other) const;
    bool operator!=(const PiCoSystem& other) const;

    // The tick of the last successful signon (0xFFFFFFFF: none); noteSignon stores the current one.
    uint32_t getLastSignonTick() const { return lastSignonTick_.load(std::memory_order_relaxed); }
    void noteSignon();

    uint32_t getSequence() const { return attrs_.sequence; }
    const char* getTraceLabel() const { return attrs_.traceLabel; }
    const PiCoSystemAttrs& attrs() const { return attrs_; }

    const char* getSystemName() const;
    const char16_t* getSystemNameW() const;
    PiCoSCfg* getConfig() const { return attrs_.config; }
    PiSySec& security() { return sec_; }

    // 1 once the signon is validated.
    uint32_t isValidated() const;

    // Host values, held by the security object; no checks.
    uint32_t setHostCCSID(uint32_t ccsid);
    uint32_t setHostVRM(uint32_t vrm);
    uint32_t getHostVRM(uint32_t* vrm) const;  // 4014 for a null pointer
    uint32_t setAdminSystemIndicator(uint32_t flag);
    uint32_t getAdminSystemIndicator() const;

    // Connection properties: 8400 once validated; a lookup mode out of range (0 to 5, 0 to 2) 87;
    // a mandated property 8500 unless the value is the current one.
    uint32_t setIPAddrLkupMode(uint32_t mode);
    uint32_t getIPAddrLkupMode() const;
    uint32_t setPortLkupMode(uint32_t mode);
    uint32_t getPortLkupMode() const;
    // Stores 1 for any value but 0; a mandated flag compares the value as given with the stored one.
    uint32_t setUseSecSoc(uint32_t flag);
    uint32_t getUseSecSoc() const;
    // A dotted IPv4 address (87 for anything else, 0.0.0.0 and 255.255.255.255 included): sets the
    // lookup mode to 4 and stores the address as the override. 4014 null; 8400; 8500 when the lookup
    // mode is mandated other than 4 or the address is mandated other than this text.
    uint32_t setIPAddr(const char* address);
    const char* getIPAddrOverride() const;
    // 0 stays 0, above 3600 becomes 3600; always 0.
    uint32_t setConnectTimeout(uint32_t seconds);
    uint32_t getConnectTimeout() const;

    // Signon properties, held by the security object. 8400 once validated; the persistence and
    // default-user modes and the default user ID (compared ignoring case) 8500 when mandated.
    uint32_t setPromptMode(uint32_t mode);  // 0 if necessary, 1 always, 2 never
    uint32_t getPromptMode() const;
    uint32_t setDefaultUserMode(uint32_t mode);  // 0 to 4
    uint32_t getDefaultUserMode() const;
    uint32_t setPersistenceMode(uint32_t mode);  // 0 yes, 1 no
    uint32_t getPersistenceMode() const;
    uint32_t setDefaultUserIDW(const char16_t* userId);
    // The default user ID into a caller buffer of `size` bytes (narrow) or units (wide), cut to fit
    // and NUL-terminated; 4014 for a null buffer, 111 for a size of 0.
    uint32_t getDefaultUserID(char* buffer, uint32_t size = 11) const;
    uint32_t getDefaultUserIDW(char16_t* buffer, uint32_t size = 11) const;

    // At most 256 characters (the narrow form counts bytes), kept in both forms; 4014 for null.
    uint32_t setDescription(const char* text);
    uint32_t setDescriptionW(const char16_t* text);
    const char* getDescription() const;
    const char16_t* getDescriptionW() const;

    // The can-modify marks: 1 when the caller may change the property, 0 when it is mandated.
    uint32_t canModifyIPAddress() const;
    uint32_t canModifyIPAddrLkupMode() const;
    uint32_t canModifyPortLkupMode() const;
    uint32_t canModifyUseSecSoc() const;
    uint32_t canModifyPersistenceMode() const;
    uint32_t canModifyDefaultUserMode() const;
    uint32_t canModifyDefaultUserID() const;
    uint32_t canModifyDescription() const;

  private:
    friend void hlx::comm::testing::putServer(PiCoSystem&, uint32_t, PiCoServer*);

    // Points the connection properties at the security object's names (after each accepted name).
    void publishSystemName();

    template <class Char>
    static uint32_t createAny(PiCoSystem** out, const Char* systemName, const Char* environment);
    template <class Char>
    static uint32_t createLikeAny(PiCoSystem** out, PiCoSystem* source, const Char* newSystemName);
    template <class Char>
    static uint32_t getObjectByNameAny(const Char* systemName, PiCoSystem** out, uint32_t connectedState,
                                       uint32_t index);
    // Applies the stored settings that PiCoSCfg::fill read (comm/pi_co_system_config.cc).
    friend class PiCoSCfg;
    // The rule of a mandated property: 0 to go on storing, 8500 to refuse.
    uint32_t mandated(uint32_t mark, bool same, const char* property) const;
    // The rules of the two lookup-mode setters; `name` is the property in the traces of the store
    // and of a value out of range, `property` in the trace of the mandated rule.
    uint32_t setLookupMode(uint32_t mode, uint32_t highest, uint32_t& field, uint32_t mark, const char* name,
                           const char* property);
    // Whether any server slot holds a connected server (takes the object's lock).
    bool hasConnectedService();

    PiCoServer* servers_[hlx::comm::kServiceSlots] = {};
    hlx::os::CriticalSection objectLock_;
    uint32_t clientWord_ = 0;
    uint32_t useCount_ = 0;
    PiCoSystemAttrs attrs_;
    uint32_t active_ = 1;
    std::atomic<uint32_t> lastSignonTick_{0xFFFFFFFFu};
    uint32_t canModifyIpLookup_ = 0;
    uint32_t canModifyIpAddress_ = 0;
    uint32_t canModifyPortLookup_ = 0;
    uint32_t canModifySsl_ = 0;
    uint32_t canModifyPersistence_ = 0;
    uint32_t canModifyDefaultUserMode_ = 0;
    uint32_t canModifyDefaultUserId_ = 0;
    uint32_t canModifyDescription_ = 0;
    PiSySec sec_;
    PiString description_;
    PiWString descriptionW_;
    uint32_t handle_ = 0;  // the id of the object in the list; 0 until it joins
};

namespace hlx::comm::testing {

// The sequence number that the next create takes (1 to 9999).
void setNextSequence(uint32_t sequence);
// The id that the next object joining the list is offered (live ids and 0 are skipped).
void setNextHandle(uint32_t handle);

}  // namespace hlx::comm::testing
