// The security object's host exchanges outside signon proper: the password change (asked for by a
// caller, by the change-password dialog, or offered by validation), the profile token, and the
// start-server security of every host-server connection that opens.
//
// The profile token and the start-server exchange run on a sock of their own and take no lock of
// the named mutex (a connect on another thread must not wait for a whole signon); they read the held
// user ID and password through copyCredentials, under the object's small credentials lock.
#include <algorithm>
#include <cstring>
#include <string>

#include "config/restrictions.h"
#include "platform/wiped_bytes.h"
#include "security/pi_sy_sec.h"
#include "security/sec_scope.h"
#include "security/signon_codes.h"
#include "security/signon_ui.h"
#include "transport/pi_co_system_attrs.h"

namespace so = hlx::signon;
using hlx::security::SecScope;

namespace {

constexpr uint32_t kMaxUserID = 10;
constexpr uint32_t kRestrictPasswordChange = 3401;

size_t textLength(const char16_t* text) { return text != nullptr ? std::char_traits<char16_t>::length(text) : 0; }

// The held pair of one flow, the password wiped when it goes.
struct Credentials {
    char16_t userID[PiSySec::kUserIDSize] = {};
    char16_t password[PiSySec::kPasswordUnits] = {};
    uint32_t kerberos = 0;
    ~Credentials() { hlx::platform::wipe(password, sizeof password); }
};

}  // namespace

// ---- Password change ----

uint32_t PiSySec::changePasswordW(const char16_t* userID, const char16_t* oldPassword, const char16_t* newPassword) {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::changePasswordW", &rc);
    const uint32_t took = lock();
    apiPasswordChange_ = 1;
    if (checkRestrictionQuiet(kRestrictPasswordChange) == 0) {
        rc = setError(so::kRcRestricted);
    } else if (userID != nullptr && textLength(userID) > kMaxUserID) {
        rc = setError(so::kRcUserIDTooLong);
    } else if (oldPassword != nullptr && textLength(oldPassword) > kMaxPassword) {
        rc = setError(so::kRcPasswordTooLong);
    } else if (newPassword == nullptr) {
        rc = setError(so::kRcNullPointer);
    } else if (textLength(newPassword) > kMaxPassword) {
        rc = setError(so::kRcPasswordTooLong);
    } else {
        rc = changePwdW(userID, oldPassword, newPassword);
    }
    apiPasswordChange_ = 0;
    wipeNewPassword();
    if (took != 0) unlock();
    return rc;
}

uint32_t PiSySec::changePasswordPromptW(const char16_t* userID) {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::changePasswordPromptW", &rc);
    const uint32_t took = lock();
    apiPasswordChange_ = 1;
    rc = hlx::security::signonUi().changePasswordDialogW(windowHandle_, systemNameW_.c_str(), userID, 0,
                                                         &PiSySec::changePwdCallback, this);
    apiPasswordChange_ = 0;
    wipeNewPassword();
    if (took != 0) unlock();
    return rc;
}

uint32_t PiSySec::changePwdW(const char16_t* userID, const char16_t* oldPassword, const char16_t* newPassword) {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::changePwdW", &rc);
    if (systemAttrs_ == nullptr) return rc = setError(so::kRcUnexpected);
    rc = sock_.changePasswordW(*systemAttrs_, userID, oldPassword, newPassword, nullptr);
    if (rc == 0) {
        updateCachedPwdW(userID, newPassword);
        wipeNewPassword();
        if (newPassword != nullptr) std::copy_n(newPassword, std::min<size_t>(textLength(newPassword), kMaxPassword), newPassword_);
    } else {
        setMessageUserIDW(userID);
    }
    if (rc == 0 && apiPasswordChange_ == 0) {
        // The change that validation offered: the new pair is validated at once (its result is not
        // looked at) and its signon data kept.
        sock_.validateSignonInfoW(*systemAttrs_, userID, newPassword, nullptr);
        if (!sock_.isCCSIDFromSignon()) {
            setUserIDW(userID);
            setPasswordW(newPassword);
            sock_.exchangeAttrCentral(*systemAttrs_, nullptr);
        }
        saveSignonDataW(userID);
    }
    return rc = setError(rc);
}

uint32_t PiSySec::changePwdCallback(const char16_t* userID, const char16_t* oldPassword, const char16_t* newPassword,
                                    uint32_t* passwordLevel, void* context) {
    if (context == nullptr) return so::kRcNullPointer;
    return static_cast<PiSySec*>(context)->changePwdCallbackW(userID, oldPassword, newPassword, passwordLevel);
}

uint32_t PiSySec::changePwdCallbackW(const char16_t* userID, const char16_t* oldPassword, const char16_t* newPassword,
                                     uint32_t* passwordLevel) {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::changePwdCallbackW", &rc);
    rc = changePwdW(userID, oldPassword, newPassword);
    uint32_t level = 0;
    if (passwordLevel != nullptr && sock_.getServerPwdLevel(&level) == 0) *passwordLevel = level;
    return rc;
}

// ---- Profile token ----

uint32_t PiSySec::generateProfileToken(uint8_t tokenType, uint32_t timeout, const uint8_t* token, uint8_t* outToken) {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::generateProfileToken", &rc);
    if (validated_ == 0 && token == nullptr) return rc = setError(so::kRcNotSignedOn);
    if (systemAttrs_ == nullptr) return rc = setError(so::kRcUnexpected);
    sock client;
    client.setSysObjID(labelText_);
    Credentials held;
    copyCredentials(held.userID, held.password, &held.kerberos);
    client.setKerberos(held.kerberos);
    rc = client.generateProfileTokenW(*systemAttrs_, held.userID, held.password, tokenType, timeout, token, outToken,
                                      nullptr);
    if (rc != 0) {
        // The failure's host codes and messages are those of this client.
        currentSock_ = &client;
        takeMessageUserID(client);
        setError(rc);
        currentSock_ = &sock_;
    }
    return rc;
}

// ---- Start-server security ----

uint32_t PiSySec::flowStartServerSecurity(PiCoServer* server) {
    uint32_t rc = 0;
    SecScope scope(labelText_, "sec::flowStartServerSecurity", &rc);
    sock client;
    client.setSysObjID(labelText_);
    Credentials held;
    copyCredentials(held.userID, held.password, &held.kerberos);
    client.setKerberos(held.kerberos);
    rc = client.exchangeSeedandUidPwdW(server, held.userID, held.password);
    if (rc != 0) {
        // While failedServer is set, the messages go to the callback of that server's connection.
        failedServer_ = server;
        currentSock_ = &client;
        takeMessageUserID(client);
        setError(rc);
        failedServer_ = nullptr;
        currentSock_ = &sock_;
    }
    return rc;
}
