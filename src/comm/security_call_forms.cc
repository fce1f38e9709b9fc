// The A and W forms of the hlxSY_ calls: each text argument (user IDs and passwords too) becomes a
// copy in the client's code page, measured first, in argument order; the first failed copy ends the
// call without the plain form (4027 for a character the page lacks); the plain form runs with the
// copies (null stays null), which are wiped when the call ends. A form that takes an error handle
// resets it first and puts its conversion failures into it. GetUserID's result is turned back into
// the caller's form in place.
#include <array>
#include <cstdint>
#include <optional>

#include "comm/security_obj.h"
#include "comm/security_texts.h"
#include "hlx/hlxsy.h"
#include "platform/nl_trn.h"
#include "service/error_handles.h"

using hlx::comm::ClientCopy;

namespace {

constexpr uint32_t kUserIdSize = 11;

uint32_t copyInto(ClientCopy& copy, const char* ansiText, SvMessage* error) {
    return copy.fromAnsi(ansiText, error);
}
uint32_t copyInto(ClientCopy& copy, const char16_t* wideText, SvMessage* error) {
    return copy.fromWide(wideText, error);
}

// Runs plain(const std::array<const char*, K>& clientTexts) with the client-code-page copies of texts.
template <class Char, size_t K, class Plain>
uint32_t textForm(std::optional<uint32_t> errorHandle, const std::array<const Char*, K>& texts,
                  Plain&& plain) {
    SvMessage* error = nullptr;
    if (errorHandle) resetErrHandle(*errorHandle, &error);
    std::array<ClientCopy, K> copies;
    std::array<const char*, K> clientTexts{};
    for (size_t i = 0; i < K; ++i) {
        if (uint32_t rc = copyInto(copies[i], texts[i], error)) return rc;
        clientTexts[i] = copies[i].get();
    }
    return plain(clientTexts);
}

template <class Char>
uint32_t setSys(uint32_t handle, const Char* systemName) {
    return textForm<Char, 1>(std::nullopt, {systemName},
                             [&](const auto& t) { return hlxSY_SetSys(handle, t[0]); });
}

template <class Char>
uint32_t verify(uint32_t handle, const Char* userId, const Char* password, uint32_t errorHandle) {
    return textForm<Char, 2>(errorHandle, {userId, password}, [&](const auto& t) {
        return hlxSY_VerifyUserIDPwd(handle, t[0], t[1], errorHandle);
    });
}

template <class Char>
uint32_t changePwd(uint32_t handle, const Char* userId, const Char* oldPassword, const Char* newPassword,
                   uint32_t errorHandle) {
    return textForm<Char, 3>(errorHandle, {userId, oldPassword, newPassword}, [&](const auto& t) {
        return hlxSY_ChangePwd(handle, t[0], t[1], t[2], errorHandle);
    });
}

template <class Char>
uint32_t logonUser(uint32_t handle, const Char* userId, const Char* password, uint32_t errorHandle) {
    return textForm<Char, 2>(errorHandle, {userId, password},
                             [&](const auto& t) { return hlxSY_LogonUser(handle, t[0], t[1], errorHandle); });
}

}  // namespace

uint32_t hlxSY_SetSysA(uint32_t handle, const char* systemName) {
    return setSys(handle, systemName);
}
uint32_t hlxSY_SetSysW(uint32_t handle, const char16_t* systemName) {
    return setSys(handle, systemName);
}

uint32_t hlxSY_VerifyUserIDPwdA(uint32_t handle, const char* userId, const char* password,
                                uint32_t errorHandle) {
    return verify(handle, userId, password, errorHandle);
}
uint32_t hlxSY_VerifyUserIDPwdW(uint32_t handle, const char16_t* userId, const char16_t* password,
                                uint32_t errorHandle) {
    return verify(handle, userId, password, errorHandle);
}

uint32_t hlxSY_ChangePwdA(uint32_t handle, const char* userId, const char* oldPassword,
                          const char* newPassword, uint32_t errorHandle) {
    return changePwd(handle, userId, oldPassword, newPassword, errorHandle);
}
uint32_t hlxSY_ChangePwdW(uint32_t handle, const char16_t* userId, const char16_t* oldPassword,
                          const char16_t* newPassword, uint32_t errorHandle) {
    return changePwd(handle, userId, oldPassword, newPassword, errorHandle);
}

uint32_t hlxSY_LogonUserA(uint32_t handle, const char* userId, const char* password, uint32_t errorHandle) {
    return logonUser(handle, userId, password, errorHandle);
}
uint32_t hlxSY_LogonUserW(uint32_t handle, const char16_t* userId, const char16_t* password,
                          uint32_t errorHandle) {
    return logonUser(handle, userId, password, errorHandle);
}

uint32_t hlxSY_GetUserIDA(uint32_t handle, const char* systemName, char* userId) {
    return textForm<char, 1>(std::nullopt, {systemName}, [&](const auto& t) -> uint32_t {
        if (uint32_t rc = hlxSY_GetUserID(handle, t[0], userId)) return rc;
        return hlx::comm::clientToAnsiInPlace(userId, kUserIdSize, nullptr);
    });
}

// The plain form writes at most 11 bytes into the caller's 11 units, which then hold the wide text.
uint32_t hlxSY_GetUserIDW(uint32_t handle, const char16_t* systemName, char16_t* userId) {
    return textForm<char16_t, 1>(std::nullopt, {systemName}, [&](const auto& t) -> uint32_t {
        char* narrow = reinterpret_cast<char*>(userId);
        if (uint32_t rc = hlxSY_GetUserID(handle, t[0], narrow)) return rc;
        return NlTrnMultiByteToWideInPlace(hlx::comm::securityClientCodePage(), narrow, nullptr);
    });
}
