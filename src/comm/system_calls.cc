// The exported calls on a system object (hlxCO_, include/hlx/hlxco.h): plain, ANSI and wide forms,
// each one operation of PiCoSystem in the frame of comm/api_frame.h.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "comm/api_frame.h"
#include "comm/comm_codes.h"
#include "comm/full_verify.h"
#include "comm/pi_co_system.h"
#include "service/api_text_forms.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"

using hlx::comm::SystemCall;
using hlx::comm::systemCall;
namespace rc = hlx::comm::rc;

namespace {

// The handle of the object that `create` makes, or its code; a refused copy (8408) still hands the
// object out, as 0.
template <class Create>
uint32_t handOut(uint32_t* handle, Create&& create) {
    // Stays null unless create stores an object. The codes let through below are those with which
    // an object is expected, so getHandle is not reached after any other failure.
    PiCoSystem* object = nullptr;
    const uint32_t created = create(&object);
    if (created != 0 && created != rc::kCopyFailed) return created;
    // The result is now getHandle's code, which is how 8408 disappears: the caller sees 0 and a
    // usable handle, and cannot tell from this call that the copy was refused.
    return PiCoSystem::getHandle(object, handle);
}

// A number of the object through an out-pointer checked before the lookup.
template <uint32_t N, class Read>
uint32_t getNumber(const char (&name)[N], uint32_t system, uint32_t* out, Read&& read) {
    // Because of outFirst a null out-pointer is reported even when the system handle is unknown as
    // well, and the lambda may write through it without a test. The reader returns the value
    // itself and has no way to fail, so once the object is found the call returns 0.
    return systemCall(dTraceCommAPI, name, SystemCall::on(system).outFirst(out), [&](PiCoSystem& object) {
        *out = read(object);
        return 0u;
    });
}

// A can-modify answer: 1 while the object is not validated and the property's mark allows it.
template <uint32_t N>
uint32_t canModify(const char (&name)[N], uint32_t system, uint32_t* flag,
                   uint32_t (PiCoSystem::*mark)() const) {
    // The answer goes into the flag, while the return code only says whether the question could be
    // asked. A property that may not be changed therefore gives 0 in the flag and 0 as the return
    // code.
    return getNumber(name, system, flag, [&](PiCoSystem& object) -> uint32_t {
        // Both conditions must hold. With a mark of 1 the answer is 1 before validation and 0
        // afterwards; with a mark of 0 it is 0 in either state. The mark arrives as a member
        // pointer, so the exported calls differ only in the property they name.
        return object.isValidated() == 0 && (object.*mark)() != 0 ? 1 : 0;
    });
}

}  // namespace

// ---- Create and delete ----

uint32_t hlxCO_CreateSystem(const char* systemName, uint32_t* handle) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_CreateSystem");
    return traced(frame, [&]() -> uint32_t {
        // Tested before anything is created, since an object made without a place for its handle
        // could not be reached or deleted by the caller.
        if (handle == nullptr) return rc::kNullPointer;
        // The converted text belongs to this local. handOut runs the lambda before it returns, so
        // name.get() stays valid for the whole of create.
        const OemArgument name(systemName);
        return handOut(handle, [&](PiCoSystem** made) { return PiCoSystem::create(made, name.get(), nullptr); });
    });
}

uint32_t hlxCO_CreateSystemW(const char16_t* systemName, uint32_t* handle) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_CreateSystemW");
    return traced(frame, [&]() -> uint32_t {
        if (handle == nullptr) return rc::kNullPointer;
        // The wide name goes to createW as it is, without the OEM conversion of the plain form, so
        // characters outside the narrow code pages are not lost on the way in.
        return handOut(handle, [&](PiCoSystem** made) { return PiCoSystem::createW(made, systemName, nullptr); });
    });
}

uint32_t hlxCO_CreateSystemLike(uint32_t source, const char* newSystemName, uint32_t* handle) {
    // This needs two handles: the source is looked up like the system of any other call, while the
    // handle pointer is tested before that. A null pointer is thus reported without touching the
    // source object.
    return systemCall(dTraceCommAPI, "hlxCO_CreateSystemLike", SystemCall::on(source).outFirst(handle),
                      [&](PiCoSystem& object) {
                          const OemArgument name(newSystemName);
                          // If the copy is refused with 8408, handOut still delivers the new
                          // object's handle and this call returns 0, provided getHandle succeeds.
                          return handOut(handle, [&](PiCoSystem** made) {
                              return PiCoSystem::createLike(made, &object, name.get());
                          });
                      });
}

uint32_t hlxCO_CreateSystemLikeW(uint32_t source, const char16_t* newSystemName, uint32_t* handle) {
    return systemCall(dTraceCommAPI, "hlxCO_CreateSystemLikeW", SystemCall::on(source).outFirst(handle),
                      [&](PiCoSystem& object) {
                          return handOut(handle, [&](PiCoSystem** made) {
                              return PiCoSystem::createLikeW(made, &object, newSystemName);
                          });
                      });
}

uint32_t hlxCO_DeleteSystem(uint32_t system) {
    return systemCall(dTraceCommAPI, "hlxCO_DeleteSystem", SystemCall::on(system), [&](PiCoSystem& object) {
        // Test and clear under the list lock: of two threads that both found the handle, only the
        // one that cleared `active` gives back the creator's count.
        {
            hlx::os::CriticalSectionGuard guard(PiCoSystem::objectListLock());
            // A second delete can still find the object while other use counts keep it alive. It
            // stops here, so the creator's count is not given back twice.
            if (object.isActive() == 0) return rc::kNoSuchObject;
            object.setActive(0);
        }
        // Runs after the guard's block has ended, so the list lock is not held by this call while
        // the object is taken down. Moving it inside the block would keep other threads from
        // looking up systems for as long as that takes.
        return PiCoSystem::destroy(&object);
    });
}

// ---- Connections and signon ----

uint32_t hlxCO_Connect(uint32_t system, uint32_t service, uint32_t errorHandle) {
    return systemCall(dTraceCommAPI, "hlxCO_Connect", SystemCall::on(system).withErrorHandle(errorHandle),
                      [&](PiCoSystem& object) { return object.connect(service, nullptr); });
}

uint32_t hlxCO_Verify(uint32_t system, uint32_t service, uint32_t errorHandle) {
    return systemCall(dTraceCommAPI, "hlxCO_Verify", SystemCall::on(system).withErrorHandle(errorHandle),
                      [&](PiCoSystem& object) {
                          // Signon checking for one service goes through the free function
                          // fullVerify and not through a member of the object. This call has no
                          // extra texts to offer, so it passes null pointers with zero lengths.
                          return hlx::comm::fullVerify(&object, service, nullptr, 0, nullptr, 0);
                      });
}

uint32_t hlxCO_Disconnect(uint32_t system, uint32_t service, uint32_t errorHandle) {
    return systemCall(dTraceCommAPI, "hlxCO_Disconnect", SystemCall::on(system).withErrorHandle(errorHandle),
                      [&](PiCoSystem& object) {
                          // The second argument is 1 only when the caller named all services at
                          // once, and 0 for a single service. Code that calls disconnect directly
                          // has to keep the two arguments in step in the same way.
                          return object.disconnect(service, service == HLXCO_SERVICE_ALL ? 1 : 0);
                      });
}

uint32_t hlxCO_IsConnected(uint32_t system, uint32_t service, uint32_t* count) {
    // The count pointer is not tested in this layer. It reaches the object as given, after the
    // handle lookup, so an unknown system handle is reported first.
    return systemCall(dTraceCommAPI, "hlxCO_IsConnected", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.isConnected(service, count); });
}

uint32_t hlxCO_Signon(uint32_t system, uint32_t errorHandle) {
    return systemCall(dTraceCommAPI, "hlxCO_Signon", SystemCall::on(system).withErrorHandle(errorHandle),
                      [&](PiCoSystem& object) { return object.signon(); });
}

uint32_t hlxCO_VerifyUserIDPassword(uint32_t system, const char* userId, const char* password,
                                    uint32_t errorHandle) {
    return systemCall(dTraceCommAPI, "hlxCO_VerifyUserIDPassword",
                      SystemCall::on(system).withErrorHandle(errorHandle),
                      [&](PiCoSystem& object) { return object.verifyUserIDPassword(userId, password); });
}

uint32_t hlxCO_VerifyUserIDPasswordW(uint32_t system, const char16_t* userId, const char16_t* password,
                                     uint32_t errorHandle) {
    // The wide texts go to the wide member directly. Narrowing them first could change characters
    // of a password and make a correct one fail.
    return systemCall(dTraceCommAPI, "hlxCO_VerifyUserIDPasswordW",
                      SystemCall::on(system).withErrorHandle(errorHandle),
                      [&](PiCoSystem& object) { return object.verifyUserIDPasswordW(userId, password); });
}

uint32_t hlxCO_ChangePassword(uint32_t system, const char* userId, const char* oldPassword,
                              const char* newPassword, uint32_t errorHandle) {
    return systemCall(dTraceCommAPI, "hlxCO_ChangePassword", SystemCall::on(system).withErrorHandle(errorHandle),
                      [&](PiCoSystem& object) { return object.changePassword(userId, oldPassword, newPassword); });
}

uint32_t hlxCO_ChangePasswordW(uint32_t system, const char16_t* userId, const char16_t* oldPassword,
                               const char16_t* newPassword, uint32_t errorHandle) {
    // Old and new password have the same type, so the compiler does not notice if they are
    // swapped. The order is user ID, old, new in each form of this call.
    return systemCall(dTraceCommAPI, "hlxCO_ChangePasswordW", SystemCall::on(system).withErrorHandle(errorHandle),
                      [&](PiCoSystem& object) { return object.changePasswordW(userId, oldPassword, newPassword); });
}

// ---- Modes ----

uint32_t hlxCO_SetPersistenceMode(uint32_t system, uint32_t mode) {
    // The mode is not checked or adjusted here; the object's setter decides on it and its code is
    // returned unchanged. The other mode setters below work alike, except that the secure-sockets
    // flag is first reduced to 0 or 1.
    return systemCall(dTraceCommAPI, "hlxCO_SetPersistenceMode", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.setPersistenceMode(mode); });
}

uint32_t hlxCO_GetPersistenceMode(uint32_t system, uint32_t* mode) {
    return getNumber("hlxCO_GetPersistenceMode", system, mode,
                     [](PiCoSystem& object) { return object.getPersistenceMode(); });
}

uint32_t hlxCO_SetValidateMode(uint32_t system, uint32_t mode) {
    return systemCall(dTraceCommAPI, "hlxCO_SetValidateMode", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.setValidateMode(mode); });
}

uint32_t hlxCO_GetValidateMode(uint32_t system, uint32_t* mode) {
    return getNumber("hlxCO_GetValidateMode", system, mode,
                     [](PiCoSystem& object) { return object.getValidateMode(); });
}

uint32_t hlxCO_SetDefaultUserMode(uint32_t system, uint32_t mode) {
    return systemCall(dTraceCommAPI, "hlxCO_SetDefaultUserMode", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.setDefaultUserMode(mode); });
}

uint32_t hlxCO_GetDefaultUserMode(uint32_t system, uint32_t* mode) {
    return getNumber("hlxCO_GetDefaultUserMode", system, mode,
                     [](PiCoSystem& object) { return object.getDefaultUserMode(); });
}

uint32_t hlxCO_SetPromptMode(uint32_t system, uint32_t mode) {
    return systemCall(dTraceCommAPI, "hlxCO_SetPromptMode", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.setPromptMode(mode); });
}

uint32_t hlxCO_GetPromptMode(uint32_t system, uint32_t* mode) {
    return getNumber("hlxCO_GetPromptMode", system, mode, [](PiCoSystem& object) { return object.getPromptMode(); });
}

uint32_t hlxCO_SetWindowHandle(uint32_t system, uint32_t window) {
    return systemCall(dTraceCommAPI, "hlxCO_SetWindowHandle", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.setWindowHandle(window); });
}

uint32_t hlxCO_GetWindowHandle(uint32_t system, uint32_t* window) {
    return getNumber("hlxCO_GetWindowHandle", system, window,
                     [](PiCoSystem& object) { return object.getWindowHandle(); });
}

uint32_t hlxCO_UseSecureSockets(uint32_t system, uint32_t flag) {
    // Any non-zero flag is stored as 1, so a caller passing 5 gets the same setting as one passing
    // 1.
    return systemCall(dTraceCommAPI, "hlxCO_UseSecureSockets", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.setUseSecSoc(flag != 0 ? 1 : 0); });
}

uint32_t hlxCO_IsSecureSockets(uint32_t system, uint32_t* flag) {
    // Reduced to 0 or 1 again on the way out, so the caller's flag does not depend on how the
    // object represents the setting.
    return getNumber("hlxCO_IsSecureSockets", system, flag,
                     [](PiCoSystem& object) -> uint32_t { return object.getUseSecSoc() != 0 ? 1 : 0; });
}

uint32_t hlxCO_SetIPAddressLookupMode(uint32_t system, uint32_t mode) {
    return systemCall(dTraceCommAPI, "hlxCO_SetIPAddressLookupMode", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.setIPAddrLkupMode(mode); });
}

uint32_t hlxCO_GetIPAddressLookupMode(uint32_t system, uint32_t* mode) {
    return getNumber("hlxCO_GetIPAddressLookupMode", system, mode,
                     [](PiCoSystem& object) { return object.getIPAddrLkupMode(); });
}

uint32_t hlxCO_SetPortLookupMode(uint32_t system, uint32_t mode) {
    return systemCall(dTraceCommAPI, "hlxCO_SetPortLookupMode", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.setPortLkupMode(mode); });
}

uint32_t hlxCO_GetPortLookupMode(uint32_t system, uint32_t* mode) {
    return getNumber("hlxCO_GetPortLookupMode", system, mode,
                     [](PiCoSystem& object) { return object.getPortLkupMode(); });
}

uint32_t hlxCO_SetConnectTimeout(uint32_t system, uint32_t seconds) {
    return systemCall(dTraceCommAPI, "hlxCO_SetConnectTimeout", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.setConnectTimeout(seconds); });
}

uint32_t hlxCO_GetConnectTimeout(uint32_t system, uint32_t* seconds) {
    return getNumber("hlxCO_GetConnectTimeout", system, seconds,
                     [](PiCoSystem& object) { return object.getConnectTimeout(); });
}

uint32_t hlxCO_CanModifyDefaultUserMode(uint32_t system, uint32_t* flag) {
    // Passes the address of the member function, not its result: canModify calls it on the object
    // once the handle has been resolved and the use is held.
    return canModify("hlxCO_CanModifyDefaultUserMode", system, flag, &PiCoSystem::canModifyDefaultUserMode);
}

uint32_t hlxCO_CanModifyIPAddressLookupMode(uint32_t system, uint32_t* flag) {
    return canModify("hlxCO_CanModifyIPAddressLookupMode", system, flag, &PiCoSystem::canModifyIPAddrLkupMode);
}

uint32_t hlxCO_CanModifyPortLookupMode(uint32_t system, uint32_t* flag) {
    return canModify("hlxCO_CanModifyPortLookupMode", system, flag, &PiCoSystem::canModifyPortLkupMode);
}

uint32_t hlxCO_CanModifyPersistenceMode(uint32_t system, uint32_t* flag) {
    return canModify("hlxCO_CanModifyPersistenceMode", system, flag, &PiCoSystem::canModifyPersistenceMode);
}

uint32_t hlxCO_CanModifyUseSecureSockets(uint32_t system, uint32_t* flag) {
    return canModify("hlxCO_CanModifyUseSecureSockets", system, flag, &PiCoSystem::canModifyUseSecSoc);
}

uint32_t hlxCO_CanModifyIPAddress(uint32_t system, uint32_t* flag) {
    // Asks the mark of the address itself, which is separate from the mark of the lookup mode,
    // although hlxCO_SetIPAddress may change both settings.
    return canModify("hlxCO_CanModifyIPAddress", system, flag, &PiCoSystem::canModifyIPAddress);
}

uint32_t hlxCO_HasSignedOn(uint32_t system, uint32_t* flag) {
    return systemCall(dTraceCommAPI, "hlxCO_HasSignedOn", SystemCall::on(system).outFirst(flag),
                      [&](PiCoSystem& object) {
                          *flag = 0;
                          // This is the same state that canModify tests. While this call answers
                          // 1, the hlxCO_CanModify calls above answer 0 for the same object,
                          // whatever the marks say.
                          if (object.isValidated() != 0) *flag = 1;
                          return 0u;
                      });
}

// ---- User ID and password ----

uint32_t hlxCO_SetUserIDEx(uint32_t system, const char* userId) {
    // The narrow user ID is handed on without an OemArgument, unlike system names and addresses.
    // The ANSI form further down relies on this and passes its text through unconverted.
    return systemCall(dTraceCommAPI, "hlxCO_SetUserIDEx", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.setUserID(userId); });
}

uint32_t hlxCO_SetUserIDExW(uint32_t system, const char16_t* userId) {
    return systemCall(dTraceCommAPI, "hlxCO_SetUserIDExW", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.setUserIDW(userId); });
}

uint32_t hlxCO_GetUserIDEx(uint32_t system, char* buffer, uint32_t* size) {
    return systemCall(dTraceCommAPI, "hlxCO_GetUserIDEx", SystemCall::on(system), [&](PiCoSystem& object) {
        char userId[11] = {};
        // Read into a local buffer first, so a failure returns before the caller's buffer or size
        // is touched.
        if (uint32_t got = object.getUserID(userId)) return got;
        // The caller's size is passed by pointer, so that the copy can work with the room given
        // and report through the same variable. The text is copied without the OEM step that the
        // system name and description take.
        return copyStringOut(buffer, userId, size);
    });
}

uint32_t hlxCO_GetUserIDExW(uint32_t system, char16_t* buffer, uint32_t* size) {
    return systemCall(dTraceCommAPI, "hlxCO_GetUserIDExW", SystemCall::on(system), [&](PiCoSystem& object) {
        // Eleven UTF-16 units, the same count as the narrow form: ten characters and the
        // terminator. The array is 22 bytes long, so its sizeof is not its length in characters.
        char16_t userId[11] = {};
        if (uint32_t got = object.getUserIDW(userId)) return got;
        return copyStringOutW(buffer, userId, size);
    });
}

uint32_t hlxCO_SetPassword(uint32_t system, const char* password) {
    // The return code tells only how storing the password went; no signon is started by this call
    // itself. Checking a password against the host is left to calls such as hlxCO_Signon.
    return systemCall(dTraceCommAPI, "hlxCO_SetPassword", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.setPassword(password); });
}

uint32_t hlxCO_SetPasswordW(uint32_t system, const char16_t* password) {
    return systemCall(dTraceCommAPI, "hlxCO_SetPasswordW", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.setPasswordW(password); });
}

// ---- Signon values ----

uint32_t hlxCO_GetSignonDate(uint32_t system, uint8_t date[8]) {
    // The date buffer goes to the object as the caller gave it, and the object's code comes back
    // unchanged. The next two date calls follow the same pattern, so a change to the buffer's
    // meaning concerns all three.
    return systemCall(dTraceCommAPI, "hlxCO_GetSignonDate", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.getSignonDate(date); });
}

uint32_t hlxCO_GetPrevSignonDate(uint32_t system, uint8_t date[8]) {
    return systemCall(dTraceCommAPI, "hlxCO_GetPrevSignonDate", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.getPrevSignonDate(date); });
}

uint32_t hlxCO_GetPasswordExpireDate(uint32_t system, uint8_t date[8]) {
    return systemCall(dTraceCommAPI, "hlxCO_GetPasswordExpireDate", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.getPasswordExpireDate(date); });
}

uint32_t hlxCO_GetFailedSignons(uint32_t system, uint16_t* count) {
    return systemCall(dTraceCommAPI, "hlxCO_GetFailedSignons", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.getFailedSignons(count); });
}

uint32_t hlxCO_GetHostCCSID(uint32_t system, uint32_t* ccsid) {
    return systemCall(dTraceCommAPI, "hlxCO_GetHostCCSID", SystemCall::on(system),
                      [&](PiCoSystem& object) { return object.getHostCCSID(ccsid); });
}

uint32_t hlxCO_GetHostVersionEx(uint32_t system, uint32_t* version, uint32_t* release) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_GetHostVersionEx");
    return traced(frame, [&]() -> uint32_t {
        // Both pointers are required and are tested before the system handle is used, so a null
        // pointer is reported even when that handle is unknown.
        if (version == nullptr || release == nullptr) return rc::kNullPointer;
        const uint32_t got = hlxCO_GetHostVRM(system, version, release, nullptr);
        // Only this one code is translated. A caller of this form learns that there is no
        // connection, while any other result of hlxCO_GetHostVRM, 0 included, passes through.
        return got == rc::kVrmNotKnown ? rc::kNotConnected : got;
    });
}

// ---- Names, addresses, description ----

uint32_t hlxCO_GetSystemName(uint32_t system, char* buffer, uint32_t* size) {
    // The object's name is converted to OEM while it is copied out, the counterpart of the
    // OemArgument used when a system is created by the plain call.
    return systemCall(dTraceCommAPI, "hlxCO_GetSystemName", SystemCall::on(system),
                      [&](PiCoSystem& object) { return copyStringOutOem(buffer, object.getSystemName(), size); });
}

uint32_t hlxCO_GetSystemNameW(uint32_t system, char16_t* buffer, uint32_t* size) {
    // Copies from the object's wide name and not from the narrow one, so the text makes no detour
    // through a narrow code page.
    return systemCall(dTraceCommAPI, "hlxCO_GetSystemNameW", SystemCall::on(system),
                      [&](PiCoSystem& object) { return copyStringOutW(buffer, object.getSystemNameW(), size); });
}

uint32_t hlxCO_GetDescription(uint32_t system, char* buffer, uint32_t* size) {
    return systemCall(dTraceCommAPI, "hlxCO_GetDescription", SystemCall::on(system),
                      [&](PiCoSystem& object) { return copyStringOutOem(buffer, object.getDescription(), size); });
}

uint32_t hlxCO_GetDescriptionW(uint32_t system, char16_t* buffer, uint32_t* size) {
    return systemCall(dTraceCommAPI, "hlxCO_GetDescriptionW", SystemCall::on(system),
                      [&](PiCoSystem& object) { return copyStringOutW(buffer, object.getDescriptionW(), size); });
}

uint32_t hlxCO_GetIPAddress(uint32_t system, char* buffer, uint32_t* size) {
    return systemCall(dTraceCommAPI, "hlxCO_GetIPAddress", SystemCall::on(system), [&](PiCoSystem& object) {
        // The longest IPv6 text form has 45 characters, so it fits with its terminator.
        char address[47] = {};
        if (uint32_t got = object.getIPAddr(address)) return got;
        return copyStringOutOem(buffer, address, size);
    });
}

uint32_t hlxCO_SetIPAddress(uint32_t system, const char* address) {
    return systemCall(dTraceCommAPI, "hlxCO_SetIPAddress", SystemCall::on(system), [&](PiCoSystem& object) {
        const OemArgument text(address);
        // A refused address leaves the lookup mode as it was.
        const uint32_t remembered = object.getIPAddrLkupMode();
        // The lookup mode is switched to 4 before the address is stored, and a refused switch ends
        // the call with the address untouched. With mode 4 already set there is nothing to switch.
        if (remembered != 4) {
            if (uint32_t set = object.setIPAddrLkupMode(4)) return set;
        }
        const uint32_t stored = object.setIPAddr(text.get());
        // Suppose the mode was 1: it became 4 above, and a refused address puts 1 back. The caller
        // gets the code of the refused address, not that of the restore. After a success the mode
        // stays 4.
        if (stored != 0) object.setIPAddrLkupMode(remembered);
        return stored;
    });
}

uint32_t hlxCO_SetIPAddressW(uint32_t system, const char16_t* address) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_SetIPAddressW");
    return traced(frame, [&]() -> uint32_t {
        std::unique_ptr<char[]> narrow;
        // The narrow copy is owned by this frame and outlives the nested plain call. A failed
        // conversion returns before the system is looked up, so neither address nor lookup mode
        // changes.
        if (uint32_t converted = copyWideToAnsi(address, narrow, nullptr)) return converted;
        return hlxCO_SetIPAddress(system, narrow.get());
    });
}

uint32_t hlxCO_GetIPAddressW(uint32_t system, char16_t* buffer, uint32_t* size) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_GetIPAddressW");
    return traced(frame, [&]() -> uint32_t {
        // The plain call may overwrite *size, yet the widening step still needs the room the
        // caller really has. It is therefore saved before that call.
        const uint32_t given = size != nullptr ? *size : 0;
        // The caller's buffer first takes the narrow text and is then widened in place, which
        // saves a second buffer. Until the conversion has succeeded its content is not UTF-16.
        char* narrow = reinterpret_cast<char*>(buffer);
        const uint32_t got = hlxCO_GetIPAddress(system, narrow, size);
        if (got == rc::kBufferTooSmall) {
            *size *= 2;
            // The plain call reported the room for narrow text, and UTF-16 needs two bytes for
            // each of those: a reported 12 becomes 24. The caller can allocate that many bytes and
            // try again.
            return got;
        }
        if (got != 0) return got;
        return convertAnsiToWideInPlace(narrow, given, size, nullptr);
    });
}

// ---- ANSI forms ----

namespace {

using Texts0 = std::array<const char*, 0>;
using Texts1 = std::array<const char*, 1>;

}  // namespace

uint32_t hlxCO_CreateSystemA(const char* systemName, uint32_t* handle) {
    // The array lists the texts to convert from ANSI to OEM, and the lambda must use the converted
    // oem[0], not systemName. The plain call opens its own trace frame, so one A call shows up as
    // two nested scopes.
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_CreateSystemA", Texts1{systemName}, {},
                               [&](const Texts1& oem) { return hlxCO_CreateSystem(oem[0], handle); });
}

uint32_t hlxCO_CreateSystemLikeA(uint32_t source, const char* newSystemName, uint32_t* handle) {
    // Only the name is converted. The source handle and the out-pointer are captured and reach the
    // plain call unchanged, which also does all the checking of them.
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_CreateSystemLikeA", Texts1{newSystemName}, {},
                               [&](const Texts1& oem) { return hlxCO_CreateSystemLike(source, oem[0], handle); });
}

uint32_t hlxCO_SetUserIDExA(uint32_t system, const char* userId) {
    // An empty array means that no text is converted: the user ID reaches the plain call byte for
    // byte, and that call does not convert it either.
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_SetUserIDExA", Texts0{}, {},
                               [&](const Texts0&) { return hlxCO_SetUserIDEx(system, userId); });
}

uint32_t hlxCO_GetUserIDExA(uint32_t system, char* buffer, uint32_t* size) {
    // The buffer is not listed for conversion, in contrast to hlxCO_GetSystemNameA. The plain call
    // copies the user ID without an OEM step, so a conversion here would alter text that was never
    // OEM.
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_GetUserIDExA", Texts0{}, {},
                               [&](const Texts0&) { return hlxCO_GetUserIDEx(system, buffer, size); });
}

uint32_t hlxCO_SetPasswordA(uint32_t system, const char* password) {
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_SetPasswordA", Texts0{}, {},
                               [&](const Texts0&) { return hlxCO_SetPassword(system, password); });
}

uint32_t hlxCO_VerifyUserIDPasswordA(uint32_t system, const char* userId, const char* password,
                                     uint32_t errorHandle) {
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_VerifyUserIDPasswordA", Texts0{}, {}, [&](const Texts0&) {
        // User ID and password both bypass the conversion, in line with the setters above.
        // Converting only one form would make the same password compare differently depending on
        // the call used.
        return hlxCO_VerifyUserIDPassword(system, userId, password, errorHandle);
    });
}

uint32_t hlxCO_ChangePasswordA(uint32_t system, const char* userId, const char* oldPassword,
                               const char* newPassword, uint32_t errorHandle) {
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_ChangePasswordA", Texts0{}, {}, [&](const Texts0&) {
        return hlxCO_ChangePassword(system, userId, oldPassword, newPassword, errorHandle);
    });
}

uint32_t hlxCO_GetSystemNameA(uint32_t system, char* buffer, uint32_t* size) {
    // A buffer named in the second list is turned from OEM back into ANSI after the plain call has
    // filled it. This undoes the OEM step in that call.
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_GetSystemNameA", Texts0{}, {buffer},
                               [&](const Texts0&) { return hlxCO_GetSystemName(system, buffer, size); });
}

uint32_t hlxCO_SetIPAddressA(uint32_t system, const char* address) {
    // The address is converted to OEM here because hlxCO_SetIPAddress treats its argument as OEM
    // text. The switch of the lookup mode and its restoration happen in that call.
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_SetIPAddressA", Texts1{address}, {},
                               [&](const Texts1& oem) { return hlxCO_SetIPAddress(system, oem[0]); });
}

uint32_t hlxCO_GetIPAddressA(uint32_t system, char* buffer, uint32_t* size) {
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_GetIPAddressA", Texts0{}, {buffer},
                               [&](const Texts0&) { return hlxCO_GetIPAddress(system, buffer, size); });
}

uint32_t hlxCO_GetDescriptionA(uint32_t system, char* buffer, uint32_t* size) {
    // The description follows the pattern of the system name: OEM out of the plain call, then ANSI
    // in the same buffer. The size pointer is passed straight through, so the room and the
    // reported length are those of the plain call.
    return hlx::comm::ansiCall(dTraceCommAPI, "hlxCO_GetDescriptionA", Texts0{}, {buffer},
                               [&](const Texts0&) { return hlxCO_GetDescription(system, buffer, size); });
}
