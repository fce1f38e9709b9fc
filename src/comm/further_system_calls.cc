// The further exported calls on system objects (hlxCO_, reached by ordinal but hlxCO_GetAppAdminInfoW):
// store, load and clone, the signon state and host values, the default user ID, description and
// resource text, explicit use counts, connections by name, the mandate tests and path lists. Plain
// forms trace on "Comm-SPI", the A and W forms on "Comm-API".
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "comm/api_frame.h"
#include "comm/comm_codes.h"
#include "comm/pi_co_system.h"
#include "config/pi_co_comm_cfg.h"
#include "config/pi_co_scfg.h"
#include "os/critical_section.h"
#include "os/environment.h"
#include "os/process.h"
#include "os/thread.h"
#include "os/tick_count.h"
#include "platform/number_text.h"
#include "platform/path_list.h"
#include "platform/wiped_bytes.h"
#include "service/api_text_forms.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"
#include "transport/pi_co_server.h"

using hlx::comm::SystemCall;
using hlx::comm::systemCall;
namespace rc = hlx::comm::rc;

uint32_t hlxCO_GetHostVRM(uint32_t system, uint32_t* version, uint32_t* release, uint32_t* modification) {
    return systemCall(dTraceCommSPI, "hlxCO_GetHostVRM", SystemCall::on(system), [&](PiCoSystem& object) {
        // Version in bits 16 to 23, release in 8 to 15, modification in 0 to 7; 0: not reported.
        const uint32_t vrm = object.getHostVRMValue();
        // Returns before any output is written, so the caller's variables keep their old values
        // when the level is not known.
        if (vrm == 0) return rc::kVrmNotKnown;
        // A value of 0x00070300 gives version 7, release 3 and modification 0. Each output may be
        // null and is then skipped.
        if (version != nullptr) *version = (vrm >> 16) & 0xFF;
        if (release != nullptr) *release = (vrm >> 8) & 0xFF;
        if (modification != nullptr) *modification = vrm & 0xFF;
        return 0u;
    });
}

// ---- Store, load and clone ----

namespace {

// Store, load and clone share this size. Store writes the whole buffer, not the size that
// saveToRecord hands back, and load asks for the same number of bytes, so the two must change
// together.
constexpr uint32_t kRecordSize = 2240;
constexpr uint32_t kAlreadyExists = 183;
constexpr uint32_t kCommProvider = 10;

// The stored-object name of the tick, the thread and the process: the three in unsigned decimal
// joined by "-", so that no two triples give one text (at most 32 characters).
std::string storedObjectName(uint32_t tick, uint32_t thread, uint32_t process) {
    char part[16];
    // Tick 5000, thread 12 and process 340 give "5000-12-340". The part buffer is used three
    // times, so each number has to be appended before the next one is formatted.
    std::string name = uintToText(tick, part, 10);
    name += '-';
    name += uintToText(thread, part, 10);
    name += '-';
    name += uintToText(process, part, 10);
    return name;
}

// A new object of the record with its handle; 8408 keeps the handle usable.
uint32_t objectOfRecord(const uint8_t* record, uint32_t* handle) {
    PiCoSystem* made = nullptr;
    const uint32_t created = PiCoSystem::createFromRecord(record, &made);
    // On rc::kCopyFailed the object exists, so the handle is still fetched and the code is passed
    // on. A caller therefore owns a handle after 0 and after 8408, and none after other codes from
    // the creation.
    if (created != 0 && created != rc::kCopyFailed) return created;
    if (uint32_t got = PiCoSystem::getHandle(made, handle)) return got;
    return created;
}

}  // namespace

// The object is saved into a record, the record is stored under a newly formed name, and that name
// is returned for hlxCO_LoadSystemObject. The name buffer is written only after the record has
// been stored, so after a failure its content is unchanged.
uint32_t hlxCO_StoreSystemObject(uint32_t system, char name[34]) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, "hlxCO_StoreSystemObject");
    return traced(frame, [&]() -> uint32_t {
        if (name == nullptr) return rc::kNullPointer;
        PiCoSystem* object = nullptr;
        if (uint32_t found = PiCoSystem::getObject(system, &object)) return found;
        // Takes over the use count that getObject added and gives it back when the call ends, on
        // the error returns too.
        hlx::comm::SystemUse use(object);
        // The vector starts as zeros, so bytes that saveToRecord does not fill are stored as 0 and
        // not as leftover memory.
        std::vector<uint8_t> record(kRecordSize);
        uint32_t size = kRecordSize;
        if (uint32_t saved = object->saveToRecord(record.data(), &size)) return saved;
        // A name that exists already (two stores within one tick of one thread) is passed over: the
        // tick part counts on until the key is new.
        PiCoCommCfg store;
        // The three parts are read once, before the loop; only the tick changes between attempts,
        // so the thread and process in the name stay those of the caller.
        uint32_t tick = hlx::os::getTickCount();
        const uint32_t thread = hlx::os::currentThreadId();
        const uint32_t process = hlx::os::currentProcessId();
        for (;;) {
            const std::string text = storedObjectName(tick, thread, process);
            const uint32_t written = store.storeNewBuffer(text.c_str(), record.data(), kRecordSize);
            // If "5000-12-340" is taken, the next attempt is "5001-12-340". Only this code leads
            // to another attempt; any other failure ends the call. The tick is unsigned and goes
            // on from 4294967295 to 0.
            if (written == kAlreadyExists) {
                ++tick;
                continue;
            }
            if (written != 0) return written;
            // The length plus one takes the terminator along. Three numbers of ten digits and two
            // dashes make 32 characters, so at most 33 bytes go into the caller's 34.
            std::memcpy(name, text.c_str(), text.size() + 1);
            return 0u;
        }
    });
}

// Needs no system handle, only the text that hlxCO_StoreSystemObject returned, which is used as
// the key without conversion. When loading fails the handle is not written. The new object may
// come with 8408, as objectOfRecord explains.
uint32_t hlxCO_LoadSystemObject(const char* name, uint32_t* handle) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, "hlxCO_LoadSystemObject");
    return traced(frame, [&]() -> uint32_t {
        if (name == nullptr || handle == nullptr) return rc::kNullPointer;
        std::vector<uint8_t> record(kRecordSize);
        PiCoCommCfg store;
        if (uint32_t loaded = store.loadBuffer(name, record.data(), kRecordSize)) return loaded;
        return objectOfRecord(record.data(), handle);
    });
}

// Does in memory what a store followed by a load does: the object is saved to a record and a
// second object is made from it. The clone thus receives what the record carries, and nothing is
// written to the configuration store.
uint32_t hlxCO_CloneSystemObject(uint32_t system, uint32_t* handle) {
    return systemCall(dTraceCommSPI, "hlxCO_CloneSystemObject", SystemCall::on(system).outFirst(handle),
                      [&](PiCoSystem& object) {
                          std::vector<uint8_t> record(kRecordSize);
                          uint32_t size = kRecordSize;
                          if (uint32_t saved = object.saveToRecord(record.data(), &size)) return saved;
                          return objectOfRecord(record.data(), handle);
                      });
}

// ---- Signon state and host values ----

namespace {

// Taking the name as an array reference keeps the literal's length on its way to systemCall. The
// reader returns the value itself and has no means to report a failure, so calls whose read yields
// a return code use systemCall directly. The body writes through out without a test and may only
// run with a non-null pointer.
template <uint32_t N, class Read>
uint32_t getNumber(const char (&name)[N], uint32_t system, uint32_t* out, Read&& read) {
    return systemCall(dTraceCommSPI, name, SystemCall::on(system).outFirst(out), [&](PiCoSystem& object) {
        *out = read(object);
        return 0u;
    });
}

// The user ID and password into the caller's buffers of 11 and 257 units, each only when its whole
// text fits; the local copies are wiped.
template <class Char>
uint32_t copyUserIDPassword(PiCoSystem& object, Char* userId, Char* password) {
    // Counts at most the given number of units. Reaching that number means no terminator was found
    // within it, and nothing is copied: for the user ID, ten characters pass with their terminator
    // as 11 units, while eleven are refused.
    auto fill = [](Char* to, const Char* from, size_t units) {
        size_t length = 0;
        while (length < units && from[length] != 0) ++length;
        if (length == units) return rc::kBufferTooSmall;
        std::memcpy(to, from, (length + 1) * sizeof(Char));
        return 0u;
    };
    // Either pointer may be null and its part is then skipped; with both null the call only tells
    // whether the object is signed on. The parts are filled in order, so a failure at the password
    // can leave the user ID already written.
    if (userId != nullptr) {
        Char local[11] = {};
        uint32_t got = 0;
        if constexpr (sizeof(Char) == 1) got = object.getUserID(local);
        else got = object.getUserIDW(local);
        if (got != 0) return got;
        if (uint32_t copied = fill(userId, local, 11)) return copied;
    }
    if (password != nullptr) {
        // One unit more than the caller's 257, so a password of 257 characters still ends inside
        // this copy and is then refused by fill. One of 256 characters is the longest that passes.
        Char local[258] = {};
        uint32_t got = 0;
        if constexpr (sizeof(Char) == 1) got = object.getPassword(local);
        else got = object.getPasswordW(local);
        // The code is kept in a variable and not returned at once, so that the wipe below runs
        // after a failed read, a refused copy and a success alike.
        const uint32_t copied = got != 0 ? got : fill(password, local, 257);
        hlx::platform::wipe(local, sizeof local);
        if (copied != 0) return copied;
    }
    // The validation state is asked last and does not hold back the texts: rc::kNotSignedOn comes
    // with the requested buffers already filled.
    return object.isValidated() != 0 ? 0u : rc::kNotSignedOn;
}

}  // namespace

// Any non-zero state of the object becomes exactly 1, so callers may compare with 1.
// hlxCO_CanModifyDescription does the same, while hlxCO_GetUserIDOrigin and hlxCO_IsAdminSystem
// hand out the object's number as it is.
uint32_t hlxCO_IsSignedOn(uint32_t system, uint32_t* flag) {
    return getNumber("hlxCO_IsSignedOn", system, flag,
                     [](PiCoSystem& object) -> uint32_t { return object.isValidated() != 0 ? 1 : 0; });
}

uint32_t hlxCO_GetUserIDOrigin(uint32_t system, uint32_t* origin) {
    return getNumber("hlxCO_GetUserIDOrigin", system, origin,
                     [](PiCoSystem& object) { return object.getUserIDOrigin(); });
}

uint32_t hlxCO_IsAdminSystem(uint32_t system, uint32_t* flag) {
    return getNumber("hlxCO_IsAdminSystem", system, flag,
                     [](PiCoSystem& object) { return object.getAdminSystemIndicator(); });
}

uint32_t hlxCO_CanModifyDescription(uint32_t system, uint32_t* flag) {
    return getNumber("hlxCO_CanModifyDescription", system, flag,
                     [](PiCoSystem& object) -> uint32_t { return object.canModifyDescription() != 0 ? 1 : 0; });
}

// The object's method writes the level itself and returns a code, so this does not go through
// getNumber, which would lose that code.
uint32_t hlxCO_GetHostPasswordLevel(uint32_t system, uint32_t* level) {
    return systemCall(dTraceCommSPI, "hlxCO_GetHostPasswordLevel", SystemCall::on(system).outFirst(level),
                      [&](PiCoSystem& object) { return object.getHostPasswordLevel(level); });
}

uint32_t hlxCO_GetAdminTimeStamps(uint32_t system, uint8_t profileUsage[8], uint8_t functionUsage[8],
                                  uint8_t functionHierarchy[8]) {
    return systemCall(dTraceCommSPI, "hlxCO_GetAdminTimeStamps", SystemCall::on(system), [&](PiCoSystem& object) {
        return object.getAdminTimeStamps(profileUsage, functionUsage, functionHierarchy);
    });
}

uint32_t hlxCO_GetAppAdminInfo(uint32_t system, uint8_t* record) {
    return systemCall(dTraceCommSPI, "hlxCO_GetAppAdminInfo", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.getAppAdminInfo(record); });
}

uint32_t hlxCO_GetAppAdminInfoW(uint32_t system, uint8_t* record) {
    return systemCall(dTraceCommAPI, "hlxCO_GetAppAdminInfoW", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.getAppAdminInfoW(record); });
}

// The buffers must hold 11 and 257 characters: the limits are fixed in copyUserIDPassword and no
// sizes are passed in.
uint32_t hlxCO_GetUserIDPassword(uint32_t system, char* userId, char* password) {
    return systemCall(dTraceCommSPI, "hlxCO_GetUserIDPassword", SystemCall::on(system),
                      [&](PiCoSystem& object) { return copyUserIDPassword(object, userId, password); });
}

// Adds only its own frame and passes the caller's pointers through, so one call is traced on both
// components.
uint32_t hlxCO_GetUserIDPasswordA(uint32_t system, char* userId, char* password) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_GetUserIDPasswordA");
    return traced(frame, [&] { return hlxCO_GetUserIDPassword(system, userId, password); });
}

// Works on the object directly and not through the plain form: the char16_t instance of the
// template picks the wide readers, and its limits of 11 and 257 count char16_t units, so the
// buffers take 22 and 514 bytes.
uint32_t hlxCO_GetUserIDPasswordW(uint32_t system, char16_t* userId, char16_t* password) {
    return systemCall(dTraceCommAPI, "hlxCO_GetUserIDPasswordW", SystemCall::on(system),
                      [&](PiCoSystem& object) { return copyUserIDPassword(object, userId, password); });
}

uint32_t hlxCO_GetDefaultUserID(uint32_t system, char* buffer) {
    // 11 is the room the caller must provide, terminator included; the W form passes the same
    // number, counted in char16_t units.
    return systemCall(dTraceCommSPI, "hlxCO_GetDefaultUserID", SystemCall::on(system).outFirst(buffer),
                      [&](PiCoSystem& object) { return object.getDefaultUserID(buffer, 11); });
}

uint32_t hlxCO_GetDefaultUserIDA(uint32_t system, char* buffer) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_GetDefaultUserIDA");
    return traced(frame, [&] { return hlxCO_GetDefaultUserID(system, buffer); });
}

uint32_t hlxCO_GetDefaultUserIDW(uint32_t system, char16_t* buffer) {
    return systemCall(dTraceCommAPI, "hlxCO_GetDefaultUserIDW", SystemCall::on(system).outFirst(buffer),
                      [&](PiCoSystem& object) { return object.getDefaultUserIDW(buffer, 11); });
}

uint32_t hlxCO_SetDefaultUserID(uint32_t system, const char* userId) {
    return systemCall(dTraceCommSPI, "hlxCO_SetDefaultUserID", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.setDefaultUserID(userId); });
}

// Passes the text on unconverted, unlike hlxCO_SetDescriptionA, which goes through ansiCall.
uint32_t hlxCO_SetDefaultUserIDA(uint32_t system, const char* userId) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_SetDefaultUserIDA");
    return traced(frame, [&] { return hlxCO_SetDefaultUserID(system, userId); });
}

uint32_t hlxCO_SetDefaultUserIDW(uint32_t system, const char16_t* userId) {
    return systemCall(dTraceCommAPI, "hlxCO_SetDefaultUserIDW", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.setDefaultUserIDW(userId); });
}

// ---- Description and resource text ----

uint32_t hlxCO_SetDescription(uint32_t system, const char* text) {
    return systemCall(dTraceCommSPI, "hlxCO_SetDescription", SystemCall::on(system), [&](PiCoSystem& object) {
        // The plain form takes OEM text and gives the object its ANSI form. The named object keeps
        // the converted text for the length of the call below.
        const OemArgument ansi(text);
        return object.setDescription(ansi.get());
    });
}

uint32_t hlxCO_SetDescriptionA(uint32_t system, const char* text) {
    // Converts to OEM first because hlxCO_SetDescription converts back again. Handing it the ANSI
    // text directly would have that text converted as if it were OEM and could change characters
    // outside ASCII.
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_SetDescriptionA", std::array<const char*, 1>{text}, {},
                               [&](const std::array<const char*, 1>& oem) {
                                   return hlxCO_SetDescription(system, oem[0]);
                               });
}

uint32_t hlxCO_SetDescriptionW(uint32_t system, const char16_t* text) {
    return systemCall(dTraceCommAPI, "hlxCO_SetDescriptionW", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.setDescriptionW(text); });
}

uint32_t hlxCO_SetResourceText(uint32_t system, uint32_t resourceSignon, const char* text) {
    return systemCall(dTraceCommSPI, "hlxCO_SetResourceText", SystemCall::on(system), [&](PiCoSystem& object) {
        // The signon setting is made before the text and is not taken back, so it stands even when
        // the text is refused. The W form keeps the same order.
        object.setResourceSignon(resourceSignon);
        return object.setResourceText(text);
    });
}

uint32_t hlxCO_SetResourceTextW(uint32_t system, uint32_t resourceSignon, const char16_t* text) {
    return systemCall(dTraceCommAPI, "hlxCO_SetResourceTextW", SystemCall::on(system), [&](PiCoSystem& object) {
        object.setResourceSignon(resourceSignon);
        return object.setResourceTextW(text);
    });
}

// ---- Use counts ----

uint32_t hlxCO_AddSysRef(uint32_t system) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, "hlxCO_AddSysRef");
    return traced(frame, [&] {
        // getObject adds a use count, and here no SystemUse gives it back: that remaining count is
        // the whole effect of the call. Each successful call needs one hlxCO_ReleaseSysRef; an
        // unknown handle returns an error and leaves nothing to release.
        PiCoSystem* object = nullptr;
        return PiCoSystem::getObject(system, &object);
    });
}

uint32_t hlxCO_ReleaseSysRef(uint32_t system) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, "hlxCO_ReleaseSysRef");
    return traced(frame, [&]() -> uint32_t {
        // The object of the handle also after hlxCO_DeleteSystem cleared it: the count that
        // hlxCO_AddSysRef kept is what keeps it alive then, and only this release can give it back.
        PiCoSystem* object = nullptr;
        {
            // Searching and counting happen under one lock, so the object found can't leave the
            // list and end before it has its extra count.
            hlx::os::CriticalSectionGuard guard(PiCoSystem::objectListLock());
            for (PiCoSystem* candidate : *PiCoSystem::getSysObjList()) {
                uint32_t handle = 0;
                // A handle of 0 is never accepted, even if an object in the list should report 0
                // as its handle.
                if (PiCoSystem::getHandle(candidate, &handle) == 0 && handle == system && system != 0) {
                    object = candidate;
                    break;
                }
            }
            if (object == nullptr) return rc::kNoSuchObject;
            object->incUseCount();
        }
        // The first release gives back the count taken under the lock a moment ago, the second the
        // one kept by hlxCO_AddSysRef. With a count of 2 on entry it goes to 3, then 2, then 1.
        // The second may end the object, so nothing may use it afterwards.
        PiCoSystem::releaseObject(object);
        PiCoSystem::releaseObject(object);
        return 0u;
    });
}

// ---- Connections by name, servers, provider ----

uint32_t hlxCO_ConnectTCP(uint32_t system, const char* serviceName, uint32_t port) {
    return systemCall(dTraceCommSPI, "hlxCO_ConnectTCP", SystemCall::on(system), [&](PiCoSystem& object) {
        // Converts like hlxCO_SetDescription: OEM text comes in and the object gets ANSI, which is
        // why the A form below turns its name into OEM before it calls this one.
        const OemArgument name(serviceName);
        return object.connectByName(name.get(), port, nullptr);
    });
}

uint32_t hlxCO_ConnectTCPA(uint32_t system, const char* serviceName, uint32_t port) {
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_ConnectTCPA", std::array<const char*, 1>{serviceName}, {},
                               [&](const std::array<const char*, 1>& oem) {
                                   return hlxCO_ConnectTCP(system, oem[0], port);
                               });
}

uint32_t hlxCO_ConnectTCPW(uint32_t system, const char16_t* serviceName, uint32_t port) {
    return systemCall(dTraceCommAPI, "hlxCO_ConnectTCPW", SystemCall::on(system), [&](PiCoSystem& object) {
        std::unique_ptr<char[]> narrow;
        // A null name is allowed and skips the conversion; narrow then stays empty and
        // connectByName receives null together with the port.
        if (serviceName != nullptr) {
            if (uint32_t converted = copyWideToAnsi(serviceName, narrow, nullptr)) return converted;
        }
        return object.connectByName(narrow.get(), port, nullptr);
    });
}

uint32_t hlxCO_ServerRemotePort(uint32_t server, uint16_t* port) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, "hlxCO_ServerRemotePort");
    return traced(frame, [&]() -> uint32_t {
        if (server == 0) return rc::kNoSuchObject;
        // The server's system object, with a use count for the call: the table of live servers does
        // not keep a server alive, its system object does.
        PiCoSystem* owner = nullptr;
        PiCoServer* found = nullptr;
        {
            // The lock is held from the handle lookup until the owner has its use count. If it
            // were dropped in between, the owner could end and take the server with it, and live
            // would point to freed memory.
            hlx::os::CriticalSectionGuard guard(PiCoSystem::objectListLock());
            PiCoServer* live = PiCoServer::fromHandle(server);
            if (live == nullptr) return rc::kNoSuchObject;
            for (PiCoSystem* object : *PiCoSystem::getSysObjList()) {
                // Asks each service slot of each listed object for its server and compares the
                // pointers; the search ends at the first match. slot starts as null for each
                // query, so an empty slot can't match.
                for (uint32_t service = 0; service < hlx::comm::kServiceSlots && owner == nullptr; ++service) {
                    PiCoServer* slot = nullptr;
                    if (object->getServer(service, &slot, 3) == 0 && slot == live) owner = object;
                }
                if (owner != nullptr) break;
            }
            // A server that no listed object holds is answered like an unknown handle, since
            // nothing could keep it alive during the port query.
            if (owner == nullptr) return rc::kNoSuchObject;
            owner->incUseCount();
            found = live;
        }
        // Gives back the count added above once getRemotePort has returned. The query itself runs
        // outside the list lock, so it does not hold up other calls that need the list.
        hlx::comm::SystemUse use(owner);
        return found->getRemotePort(port);
    });
}

// The answer is the same constant for every system: the name and the last argument are not looked
// at, and a null provider pointer is skipped with 0 as the result.
uint32_t hlxCO_GetCommProviderEx(const char*, uint32_t* provider, uint32_t) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, "hlxCO_GetCommProviderEx");
    return traced(frame, [&] {
        if (provider != nullptr) *provider = kCommProvider;
        return 0u;
    });
}

uint32_t hlxCO_GetCommProviderExA(const char* systemName, uint32_t* provider, uint32_t reserved) {
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_GetCommProviderExA", std::array<const char*, 1>{systemName},
                               {}, [&](const std::array<const char*, 1>& oem) {
                                   return hlxCO_GetCommProviderEx(oem[0], provider, reserved);
                               });
}

// As the name plays no part in the answer, this form needs no conversion and answers by itself
// instead of calling the plain form.
uint32_t hlxCO_GetCommProviderExW(const char16_t*, uint32_t* provider, uint32_t) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_GetCommProviderExW");
    return traced(frame, [&] {
        if (provider != nullptr) *provider = kCommProvider;
        return 0u;
    });
}

// ---- Mandate tests ----

namespace {

// Runs one question against a configuration object made for this call and turns its indicator into
// 0 or 1. Only an indicator of exactly 1 on a successful query gives 1; an indicator of 2, or any
// failed query, gives 0. Past the null test the flag is written in every case, so it is defined
// even when an error is returned.
template <class Test>
uint32_t mandateAnswer(uint32_t* flag, Test&& test) {
    if (flag == nullptr) return rc::kNullPointer;
    PiCoSCfg config;
    int32_t indicator = 0;
    const uint32_t result = test(config, &indicator);
    *flag = result == 0 && indicator == 1 ? 1 : 0;
    return result;
}

}  // namespace

uint32_t hlxCO_IsSystemMandatedEnv(const char* systemName, const char* environment, uint32_t* flag) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, "hlxCO_IsSystemMandatedEnv");
    return traced(frame, [&]() -> uint32_t {
        // A null system name returns before mandateAnswer and leaves the flag unwritten. The
        // environment is not tested and may be null.
        if (systemName == nullptr) return rc::kNullPointer;
        const OemArgument system(systemName), env(environment);
        return mandateAnswer(flag, [&](PiCoSCfg& config, int32_t* indicator) {
            return config.systemIsMandated(system.get(), indicator, env.get());
        });
    });
}

uint32_t hlxCO_IsSystemMandatedEnvA(const char* systemName, const char* environment, uint32_t* flag) {
    // Both names go to OEM here and back to ANSI in the plain form, so they reach the
    // configuration in the same form from either entry.
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_IsSystemMandatedEnvA",
                               std::array<const char*, 2>{systemName, environment}, {},
                               [&](const std::array<const char*, 2>& oem) {
                                   return hlxCO_IsSystemMandatedEnv(oem[0], oem[1], flag);
                               });
}

uint32_t hlxCO_IsSystemMandatedEnvW(const char16_t* systemName, const char16_t* environment, uint32_t* flag) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_IsSystemMandatedEnvW");
    return traced(frame, [&]() -> uint32_t {
        if (systemName == nullptr) return rc::kNullPointer;
        // The wide names go straight to the wide query without a narrow step, so characters
        // outside the ANSI code page are not lost on the way.
        return mandateAnswer(flag, [&](PiCoSCfg& config, int32_t* indicator) {
            return config.systemIsMandatedW(systemName, indicator, environment);
        });
    });
}

uint32_t hlxCO_IsEnvironmentMandated(const char* environment, uint32_t* flag) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, "hlxCO_IsEnvironmentMandated");
    return traced(frame, [&]() -> uint32_t {
        // Unlike the system name above, a null environment is accepted here;
        // hlxCO_IsActiveEnvironmentMandated depends on that.
        const OemArgument env(environment);
        return mandateAnswer(flag, [&](PiCoSCfg& config, int32_t* indicator) {
            return config.environmentIsMandated(env.get(), indicator);
        });
    });
}

uint32_t hlxCO_IsEnvironmentMandatedA(const char* environment, uint32_t* flag) {
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_IsEnvironmentMandatedA", std::array<const char*, 1>{environment},
                               {}, [&](const std::array<const char*, 1>& oem) {
                                   return hlxCO_IsEnvironmentMandated(oem[0], flag);
                               });
}

uint32_t hlxCO_IsEnvironmentMandatedW(const char16_t* environment, uint32_t* flag) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_IsEnvironmentMandatedW");
    return traced(frame, [&]() -> uint32_t {
        return mandateAnswer(flag, [&](PiCoSCfg& config, int32_t* indicator) {
            return config.environmentIsMandatedW(environment, indicator);
        });
    });
}

uint32_t hlxCO_IsActiveEnvironmentMandated(uint32_t* flag) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, "hlxCO_IsActiveEnvironmentMandated");
    // Asks about the active environment by passing null as its name. The call runs through the
    // plain form, so its frame is traced inside this one.
    return traced(frame, [&] { return hlxCO_IsEnvironmentMandated(nullptr, flag); });
}

// ---- Path lists ----

uint32_t hlxCO_UpdateEnvVarPath(const char* name, const char* directory, uint32_t) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, "hlxCO_UpdateEnvVarPath");
    return traced(frame, [&]() -> uint32_t {
        const OemArgument variable(name), entry(directory);
        // The old value is read for the trace line alone, so the lookup is done only while tracing
        // is on. A null name or an unset variable shows as empty text.
        if (dTraceCommSPI.isActive()) {
            const std::string old = variable.get() != nullptr
                                        ? hlx::os::environmentVariable(variable.get()).value_or(std::string())
                                        : std::string();
            dTraceCommSPI << "UpdateEnvVarPath: " << (variable.get() ? variable.get() : "") << "=" << old.c_str()
                          << "+" << (entry.get() ? entry.get() : "") << std::endl;
        }
        // Null arguments are not refused in this function but handed on, so the result for them is
        // whatever appendToPathVariable returns; the W form refuses them itself.
        return hlx::platform::appendToPathVariable(variable.get(), entry.get());
    });
}

uint32_t hlxCO_UpdateEnvVarPathA(const char* name, const char* directory, uint32_t reserved) {
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_UpdateEnvVarPathA", std::array<const char*, 2>{name, directory},
                               {}, [&](const std::array<const char*, 2>& oem) {
                                   return hlxCO_UpdateEnvVarPath(oem[0], oem[1], reserved);
                               });
}

uint32_t hlxCO_UpdateEnvVarPathW(const char16_t* name, const char16_t* directory, uint32_t) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_UpdateEnvVarPathW");
    return traced(frame, [&]() -> uint32_t {
        std::unique_ptr<char[]> narrowName, narrowDirectory;
        // Tested before the conversions, which need real strings. Both texts are converted before
        // the append, so a conversion that fails leaves the variable as it was.
        if (name == nullptr || directory == nullptr) return rc::kInvalidParameter;
        if (uint32_t converted = copyWideToAnsi(name, narrowName, nullptr)) return converted;
        if (uint32_t converted = copyWideToAnsi(directory, narrowDirectory, nullptr)) return converted;
        return hlx::platform::appendToPathVariable(narrowName.get(), narrowDirectory.get());
    });
}
