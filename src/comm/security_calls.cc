// The plain hlxSY_ calls (include/hlx/hlxsy.h): security objects and the operations of the system
// object behind one, in one frame.
//
// The frame of a call on a security handle: the scope trace on "Security" (named without the prefix)
// shows the code before it is folded; the error object of a call that takes one is reset; an unknown
// handle gives 6 (with message 4010 where an error handle is given); the call's own checks and text
// conversions; a record without a system object ends a call that needs one (4019, or 6026 for the
// getters); the operation; the process-wide messages copied into the error object whatever the
// result; and mapSecurityRC of the operation's code alone, since the frame's own codes are public
// already.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "comm/api_frame.h"
#include "comm/pi_co_system.h"
#include "comm/security_obj.h"
#include "comm/system_lists.h"
#include "comm/security_texts.h"
#include "config/pi_co_comm_cfg.h"
#include "hlx/hlxsy.h"
#include "os/ansi_text.h"
#include "platform/handle_tables.h"
#include "platform/pi_string.h"
#include "platform/wiped_bytes.h"
#include "security/pi_sy_sec.h"
#include "security/security_messages.h"
#include "service/call_frame.h"
#include "service/error_handles.h"
#include "service/pi_nl_mri_dll.h"
#include "service/sv_message.h"
#include "service/trace_stream.h"

namespace sy = hlx::comm::sy;
using hlx::comm::ClientText;

namespace {

constexpr uint32_t kUnknownHandleMessage = 4010;
constexpr uint32_t kRequestFailedMessage = 4019;
constexpr uint32_t kUserIdSize = 11;           // the caller's user-ID buffer, terminator included
constexpr uint32_t kNoValidatedObject = 6004;  // no live object of the name has signed on
constexpr uint32_t kPromptNever = 2;
constexpr uint32_t kPromptIfNecessary = 0;

// What a call on a security object without a system object gives.
enum class NoSystem { kRuns, kRequestFailed, kValueNotAvailable };

// SecurityCall::on(handle[, what a missing system gives])[.withErrorHandle(handle, exported name)].
struct SecurityCall {
    static SecurityCall on(uint32_t handle, NoSystem noSystem = NoSystem::kRuns) {
        SecurityCall call;
        call.handle = handle;
        call.noSystem = noSystem;
        return call;
    }
    SecurityCall& withErrorHandle(uint32_t handle, const char* name) {
        errorHandle = handle;
        exportName = name;
        return *this;
    }

    uint32_t handle = 0;
    NoSystem noSystem = NoSystem::kRuns;
    std::optional<uint32_t> errorHandle;  // the calls that take one
    const char* exportName = nullptr;     // their name in message 4010
};

// Runs checks(SvMessage* error) and then operation(SecurityObj&) in the frame of the call `name`.
template <uint32_t N, class Checks, class Operation>
uint32_t securityCall(const char (&name)[N], const SecurityCall& call, Checks&& checks,
                      Operation&& operation) {
    bool ran = false;
    uint32_t code = 0;
    {
        hlx::service::CallFrameRc frame(dTraceSecurity, name);
        code = traced(frame, [&]() -> uint32_t {
            SvMessage* error = nullptr;
            if (call.errorHandle) resetErrHandle(*call.errorHandle, &error);
            SecurityObj* record = securityObjHandles.get(call.handle);
            if (record == nullptr) {
                if (call.errorHandle)
                    hlx::comm::logCommunicationMessage(error, kUnknownHandleMessage, "securityHandle", call.exportName);
                return sy::kInvalidHandle;
            }
            if (uint32_t rc = checks(error)) return rc;
            if (record->system == nullptr && call.noSystem != NoSystem::kRuns) {
                if (call.noSystem == NoSystem::kValueNotAvailable) return sy::kValueNotAvailable;
                if (call.errorHandle) hlx::comm::logCommunicationMessage(error, kRequestFailedMessage);
                return sy::kRequestFailed;
            }
            ran = true;
            const uint32_t rc = operation(*record);
            if (error != nullptr) error->copyMessageList();
            return rc;
        });
    }
    return ran ? hlx::security::mapSecurityRC(code) : code;
}

// The text conversions of a call's checks: the first failure is the result.
template <class... Texts>
uint32_t convertAll(SvMessage* error, Texts&... texts) {
    uint32_t rc = 0;
    ((rc = rc != 0 ? rc : texts.convert(error)), ...);
    return rc;
}

// A system name's checks: 4014 for none, 87 for more than 255 bytes, then its conversion.
uint32_t checkSystemName(const char* systemName, ClientText& name, SvMessage* error) {
    if (systemName == nullptr) return sy::kNullPointer;
    if (std::strlen(systemName) > sy::kMaxSystemName) return sy::kInvalidParameter;
    return name.convert(error);
}

uint32_t noChecks(SvMessage*) {
    return 0;
}

// The user ID of the first live object of the system that has signed on, in the client's code page.
uint32_t signedOnUserId(const char16_t* systemName, char* buffer) {
    for (uint32_t n = 1;; ++n) {
        PiCoSystem* object = nullptr;
        if (PiCoSystem::getObjectByNameW(systemName, &object, 0, n) != 0) return kNoValidatedObject;
        hlx::comm::SystemUse use(object);
        if (object->isValidated() == 0) continue;
        char16_t userId[kUserIdSize] = {};
        if (uint32_t rc = object->getUserIDW(userId)) return rc;
        return hlx::comm::copyUserIdOut(userId, buffer, kUserIdSize);
    }
}

// A signon value of the system object through the out-pointer.
template <uint32_t N, class Read>
uint32_t getValue(const char (&name)[N], uint32_t handle, Read&& read) {
    return securityCall(name, SecurityCall::on(handle, NoSystem::kValueNotAvailable), noChecks,
                        [&](SecurityObj& record) { return read(*record.system); });
}

// The password of a successful signon into the cache, for the object's system and user ID.
void cachePassword(PiCoSystem& system, const char16_t* password) {
    char16_t userId[kUserIdSize] = {};
    if (password == nullptr || system.getUserIDW(userId) != 0) return;
    PiCoCommCfg().setCachedPasswordW(system.getSystemNameW(), userId, password, 1);
}

}  // namespace

uint32_t hlxSY_CreateSecurityObj(uint32_t* handle) {
    hlx::service::CallFrameRc frame(dTraceSecurity, "CreateSecurityObj");
    return traced(frame, [&]() -> uint32_t {
        if (handle == nullptr) return sy::kNullPointer;
        std::unique_ptr<SecurityObj> record(new (std::nothrow) SecurityObj());
        if (!record) return sy::kOutOfMemory;
        try {
            *handle = securityObjHandles.add(record.get());
        } catch (const std::bad_alloc&) {
            return sy::kOutOfMemory;
        }
        record.release();
        return 0;
    });
}

uint32_t hlxSY_DeleteSecurityObj(uint32_t handle) {
    hlx::service::CallFrameRc frame(dTraceSecurity, "DeleteSecurityObj");
    return traced(frame, [&]() -> uint32_t {
        std::unique_ptr<SecurityObj> record(securityObjHandles.take(handle));
        if (!record) return sy::kInvalidHandle;
        if (record->system != nullptr) PiCoSystem::releaseObject(record->system);
        return 0;
    });
}

uint32_t hlxSY_SetSys(uint32_t handle, const char* systemName) {
    ClientText name(systemName);
    return securityCall(
        "SetSys", SecurityCall::on(handle),
        [&](SvMessage* error) { return checkSystemName(systemName, name, error); },
        [&](SecurityObj& record) {
            if (record.system != nullptr) PiCoSystem::releaseObject(record.system);
            record.system = nullptr;
            PiCoSystem* made = nullptr;
            const uint32_t rc = PiCoSystem::createW(&made, name.get(), nullptr);
            record.system = rc == 0 ? made : nullptr;
            return rc;
        });
}

uint32_t hlxSY_VerifyUserIDPwd(uint32_t handle, const char* userId, const char* password,
                               uint32_t errorHandle) {
    ClientText user(userId), secret(password);
    return securityCall(
        "VerifyUserIDPwd",
        SecurityCall::on(handle, NoSystem::kRequestFailed)
            .withErrorHandle(errorHandle, "hlxSY_VerifyUserIDPwd"),
        [&](SvMessage* error) { return convertAll(error, user, secret); },
        [&](SecurityObj& record) { return record.system->verifyUserIDPasswordW(user.get(), secret.get()); });
}

uint32_t hlxSY_ChangePwd(uint32_t handle, const char* userId, const char* oldPassword,
                         const char* newPassword, uint32_t errorHandle) {
    ClientText user(userId), oldSecret(oldPassword), newSecret(newPassword);
    return securityCall(
        "ChangePwd",
        SecurityCall::on(handle, NoSystem::kRequestFailed).withErrorHandle(errorHandle, "hlxSY_ChangePwd"),
        [&](SvMessage* error) { return convertAll(error, user, oldSecret, newSecret); },
        [&](SecurityObj& record) {
            return record.system->changePasswordW(user.get(), oldSecret.get(), newSecret.get());
        });
}

uint32_t hlxSY_GetUserID(uint32_t handle, const char* systemName, char* userId) {
    ClientText name(systemName);
    return securityCall(
        "GetUserID", SecurityCall::on(handle),
        [&](SvMessage* error) {
            if (userId == nullptr) return sy::kNullPointer;
            return checkSystemName(systemName, name, error);
        },
        [&](SecurityObj&) -> uint32_t {
            PiCoSystem* found = nullptr;
            if (PiCoSystem::getObjectByNameW(name.get(), &found, 0, 1) != 0) return sy::kNoSystemObject;
            PiCoSystem::releaseObject(found);
            return signedOnUserId(name.get(), userId) != 0 ? sy::kNoUserId : 0;
        });
}

uint32_t hlxSY_Logon(uint32_t handle) {
    return securityCall("Logon", SecurityCall::on(handle, NoSystem::kRequestFailed), noChecks,
                        [](SecurityObj& record) {
                            // The signon finds the user ID and password itself.
                            record.system->setUserIDW(u"");
                            record.system->setPasswordW(u"");
                            return record.system->signon();
                        });
}

uint32_t hlxSY_LogonUser(uint32_t handle, const char* userId, const char* password, uint32_t errorHandle) {
    ClientText user(userId), secret(password);
    return securityCall(
        "LogonUser",
        SecurityCall::on(handle, NoSystem::kRequestFailed).withErrorHandle(errorHandle, "hlxSY_LogonUser"),
        [&](SvMessage* error) { return convertAll(error, user, secret); },
        [&](SecurityObj& record) -> uint32_t {
            PiCoSystem& system = *record.system;
            if (uint32_t rc = system.setUserIDW(user.get())) return rc;
            if (uint32_t rc = system.setPasswordW(secret.get())) return rc;
            system.setPromptMode(kPromptNever);
            const uint32_t rc = system.signon();
            if (rc == 0) cachePassword(system, secret.get());
            // Straight to the security object: a validated object refuses the system object's setter
            // (8400), and the call must not leave it at Never.
            system.security().setPromptMode(kPromptIfNecessary);
            return rc;
        });
}

uint32_t hlxSY_GetDateTimePwdExpires(uint32_t handle, uint8_t dateTime[8]) {
    return getValue("GetDateTimePwdExpires", handle,
                    [&](PiCoSystem& system) { return system.getPasswordExpireDate(dateTime); });
}

uint32_t hlxSY_GetFailedAttempts(uint32_t handle, uint32_t* count) {
    return getValue("GetFailedAttempts", handle, [&](PiCoSystem& system) -> uint32_t {
        if (count == nullptr) return sy::kNullPointer;
        uint16_t failed = 0;
        const uint32_t rc = system.getFailedSignons(&failed);
        if (rc == 0) *count = failed;
        return rc;
    });
}

uint32_t hlxSY_GetDateTimeLastSignon(uint32_t handle, uint8_t dateTime[8]) {
    return getValue("GetDateTimeLastSignon", handle,
                    [&](PiCoSystem& system) { return system.getPrevSignonDate(dateTime); });
}

uint32_t hlxSY_GetDateTimeCurrentSignon(uint32_t handle, uint8_t dateTime[8]) {
    return getValue("GetDateTimeCurrentSignon", handle,
                    [&](PiCoSystem& system) { return system.getSignonDate(dateTime); });
}

uint32_t hlxSY_ChangePasswordPromptW(uint32_t window, const char16_t* systemName, const char16_t* userId) {
    hlx::service::CallFrameRc frame(dTraceSecurity, "ChangePasswordPromptW");
    return traced(frame, [&]() -> uint32_t {
        PiCoSystem* system = nullptr;
        if (uint32_t rc = PiCoSystem::createW(&system, systemName, nullptr)) return rc;
        system->setWindowHandle(window);
        const uint32_t rc = system->changePasswordPromptW(userId);
        PiCoSystem::releaseObject(system);
        return rc;
    });
}

uint32_t hlxSY_ChangePasswordPrompt(uint32_t window, const char* systemName, const char* userId) {
    const std::u16string name = hlx::os::ansiToWide(systemName), user = hlx::os::ansiToWide(userId);
    return hlxSY_ChangePasswordPromptW(window, systemName != nullptr ? name.c_str() : nullptr,
                                       userId != nullptr ? user.c_str() : nullptr);
}
