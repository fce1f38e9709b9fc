/*
 * Applies and reports the settings of one host system and clones them onto a new object.
 * Connection values live in attrs_ and signon values in sec_. Setters for guarded properties first
 * ask isValidated, then mandated where the property has a mark, and only then store, so a refused
 * call changes nothing. createLikeAny gets a fresh object from create and pushes the source's
 * differing values through those same setters, so the new object's own mandates still decide.
 * Server objects in the slots are reached only through a replaceable table of functions, which the
 * destructor uses to end them.
 */
#include "comm/pi_co_system.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "comm/comm_codes.h"
#include "comm/system_names.h"
#include "config/pi_co_scfg.h"
#include "os/ascii_case.h"
#include "os/tick_count.h"
#include "os/winsock.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"
#include "transport/pi_co_server.h"

using namespace hlx::comm::rc;

namespace {

constexpr uint32_t kInvalidValue = kInvalidParameter;
constexpr uint32_t kMaxTimeout = 3600;
constexpr size_t kMaxDescription = 256;
// This value and the next pass checkService but lie outside the slot array, so they must never be
// used as an index into servers_.
constexpr uint32_t kAnyService = 100;
constexpr uint32_t kAllServices = 101;
// Bounds the strnlen calls in createLikeAny. setIPAddr stores at most 46 characters, so 47 covers
// a whole override stored by it.
constexpr size_t kOverrideCompared = 47;  // the characters of two address overrides compared

// A server object ends with a forced disconnect (its destructor); whether one is connected is asked
// once the server object answers it.
void deleteServer(PiCoServer* server) { delete server; }
// The second entry is null, so while this table is installed hasConnectedService answers false for
// every object.
constexpr hlx::comm::ServerSlotOps kServerObjects{&deleteServer, nullptr};

// Constant-initialized, so it is usable before any load-time constructor runs. Readers load the
// pointer once and work with that one table to the end, so an exchange in the middle of a loop
// cannot mix two tables.
std::atomic<const hlx::comm::ServerSlotOps*> serverSlotOps{&kServerObjects};

}  // namespace

namespace hlx::comm {

// Returns the table that was in force so that a caller can put it back later; null reinstates the
// built-in one. Only the pointer is kept, so the table must outlive every use made of it.
const ServerSlotOps* setServerSlotOps(const ServerSlotOps* ops) {
    return serverSlotOps.exchange(ops != nullptr ? ops : &kServerObjects, std::memory_order_acq_rel);
}

void testing::putServer(PiCoSystem& system, uint32_t service, PiCoServer* server) {
    // The slot is overwritten without ending the server it held, and a service number past the
    // slots is silently ignored. A server left in a slot is handed to the table's destroy function
    // when the system object dies; storing null beforehand takes it out again.
    hlx::os::CriticalSectionGuard guard(system.objectLock_);
    if (service < kServiceSlots) system.servers_[service] = server;
}

}  // namespace hlx::comm

// Done in the body rather than in an initializer because sec_ is declared after attrs_ and its
// names exist only once every member is constructed.
PiCoSystem::PiCoSystem() { publishSystemName(); }

void PiCoSystem::publishSystemName() {
    attrs_.systemName = sec_.getSystemName();
    attrs_.systemNameW = sec_.getSystemNameW();
}

// Takes no lock, so no other thread may still be using the object. The servers are ended first,
// while attrs_, its configuration and sec_ are all still whole; the members themselves go only
// after this body.
PiCoSystem::~PiCoSystem() {
    const hlx::comm::ServerSlotOps* ops = serverSlotOps.load(std::memory_order_acquire);
    for (PiCoServer*& server : servers_) {
        if (server != nullptr && ops != nullptr && ops->destroy != nullptr) ops->destroy(server);
        server = nullptr;
    }
    // The object owns its configuration; a pointer obtained from getConfig dies here.
    delete attrs_.config;
    attrs_.config = nullptr;
    if (dTraceCommSystem.isActive()) dTraceCommSystem << attrs_.traceLabel << " :  destructed!" << std::endl;
}

// The table is tested before the lock is taken, so a table without isConnected costs no locking.
// Otherwise isConnected runs with the object's lock held and therefore must not take the list
// lock.
bool PiCoSystem::hasConnectedService() {
    const hlx::comm::ServerSlotOps* ops = serverSlotOps.load(std::memory_order_acquire);
    if (ops == nullptr || ops->isConnected == nullptr) return false;
    hlx::os::CriticalSectionGuard guard(objectLock_);
    return std::any_of(std::begin(servers_), std::end(servers_),
                       [&](PiCoServer* server) { return server != nullptr && ops->isConnected(server); });
}

uint32_t PiCoSystem::checkService(uint32_t service) {
    return service < hlx::comm::kServiceSlots || service == kAnyService || service == kAllServices ? 0 : 1;
}

// One body for both character widths; kWide picks the matching name getter and create function at
// compile time. A refused property does not stop the work: the remaining ones are still tried and
// the refusals are only counted.
template <class Char>
uint32_t PiCoSystem::createLikeAny(PiCoSystem** out, PiCoSystem* source, const Char* newSystemName) {
    constexpr bool kWide = std::is_same_v<Char, char16_t>;
    if (dTraceCommSystem.isActive()) {
        dTraceCommSystem << "SysObj  : createLike: source obj="
                         << (source != nullptr ? source->attrs_.sequence : 0u) << "("
                         << toHex(static_cast<const void*>(source)) << "), sysName = ";
        if (newSystemName == nullptr) {
            dTraceCommSystem << "NULL";
        } else if constexpr (kWide) {
            dTraceCommSystem << PiWString(newSystemName).toNarrow();
        } else {
            dTraceCommSystem << newSystemName;
        }
        dTraceCommSystem << std::endl;
    }
    // A usable out-pointer is cleared even when the source is null, so the caller never reads a
    // stale object from it.
    if (out == nullptr || source == nullptr) {
        if (out != nullptr) *out = nullptr;
        return kNullPointer;
    }
    const Char* sourceName = nullptr;
    if constexpr (kWide) {
        sourceName = source->getSystemNameW();
    } else {
        sourceName = source->getSystemName();
    }
    // Null and empty both fall back to the source's own name pointer, which makes the pointer
    // comparison below enough to recognise the same system. A name given explicitly still counts
    // as the same system when it differs only in case.
    const Char* given = newSystemName == nullptr || *newSystemName == 0 ? sourceName : newSystemName;
    const bool sameSystem = given == sourceName || hlx::comm::sameNameIgnoringCase(given, sourceName);
    // A private copy, so that the argument of create does not depend on the name storage inside
    // the source.
    const std::basic_string<Char> name(given);
    uint32_t rc = 0;
    if constexpr (kWide) {
        rc = createW(out, name.c_str(), nullptr);
    } else {
        rc = create(out, name.c_str(), nullptr);
    }
    if (rc != 0) return rc;
    PiCoSystem& made = **out;

    uint32_t failures = 0;
    // An equal value never reaches its setter. A differing value that is mandated in the new
    // object makes the setter return 8500, which adds one to failures and leaves the new object's
    // value alone.
    auto copy = [&](bool differs, auto&& set, const char* what) {
        if (!differs) return;
        if (set() != 0) {
            ++failures;
            if (dTraceCommSystem.isActive()) {
                dTraceCommSystem << made.attrs_.traceLabel << " : createLike(): failed to copy " << what
                                 << std::endl;
            }
        }
    };
    // The user ID and the address belong to one particular host, so they are not carried over to
    // an object for a different system.
    if (sameSystem) {
        const char16_t* userId = source->sec_.defaultUserIDW();
        copy(!hlx::comm::sameNameIgnoringCase(userId, made.sec_.defaultUserIDW()),
             [&] { return made.setDefaultUserIDW(userId); }, "default user ID");
        const std::string_view sourceAddress(source->attrs_.ipAddrOverride,
                                             strnlen(source->attrs_.ipAddrOverride, kOverrideCompared));
        const std::string_view madeAddress(made.attrs_.ipAddrOverride,
                                           strnlen(made.attrs_.ipAddrOverride, kOverrideCompared));
        // Must come before the lookup mode is copied, because a successful setIPAddr forces the
        // new object's mode to 4. With a source in mode 2 that has an override, the new object
        // goes to 4 here and the later copy sees 2 against 4 and sets 2. In the reverse order it
        // would end at 4.
        copy(!hlx::os::equalsIgnoringAsciiCase(sourceAddress, madeAddress),
             [&] { return made.setIPAddr(source->attrs_.ipAddrOverride); }, "ipAddrOverride");
    }
    copy(source->getUseSecSoc() != made.getUseSecSoc(), [&] { return made.setUseSecSoc(source->getUseSecSoc()); },
         "useSecSoc");
    copy(source->getPersistenceMode() != made.getPersistenceMode(),
         [&] { return made.setPersistenceMode(source->getPersistenceMode()); }, "persistenceMode");
    copy(source->getIPAddrLkupMode() != made.getIPAddrLkupMode(),
         [&] { return made.setIPAddrLkupMode(source->getIPAddrLkupMode()); }, "IPAddrLookupMode");
    copy(source->getPortLkupMode() != made.getPortLkupMode(),
         [&] { return made.setPortLkupMode(source->getPortLkupMode()); }, "PortLookupMode");
    copy(source->getPromptMode() != made.getPromptMode(),
         [&] { return made.setPromptMode(source->getPromptMode()); }, "promptMode");
    copy(source->getDefaultUserMode() != made.getDefaultUserMode(),
         [&] { return made.setDefaultUserMode(source->getDefaultUserMode()); }, "DfltUserMode");
    // The validate mode and the window handle are copied here, between these two, once the object
    // holds them.
    copy(source->getConnectTimeout() != made.getConnectTimeout(),
         [&] { return made.setConnectTimeout(source->getConnectTimeout()); }, "connectTimeout");

    if (dTraceCommSystem.isActive()) {
        dTraceCommSystem << made.attrs_.traceLabel << " : created from " << source->attrs_.sequence << std::endl;
    }
    made.dump("After createLike(): ");
    // Even with the failure code the new object is complete and listed, so the caller still has to
    // give back its use count.
    return failures != 0 ? kCopyFailed : 0;
}

uint32_t PiCoSystem::createLike(PiCoSystem** out, PiCoSystem* source, const char* newSystemName) {
    hlx::service::CallFrameRc frame(dTraceCommSystem, "sysobj createLike()");
    return traced(frame, [&] { return createLikeAny(out, source, newSystemName); });
}

uint32_t PiCoSystem::createLikeW(PiCoSystem** out, PiCoSystem* source, const char16_t* newSystemName) {
    hlx::service::CallFrameRc frame(dTraceCommSystem, "sysobj createLike()");
    return traced(frame, [&] { return createLikeAny(out, source, newSystemName); });
}

// Returns before gathering anything when the trace is off. The host version starts at 0 and the
// result of asking for it is ignored, so 0 is printed when none is supplied. ValMode is a fixed 0,
// not a value read from the object.
void PiCoSystem::dump(const char* header) const {
    if (!dTraceCommSystem.isActive()) return;
    uint32_t hostVrm = 0;
    sec_.signonClient().getServerVRM(&hostVrm);
    dTraceCommSystem << attrs_.traceLabel << " :  DUMP " << (header != nullptr ? header : "")
                     << ": ptr=" << toHex(static_cast<const void*>(this));
    if (isValidated()) dTraceCommSystem << " >SEC VALIDATED< ";
    dTraceCommSystem << " useCount=" << useCount_ << " sysname='" << getSystemNameW() << "' descr='"
                     << getDescriptionW() << "' uid='" << sec_.defaultUserIDW()
                     << "' hostVRM=" << toHex(hostVrm) << " IPALMode=" << attrs_.ipAddressLookupMode
                     << " PLMode=" << attrs_.portLookupMode << " PromptMode=" << getPromptMode()
                     << " ValMode=" << 0u << " DUMode=" << getDefaultUserMode()
                     << " conntimeout=" << attrs_.timeout << " SSL=" << (attrs_.sslEnabled != 0 ? "ON" : "OFF")
                     << " IPAOvr='" << attrs_.ipAddrOverride << "'" << std::endl;
}

// Only the pointer is stored and the destructor does not delete it, so the caller keeps ownership
// and must keep the callback alive while it is set.
uint32_t PiCoSystem::setCallback(PiCoCallback* callback) {
    attrs_.callback = callback;
    return 0;
}

PiCoCallback* PiCoSystem::getCallback() const { return attrs_.callback; }

uint32_t PiCoSystem::setClientWord(uint32_t word) {
    clientWord_ = word;
    return 0;
}

uint32_t PiCoSystem::getClientWord() const { return clientWord_; }

bool PiCoSystem::operator==(const PiCoSystem& other) const { return this == &other; }

bool PiCoSystem::operator!=(const PiCoSystem& other) const { return this != &other; }

// Relaxed order is enough because the tick stands alone: no other data is published through it.
void PiCoSystem::noteSignon() { lastSignonTick_.store(hlx::os::getTickCount(), std::memory_order_relaxed); }

uint32_t PiCoSystem::setHostCCSID(uint32_t ccsid) { return sec_.setHostCCSID(ccsid); }

uint32_t PiCoSystem::setHostVRM(uint32_t vrm) { return sec_.setHostVRM(vrm); }

// Zeroed before the query, whose own result is dropped. A version that is not supplied therefore
// shows as 0 with a return of 0, and callers must read 0 as unknown.
uint32_t PiCoSystem::getHostVRM(uint32_t* vrm) const {
    if (vrm == nullptr) return kNullPointer;
    *vrm = 0;
    sec_.signonClient().getServerVRM(vrm);
    if (dTraceCommSystem.isActive()) {
        dTraceCommSystem << attrs_.traceLabel << " : getHostVRM returning " << toHex(*vrm) << std::endl;
    }
    return 0;
}

uint32_t PiCoSystem::setAdminSystemIndicator(uint32_t flag) { return sec_.setAdminSystemIndicator(flag); }

// The result of the query is ignored; 0 comes back when it leaves the indicator untouched.
uint32_t PiCoSystem::getAdminSystemIndicator() const {
    uint32_t indicator = 0;
    sec_.signonClient().getAdminSysIndicator(&indicator);
    return indicator;
}

// A result of 0 means go on, not done: the caller then stores the equal value again, which changes
// nothing. With mark 0 and a current value of 2, a request for 2 gives 0 and a request for 1 gives
// 8500. All marks start at 0, so a property stays locked to its current value until its mark is
// raised.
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
    // The order of the tests decides the code returned: on a validated object an out-of-range mode
    // gives 8400, not 87, and on a mandated property it gives 87, not 8500.
    if (isValidated()) return kValidated;
    if (mode > highest) {
        if (dTraceCommSystem.isActive()) {
            dTraceCommSystem << attrs_.traceLabel << " : INVALID value for " << name << " set: " << mode
                             << std::endl;
        }
        return kInvalidValue;
    }
    // The comparison needs the old value, so it has to precede the store through the reference,
    // which is the member of attrs_ itself.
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
    // The raw flag is compared before it is reduced to 0 or 1. With a mandated value of 1, a flag
    // of 1 succeeds but a flag of 2 is refused, although 2 would be stored as 1.
    if (uint32_t rc = mandated(canModifySsl_, flag == attrs_.sslEnabled, "usesecsockets")) return rc;
    attrs_.sslEnabled = flag != 0 ? 1 : 0;
    if (dTraceCommSystem.isActive()) {
        dTraceCommSystem << attrs_.traceLabel << " : setUseSecSoc set to " << attrs_.sslEnabled << std::endl;
    }
    return 0;
}

// Collects its result in rc instead of returning early, so once the null and validated tests are
// passed every outcome reaches the exit trace with the override then in force. Mandates are tested
// before the text is parsed, so a refused change gives 8500 even for a malformed address.
uint32_t PiCoSystem::setIPAddr(const char* address) {
    if (address == nullptr) return kNullPointer;
    if (isValidated()) return kValidated;
    uint32_t rc = 0;
    // Storing an address also needs lookup mode 4, so a mandated mode blocks the address unless it
    // is 4 already. In that case the later setIPAddrLkupMode(4) passes as a change to the same
    // value.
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
    // The text is compared exactly, not the numeric address: another spelling of the same address
    // counts as a change and is refused.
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
        // All ones is both the parser's failure value and the broadcast address, so the two cannot
        // be told apart and both are refused.
        if (value == 0xFFFFFFFFu || value == 0) {
            rc = kInvalidValue;
        } else {
            // The mode goes first and the override is written only when that succeeded, so a
            // refusal here leaves the old address in place.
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

// Looks at neither the validated state nor a mandate, so it also works after signon and its copy
// in createLike cannot fail. A request for 5000 is stored as 3600.
uint32_t PiCoSystem::setConnectTimeout(uint32_t seconds) {
    attrs_.timeout = std::min(seconds, kMaxTimeout);
    return 0;
}

// There is no mandate mark for this property; once the validated test is passed, the answer is
// whatever the security object returns.
uint32_t PiCoSystem::setPromptMode(uint32_t mode) {
    if (isValidated()) return kValidated;
    return sec_.setPromptMode(mode);
}

uint32_t PiCoSystem::setDefaultUserMode(uint32_t mode) {
    if (isValidated()) return kValidated;
    // The current value is read from sec_, which holds it; attrs_ has no part in this. An equal
    // value is still handed on to the security object, so its code is the final result.
    if (uint32_t rc =
            mandated(canModifyDefaultUserMode_, mode == sec_.getDefaultUserMode(), "dfltusermode")) {
        return rc;
    }
    return sec_.setDefaultUserMode(mode);
}

uint32_t PiCoSystem::setPersistenceMode(uint32_t mode) {
    if (isValidated()) return kValidated;
    if (uint32_t rc =
            mandated(canModifyPersistence_, mode == sec_.getPersistenceMode(), "persistence mode")) {
        return rc;
    }
    return sec_.setPersistenceMode(mode);
}

uint32_t PiCoSystem::setDefaultUserIDW(const char16_t* userId) {
    if (userId == nullptr) return kNullPointer;
    if (isValidated()) return kValidated;
    // Because case is ignored, a mandated ABC accepts abc, and that new spelling is what goes to
    // the security object.
    bool same = hlx::comm::sameNameIgnoringCase(userId, sec_.defaultUserIDW());
    if (uint32_t rc = mandated(canModifyDefaultUserId_, same, "dfltuserid")) return rc;
    return sec_.setDefaultUserIDW(userId);
}

uint32_t PiCoSystem::getDefaultUserID(char* buffer, uint32_t size) const {
    if (buffer == nullptr) return kNullPointer;
    if (size == 0) return kBufferTooSmall;
    char text[PiSySec::kUserIDSize];
    sec_.getDefaultUserID(text);
    // One place is kept for the terminator: size 4 and a six-character ID yield three characters.
    // The return is still 0, so a caller cannot tell from it that the ID was cut.
    size_t length = std::min<size_t>(std::strlen(text), size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return 0;
}

uint32_t PiCoSystem::getDefaultUserIDW(char16_t* buffer, uint32_t size) const {
    if (buffer == nullptr) return kNullPointer;
    if (size == 0) return kBufferTooSmall;
    const std::u16string_view text(sec_.defaultUserIDW());
    // Counts 16-bit units, not bytes; passing the byte size of the buffer would allow a write past
    // its end.
    size_t length = std::min<size_t>(text.size(), size - 1);
    std::copy_n(text.data(), length, buffer);
    buffer[length] = u'\0';
    return 0;
}

uint32_t PiCoSystem::setDescription(const char* text) {
    if (text == nullptr) return kNullPointer;
    // Cut first and widened afterwards, so both forms hold the same shortened text.
    description_ = PiString(text).substr(0, kMaxDescription);
    descriptionW_ = description_.toWide();
    return 0;
}

uint32_t PiCoSystem::setDescriptionW(const char16_t* text) {
    if (text == nullptr) return kNullPointer;
    // The cut is made on wide units and the narrow form is not cut again, so it can exceed 256
    // bytes where a character needs several.
    descriptionW_ = PiWString(text).substr(0, kMaxDescription);
    description_ = descriptionW_.toNarrow();
    return 0;
}

// Combines what setIPAddr would demand, unlike the other canModify functions, which return their
// bare mark and ignore validation. With lookup mode 2, its mark 0 and the address mark 1 the
// answer is 0, since the mode could not be moved to 4; with mode 4 and the same marks it is 1.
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
// Any nonzero validate state counts as validated. The guarded setters all rely on this one test
// for their frozen state.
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
// Points into the object itself, so the text changes with the next accepted setIPAddr and is gone
// when the object is destroyed.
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
// The pointer belongs to the stored string; setting the description in either width can invalidate
// it, so copy the text if it must last.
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
