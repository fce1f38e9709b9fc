// The password-substitute, token and Kerberos calls (hlxCO_, reached by ordinal), for programs that
// authenticate their own host conversations: each takes the system object's user ID (upper-cased)
// and password and computes one value of the security layer over the caller's seeds, with sequence
// number 1. No error handle; scope traces on "Comm-API". The clear password read from the object is
// wiped when the call ends, on every path.
#include <cstdint>
#include <cstring>

#include "comm/api_frame.h"
#include "comm/comm_codes.h"
#include "comm/host_lookup.h"
#include "comm/pi_co_system.h"
#include "hlx/hlxco.h"
#include "os/ansi_case.h"
#include "platform/wiped_bytes.h"
#include "security/kerb.h"
#include "security/password_substitute.h"
#include "security/password_substitute_sha.h"
#include "security/user_id_ebcdic.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"

using hlx::comm::SystemCall;
using hlx::comm::systemCall;
namespace rc = hlx::comm::rc;

// Callers outside the library supply this struct, and both protected-password calls clear sizeof
// *pwds bytes of it. A change in its size would break programs built with the old layout, so it
// stops the build here.
static_assert(sizeof(hlxCO_ProtectedPwds) == 536, "hlxCO_ProtectedPwds is 536 bytes");

namespace {

// The number 1 as eight bytes, lowest-order byte last. A program that recomputes or checks a
// substitute made here has to use the same value.
constexpr uint8_t kSequenceOne[8] = {0, 0, 0, 0, 0, 0, 0, 1};
constexpr uint32_t kInvalidTokenType = 4011;
constexpr uint32_t kPasswordTooLong = 8002;     // the current password of a DES-level change: over 10
constexpr uint32_t kNewPasswordTooLong = 8257;  // the new password: over 10
constexpr size_t kMaxDesPassword = 10;
constexpr uint32_t kHostNameRoom = 256;
constexpr uint32_t kMinTokenSeconds = 1;
constexpr uint32_t kMaxTokenSeconds = 3600;

// The object's user ID, upper-cased, and its password (upper-cased for the DES form), both wiped
// when the call ends.
struct Credentials {
    char userId[11] = {};
    char password[258] = {};

    // Runs on each return from the calling lambda, including the one where the password read fails
    // after the user ID was fetched. It wipes the whole arrays, not just the string lengths, so
    // bytes behind an early terminator go too.
    ~Credentials() {
        hlx::platform::wipe(userId, sizeof userId);
        hlx::platform::wipe(password, sizeof password);
    }

    // Stops at the first code that is not 0, so the credentials are usable only after a 0. The
    // flag must match the calculation that follows: with true, "Secret1" goes in as "SECRET1";
    // with false it keeps its case. The wrong choice raises no error here, it only yields a
    // different value.
    uint32_t read(PiCoSystem& object, bool upperPassword) {
        if (uint32_t got = object.getUserID(userId)) return got;
        hlx::os::charUpperA(userId);
        if (uint32_t got = object.getPassword(password)) return got;
        if (upperPassword) hlx::os::charUpperA(password);
        return 0;
    }
};

}  // namespace

uint32_t hlxCO_GetSubstitutedPwd(uint32_t system, const uint8_t clientSeed[8], const uint8_t serverSeed[8],
                                 uint8_t substitute[8], uint8_t verifyToken[8]) {
    return systemCall(dTraceCommAPI, "hlxCO_GetSubstitutedPwd", SystemCall::on(system), [&](PiCoSystem& object) {
        Credentials credentials;
        if (uint32_t read = credentials.read(object, true)) return read;
        return PasswordSubstitute::getSubstitutedPwd(credentials.userId, credentials.password, kSequenceOne,
                                                     clientSeed, serverSeed, substitute, verifyToken);
    });
}

uint32_t hlxCO_GetSubstitutedPwdEx(uint32_t system, const uint8_t clientSeed[8], const uint8_t serverSeed[8],
                                   uint8_t substitute[20], uint8_t verifyToken[20]) {
    return systemCall(dTraceCommAPI, "hlxCO_GetSubstitutedPwdEx", SystemCall::on(system), [&](PiCoSystem& object) {
        Credentials credentials;
        // The SHA form takes the password in the case it was stored in, unlike the call above, and
        // its substitute and verify token are 20 bytes instead of 8.
        if (uint32_t read = credentials.read(object, false)) return read;
        return PasswordSubstituteSHA::getSubstitutedPwdEx(credentials.userId, credentials.password, kSequenceOne,
                                                          clientSeed, serverSeed, substitute, verifyToken);
    });
}

uint32_t hlxCO_GetProtectedPwdsEx(uint32_t system, const char* newPassword, const uint8_t clientSeed[8],
                                  const uint8_t serverSeed[8], uint8_t substitute[20], hlxCO_ProtectedPwds* pwds) {
    return systemCall(dTraceCommAPI, "hlxCO_GetProtectedPwdsEx", SystemCall::on(system), [&](PiCoSystem& object) {
        Credentials credentials;
        if (uint32_t read = credentials.read(object, false)) return read;
        // Cleared only after the credentials were read, so a failed read leaves the caller's
        // struct as it was. From here on, fields that the calculation does not fill read as zero.
        std::memset(pwds, 0, sizeof *pwds);
        hlx::platform::WipedBytes<20> verifyToken;  // not handed out
        return PasswordSubstituteSHA::getProtectedPwdsEx(
            credentials.userId, credentials.password, newPassword, kSequenceOne, clientSeed, serverSeed, substitute,
            pwds->protectedOld, pwds->protectedOldLength, pwds->oldLength, pwds->protectedNew,
            pwds->protectedNewLength, pwds->newLength, verifyToken);
    });
}

uint32_t hlxCO_GetToken(uint32_t system, uint32_t tokenType, uint8_t token[20]) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_GetToken");
    return traced(frame, [&]() -> uint32_t {
        // Tested before the system is looked up, so type 1 with an unknown system handle gives
        // 4011 and not the lookup's code.
        if (tokenType != 2) return kInvalidTokenType;
        PiCoSystem* object = nullptr;
        if (uint32_t found = PiCoSystem::getObject(system, &object)) return found;
        // Ties the use count taken by getObject to this scope, so that a failed credentials read
        // can return without a release of its own. Being declared first, it ends after the
        // credentials are wiped.
        hlx::comm::SystemUse use(object);
        Credentials credentials;
        if (uint32_t read = credentials.read(*object, false)) return read;
        return PasswordSubstituteSHA::getToken(credentials.userId, credentials.password, token);
    });
}

uint32_t hlxCO_UserIDToEBCDIC(const char* userID, uint8_t* target, uint32_t targetSize, uint32_t fillWithBlanks) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_UserIDToEBCDIC");
    return traced(frame, [&]() -> uint32_t {
        // No room for even the terminator.
        if (targetSize == 0) return rc::kInvalidParameter;
        // One byte is kept back for the terminator. With a targetSize of 11 the text gets at most
        // 10 bytes, and a longer user ID is cut there.
        const uint32_t room = targetSize - 1;
        const uint32_t length = userID != nullptr ? static_cast<uint32_t>(std::strlen(userID)) : 0;
        asciiToEbcdic(reinterpret_cast<const uint8_t*>(userID != nullptr ? userID : ""), length, target, room,
                      fillWithBlanks != 0);
        // The zero goes behind the blanks when filling, otherwise right behind the text. For
        // "USER" in 11 bytes that is index 10 with filling and index 4 without; the index never
        // exceeds room, so it stays inside the target.
        target[fillWithBlanks != 0 ? room : (length < room ? length : room)] = 0;
        return 0u;
    });
}

uint32_t hlxCO_GenerateSubstitutedPwd(uint32_t system, const uint8_t token[20], const uint8_t clientSeed[8],
                                      const uint8_t serverSeed[8], uint8_t substitute[20]) {
    return systemCall(dTraceCommAPI, "hlxCO_GenerateSubstitutedPwd", SystemCall::on(system), [&](PiCoSystem& object) {
        // Only the user ID is read, because the caller's token takes the place of the password.
        // The call therefore does not ask the object for a password at all.
        char userId[11] = {};
        if (uint32_t got = object.getUserID(userId)) return got;
        hlx::os::charUpperA(userId);
        return PasswordSubstituteSHA::generateSubstitutedPwd(userId, token, kSequenceOne, clientSeed, serverSeed,
                                                             substitute);
    });
}

uint32_t hlxCO_GenerateProtectedPwds(uint32_t system, const char* newPassword, const uint8_t oldToken[20],
                                     const uint8_t newToken[20], const uint8_t clientSeed[8],
                                     const uint8_t serverSeed[8], uint8_t substitute[20], hlxCO_ProtectedPwds* pwds) {
    return systemCall(dTraceCommAPI, "hlxCO_GenerateProtectedPwds", SystemCall::on(system), [&](PiCoSystem& object) {
        Credentials credentials;
        if (uint32_t read = credentials.read(object, false)) return read;
        // Both lengths are tested before anything is written.
        if (std::strlen(credentials.password) > kMaxDesPassword) return kPasswordTooLong;
        // Exactly 10 characters pass and 11 are refused. A null new password skips the test and is
        // handed on as null; the current password is judged first, so its code wins when both are
        // too long.
        if (newPassword != nullptr && std::strlen(newPassword) > kMaxDesPassword) return kNewPasswordTooLong;
        std::memset(pwds, 0, sizeof *pwds);
        return PasswordSubstituteSHA::generateProtectedPwds(
            credentials.userId, credentials.password, newPassword, oldToken, newToken, kSequenceOne, clientSeed,
            serverSeed, substitute, pwds->protectedOld, pwds->protectedOldLength, pwds->oldLength, pwds->protectedNew,
            pwds->protectedNewLength, pwds->newLength);
    });
}

uint32_t hlxCO_IsKerberosAvailable(void) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_IsKerberosAvailable");
    // Any answer other than 1 is reported as 0, so callers see a plain yes or no.
    return traced(frame, [] { return kerbInstance.isKerberosAvailable() == 1 ? 1u : 0u; });
}

uint32_t hlxCO_GetKerberosTicket(uint32_t system, uint8_t* ticket, uint32_t* length) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_GetKerberosTicket");
    return traced(frame, [&]() -> uint32_t {
        if (ticket == nullptr || length == nullptr) return rc::kNullPointer;
        char hostName[kHostNameRoom + 1] = {};
        // The ticket is requested for a host name, not for a system handle, so the name is looked
        // up first. A failed lookup returns its own code and the caller's ticket and length are
        // not touched.
        if (uint32_t found = hlxCO_GetHostByAddr(system, hostName, sizeof hostName)) return found;
        return kerbInstance.getKerberosTicket(hostName, ticket, length);
    });
}

uint32_t hlxCO_GetProfileToken(uint32_t system, uint32_t tokenType, uint32_t timeout, const uint8_t token[32],
                               uint8_t profileToken[32]) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_GetProfileToken");
    return traced(frame, [&]() -> uint32_t {
        if (tokenType < 1 || tokenType > 3) return rc::kInvalidParameter;
        // Types 1 to 3 become 0xF1 to 0xF3, the EBCDIC digits. The range test above keeps the sum
        // within one byte.
        const uint8_t type = static_cast<uint8_t>(0xF0 + tokenType);
        // An out-of-range timeout is adjusted, not refused: 0 becomes 1 and 7200 becomes 3600.
        if (timeout < kMinTokenSeconds) timeout = kMinTokenSeconds;
        if (timeout > kMaxTokenSeconds) timeout = kMaxTokenSeconds;
        if (profileToken == nullptr) return rc::kNullPointer;
        PiCoSystem* object = nullptr;
        if (uint32_t found = PiCoSystem::getObject(system, &object)) return found;
        hlx::comm::SystemUse use(object);
        return object->generateProfileToken(type, timeout, token, profileToken);
    });
}
