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
#include <memory>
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
class PiCoServerWorkQueue;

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

    // ---- Connections (comm/pi_co_system_connect.cc) ----
    // Service ids 0 to 18 name a slot of the object's server objects; 0 is the slot of connections by
    // service name and port. 100 stands for any service, 101 for all.

    // The server of a service. mode 0: made when the slot is empty; 1: the same, but 8401 while an
    // existing server is connected; 2: an existing, connected server only (else 8409); 3: an existing
    // server only (else 8409). 8999 for a null out-pointer, 8406 for a service of 19 or more, 8 when
    // a server object cannot be made. The object's lock is held only while the slot is read or filled.
    uint32_t getServer(uint32_t service, PiCoServer** out, uint32_t mode);
    // The security object's signon; on success the signon tick is noted, the object stored in the
    // configuration when its persistence mode is 0 (that result ignored) and the process-wide message
    // list emptied. The security object's code.
    uint32_t signon();
    // Signs on and connects the service (1 to 18; 8406 for 0), retrying after a connect failure with
    // a security code (8000 to 8299) unless the prompt mode is Never: at most five attempts, a new
    // validation forced before each retry; a failed signon ends at once. out (may be null) receives
    // the server on success. The signon's or the server's code.
    uint32_t connect(uint32_t service, PiCoServer** out);
    // The same over slot 0 to a service name (null: none) or port (0: none); 8406 for neither, 8407
    // for a name without port while the port lookup mode is 2. A port becomes the slot's port
    // override and sets the port lookup mode to 2. The message list is left as it is.
    uint32_t connectByName(const char* serviceName, uint32_t port, PiCoServer** out);
    uint32_t connectByNameW(const char16_t* serviceName, uint32_t port, PiCoServer** out);
    // One connect count less (force 1: the connection closes at once). 101: every server made, the
    // first failure the result (8409 for a service without server does not count); 8406 above 18 but
    // 101; 8409 for a service without server.
    uint32_t disconnect(uint32_t service, uint32_t force);
    // count (may be null) is set to 0 first. 0 to 18: 0 and count 1 when connected, else 8409. 100:
    // 0 and count 1 when any is connected, else 8409. 101: count the connected services, 0 only when
    // all 19 are. 8406 for other values. Never waits on a connect in progress.
    uint32_t isConnected(uint32_t service, uint32_t* count);
    // The connected server of a service as its work queue; 4014 for a null out-pointer, 8409 when it
    // is not connected; getServerWorkQueueValue gives null then.
    uint32_t getServerWorkQueue(uint32_t service, PiCoServerWorkQueue** out);
    PiCoServerWorkQueue* getServerWorkQueueValue(uint32_t service);

    // The socket and buffering options of a service's connection parameters. A setter makes the
    // server when the slot is empty and refuses with 8401 while it is connected (changing nothing);
    // a getter makes it too and answers the default of the option when that fails. Flags are stored
    // as 0 or 1; a send maximum of 0 stores 2147483647.
    uint32_t setNagling(uint32_t on, uint32_t service);  // on: also no send buffering
    uint32_t getNagling(uint32_t service);
    uint32_t setKeepAlive(uint32_t on, uint32_t service);
    uint32_t getKeepAlive(uint32_t service);
    uint32_t setSendBufSizeAndThold(uint32_t size, uint32_t threshold, uint32_t service);
    uint32_t getSendBufSize(uint32_t service);
    uint32_t getSendNBytesThold(uint32_t service);
    uint32_t setSendMaxSize(uint32_t size, uint32_t service);
    uint32_t getSendMaxSize(uint32_t service);
    uint32_t setSendNSendsThold(uint32_t count, uint32_t service);
    uint32_t getSendNSendsThold(uint32_t service);
    uint32_t setReceiveBufSize(uint32_t size, uint32_t service);
    uint32_t getReceiveBufSize(uint32_t service);
    uint32_t setSendTimeout(uint32_t timeout, uint32_t service);
    uint32_t getSendTimeout(uint32_t service);
    uint32_t setReceiveTimeout(uint32_t timeout, uint32_t service);
    uint32_t getReceiveTimeout(uint32_t service);
    uint32_t setWSSendBufferSize(uint32_t size, uint32_t service);
    uint32_t getWSSendBufferSize(uint32_t service);
    uint32_t setWSRecvBufferSize(uint32_t size, uint32_t service);
    uint32_t getWSRecvBufferSize(uint32_t service);
    uint32_t setFlushSendsAll(uint32_t on, uint32_t service);
    uint32_t getFlushSendsAll(uint32_t service);

    // ---- Host values, held by the security object; no checks ----
    uint32_t setHostCCSID(uint32_t ccsid);
    uint32_t setHostVRM(uint32_t vrm);
    uint32_t getHostVRM(uint32_t* vrm);  // 4014 for a null pointer
    // The value forms answer 0 when the security object's getter fails; callers take 0 as not known.
    uint32_t getHostVRMValue();
    uint32_t setAdminSystemIndicator(uint32_t flag);
    uint32_t getAdminSystemIndicator();
    // 4014 for a null pointer; 8410 with 500 stored when the host's CCSID is not known yet.
    uint32_t getHostCCSID(uint32_t* ccsid);
    // The CCSID, 500 when it is not known yet, 0 when the security object's getter failed otherwise.
    uint32_t getHostCCSIDValue();
    uint32_t getHostPasswordLevel(uint32_t* level);
    uint32_t setWindowHandle(hlx::os::ui::Hwnd window);
    hlx::os::ui::Hwnd getWindowHandle() const;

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

    // User ID and password: 8400 once validated, then the security object's rules (more than 10
    // characters 8015, more than 256 for a password 8004). The user ID's buffer holds 11 units; the
    // password's 257 (a narrow password whose ANSI form does not fit gives 111 and writes nothing).
    // The password comes out in the clear: the caller wipes it.
    uint32_t setUserID(const char* userId);
    uint32_t setUserIDW(const char16_t* userId);
    uint32_t getUserID(char* buffer);
    uint32_t getUserIDW(char16_t* buffer);
    uint32_t setDefaultUserID(const char* userId);
    uint32_t setPassword(const char* password);
    uint32_t setPasswordW(const char16_t* password);
    uint32_t getPassword(char* buffer);
    uint32_t getPasswordW(char16_t* buffer);
    // 8400 once validated; then the security object's range (0 to 1, 101).
    uint32_t setValidateMode(uint32_t mode);
    uint32_t getValidateMode() const;
    // 8400 once validated; then the security object's values (0 to 4, 8).
    uint32_t setUserIDOrigin(uint32_t origin);
    uint32_t getUserIDOrigin() const;
    // No checks.
    uint32_t setResourceSignon(uint32_t flag);
    uint32_t getResourceSignon() const;
    uint32_t setResourceText(const char* text);  // 87 for more than 260 characters
    uint32_t setResourceTextW(const char16_t* text);
    const char* getResourceText() const;
    const char16_t* getResourceTextW() const;
    // Whether a validation shows the signon-wait dialog (1, the default) or runs inline.
    uint32_t setShowWaitDialog(uint32_t flag);

    // ---- Security operations of the security object (comm/pi_co_system_security.cc) ----
    // The narrow forms convert with the thread's ANSI code page. Traces show whether a password was
    // given, never the password; every local clear copy is wiped.
    uint32_t verifyUserIDPassword(const char* userId, const char* password);
    uint32_t verifyUserIDPasswordW(const char16_t* userId, const char16_t* password);
    uint32_t changePassword(const char* userId, const char* oldPassword, const char* newPassword);
    uint32_t changePasswordW(const char16_t* userId, const char16_t* oldPassword, const char16_t* newPassword);
    uint32_t changePasswordPrompt(const char* userId);
    uint32_t changePasswordPromptW(const char16_t* userId);
    // A profile token of the type for the time-out (seconds) into token (32 bytes); existingToken
    // (32 bytes, may be null) is sent in place of the user's credentials.
    uint32_t generateProfileToken(uint8_t type, uint32_t timeout, const uint8_t* existingToken, uint8_t* token);
    uint32_t getSignonDate(uint8_t date[8]);
    uint32_t getPrevSignonDate(uint8_t date[8]);
    uint32_t getPasswordExpireDate(uint8_t date[8]);
    uint32_t getFailedSignons(uint16_t* count);
    uint32_t getAdminTimeStamps(uint8_t profileUsage[8], uint8_t functionUsage[8], uint8_t functionHierarchy[8]);
    uint32_t getAppAdminInfo(uint8_t* record);
    uint32_t getAppAdminInfoW(uint8_t* record);

    // ---- Records (comm/pi_co_system_record.cc; layout in comm/system_record_layout.h) ----
    // The object as a 2240-byte record into buffer (*size bytes, all zeroed first). 4014 for a null
    // size; 111 with *size = 2240 for a null buffer or a smaller size. A resource text of 260
    // characters is cut to 259 so that it fits its field with the terminator.
    uint32_t saveToRecord(uint8_t* buffer, uint32_t* size);
    // A new object (the creator's use count held) of the record's system, filled from the active
    // environment's configuration and then set from the record through the setters; the record's
    // validated state comes last. 4014 for a null argument; createW's code; 8408 (the object made)
    // when a value the record carries is mandated otherwise here; 87 (no object) when the record
    // holds a value the setters refuse. The description counts as mandated when the configuration
    // may not change it (canModifyDescription 0) and the record's text differs, although
    // setDescription itself never refuses. Each text is read within its field only; the reserved
    // words of the record are not read.
    static uint32_t createFromRecord(const uint8_t* record, PiCoSystem** out);

    // ---- IP address ----
    // The override when one is set, else the address that a lookup finds (through a server object
    // of service 0 made for the call): buffer of at least 47 bytes (47 units for the wide form).
    uint32_t getIPAddr(char* buffer);
    uint32_t getIPAddrW(char16_t* buffer);
    uint32_t setIPAddrW(const char16_t* address);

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
    friend void hlx::comm::testing::setSecurityLink(PiCoSystem&, PiCoSecurityLink*);

    // The signon and connect loop of connect and connectByName.
    uint32_t connectLoop(PiCoServer* server, PiCoServer** out);
    template <class Char>
    uint32_t connectByNameAny(const Char* serviceName, uint32_t port, PiCoServer** out);
    // The server of an option accessor (mode 1 for a setter, 0 for a getter); traces a failure.
    PiCoServer* optionServer(uint32_t service, uint32_t mode, const char* failure, uint32_t* rc);
    template <class Field>
    uint32_t setOption(uint32_t service, const char* failure, Field&& store);
    template <class Field>
    uint32_t getOption(uint32_t service, const char* failure, uint32_t fallback, Field&& read);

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

    PiCoServer* servers_[hlx::comm::kServiceSlots] = {};
    // The work-queue face of each connected server handed out (under objectLock_).
    std::unique_ptr<PiCoServerWorkQueue> workQueues_[hlx::comm::kServiceSlots];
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
