// The exchanges of sock with the signon and central servers, and the seed exchange and start-server
// request of every host server connection.
#include <cstring>
#include <string>

#include "platform/pi_byte_buffer.h"
#include "platform/wiped_bytes.h"
#include "security/sec_scope.h"
#include "security/signon_codes.h"
#include "security/signon_layout.h"
#include "security/sock.h"
#include "service/pi_nl_mri_dll.h"
#include "service/sv_message.h"
#include "service/trace_stream.h"
#include "transport/pi_co_callback.h"
#include "transport/pi_co_server.h"
#include "transport/pi_co_system_attrs.h"

namespace so = hlx::signon;
using hlx::security::SecScope;

namespace {

constexpr uint32_t kSecurityExchangeMessage = 1150;

// A request buffer that may carry a substitute, protected passwords or a ticket: wiped before it is
// freed, on every path.
class RequestBuffer {
  public:
    // wholeOnWipe: a ticket may have been written past the request's length (a failed one).
    explicit RequestBuffer(uint32_t size, bool wholeOnWipe = false) : whole_(wholeOnWipe) { buffer_.allocate(size); }
    // The body runs before buffer_ is destroyed, so the bytes are still there to wipe. Normally
    // length() is enough, because a builder sets it to the total it wrote. After a failed ticket
    // that length can be short of what was written, so the whole capacity is wiped instead.
    ~RequestBuffer() {
        if (buffer_.data() != nullptr) hlx::platform::wipe(buffer_.data(), whole_ ? buffer_.capacity() : buffer_.length());
    }
    RequestBuffer(const RequestBuffer&) = delete;
    RequestBuffer& operator=(const RequestBuffer&) = delete;
    PiByteBuffer& get() { return buffer_; }
    // A failed allocation shows only as a null data pointer, so test this before handing get() to
    // a builder; the destructor makes the same test.
    bool ok() const { return buffer_.data() != nullptr; }

  private:
    PiByteBuffer buffer_;
    bool whole_;
};

// A secret text prepared for the host (Q prefix), wiped when done.
struct PreparedText {
    PiWString text;
    ~PreparedText() { hlx::platform::wipeText(text); }
};

}  // namespace

// ---- The frame ----

template <typename Steps>
uint32_t sock::onOwnConnection(const PiCoSystemAttrs& attrs, PiCoCallback* callback, uint32_t service, Steps&& steps) {
    // The connection receives the address of this copy, which is declared outside the inner block
    // so that it outlives the connection. The caller's attrs stay const and keep their own
    // callback.
    PiCoSystemAttrs copy = attrs;
    copy.callback = callback;
    uint32_t rc = 0;
    {
        PiCoServer connection(service, &copy);
        // Every step reaches the connection through server_, so it is set before steps() runs. It
        // points at a stack object and is cleared before the block ends; a link stored earlier
        // with setServer() is therefore lost, not restored.
        server_ = &connection;
        rc = connection.connect();
        if (rc == 0) rc = steps();
        // Reached after a failed connect or a failed step too. The result of the exchange is
        // already in rc, so disconnecting cannot replace it.
        connection.disconnect(false);
        server_ = nullptr;
    }
    return rc;
}

// Build returns the request length and Parse turns the reply into the final code. The template is
// defined in this source file, so a call from another one would not find its body. The link must
// already be in server_, and the request buffer is wiped when this returns, whichever step ended
// it.
template <typename Build, typename Parse>
uint32_t sock::sendAndParse(const char* step, uint32_t size, Build&& build, Parse&& parse) {
    RequestBuffer request(size, kerberos_ == 1);
    if (!request.ok()) return so::kRcOutOfMemory;
    // The two tests belong together: a length of 0 with substituteRc_ 0 means the request did not
    // fit, while a nonzero substituteRc_ is returned whatever the length, as it names the real
    // cause. Both come before sendRequest, so neither kind of request reaches the host.
    if (build(request.get()) == 0 && substituteRc_ == 0) return so::kRcUnexpected;
    if (substituteRc_ != 0) return substituteRc_;
    if (dTraceSecurity.isActive()) dTraceSecurity << traceLabel_ << ": sock::" << step << " send" << std::endl;
    if (uint32_t rc = sendRequest(request.get()); rc != 0) return rc;
    if (dTraceSecurity.isActive()) dTraceSecurity << traceLabel_ << ": sock::" << step << " reply" << std::endl;
    SignonReply reply;
    if (uint32_t rc = receiveReply(reply); rc != 0) return rc;
    return parse(reply);
}

// ---- Steps on the current link ----

uint32_t sock::exchangeAttrSignon() {
    uint32_t rc = 0;
    // count is raised before the exit test. A first request that leaves downlevelRetry_ set ends
    // with count 1 and goes round again; the second ends with count 2 and leaves whatever the flag
    // says. So at most two requests go out, and the last one's code is returned.
    for (uint32_t count = 0;;) {
        RequestBuffer request(so::kExchangeAttrSignonSize);
        if (!request.ok()) return so::kRcOutOfMemory;
        buildExchangeAttrSignonRQ(request.get());
        ++count;
        if (dTraceSecurity.isActive()) dTraceSecurity << traceLabel_ << ": sock::exchangeAttrSignon send" << std::endl;
        rc = sendRequest(request.get());
        if (rc == 0) {
            if (dTraceSecurity.isActive()) dTraceSecurity << traceLabel_ << ": sock::exchangeAttrSignon reply" << std::endl;
            SignonReply reply;
            rc = receiveReply(reply);
            if (rc == 0) rc = parseExchangeAttrSignonRP(reply);
            // These two checks take no reply: they judge the values the parser has just stored, so
            // they must come after it and only when it gave 0.
            if (rc == 0) rc = validatePasswordLevel();
            if (rc == 0) rc = checkKerberosLevel();
        }
        // A host that refused client level 2 gets one more request, at level 0.
        if (!downlevelRetry_ || count >= 2) break;
    }
    return rc;
}

// One request and one reply, without the level checks or the second attempt of the signon
// exchange.
uint32_t sock::exchangeAttrCentral() {
    RequestBuffer request(so::kExchangeAttrCentralSize);
    if (!request.ok()) return so::kRcOutOfMemory;
    buildExchangeAttrCentralRQ(request.get());
    if (dTraceSecurity.isActive()) dTraceSecurity << traceLabel_ << ": sock::exchangeAttrCentral send" << std::endl;
    if (uint32_t rc = sendRequest(request.get()); rc != 0) return rc;
    if (dTraceSecurity.isActive()) dTraceSecurity << traceLabel_ << ": sock::exchangeAttrCentral reply" << std::endl;
    SignonReply reply;
    if (uint32_t rc = receiveReply(reply); rc != 0) return rc;
    return parseExchangeAttrCentralRP(reply);
}

// Sends the texts as given; validateSignonInfoW applies the Q rule first. An attribute exchange
// must come before it, because serverPwdLevel_ selects the form of the substitute: 1 for levels 0
// and 1, 3 above.
uint32_t sock::getSignonInfo(const char16_t* userID, const char16_t* password) {
    return sendAndParse(
        "getSignonInfo", so::kGetSignonBufferSize,
        [&](PiByteBuffer& b) { return buildGetSignonRQ(b, userID, password); },
        [&](const SignonReply& r) { return parseGetSignonRP(r); });
}

uint32_t sock::changePwd(const char16_t* userID, const char16_t* oldPassword, const char16_t* newPassword) {
    return sendAndParse(
        "changePwd", so::kChangePwdBufferSize,
        [&](PiByteBuffer& b) { return buildChangePwdRQ(b, userID, oldPassword, newPassword); },
        [&](const SignonReply& r) { return parseChangePwdRP(r); });
}

uint32_t sock::genProfileToken(const char16_t* userID, const char16_t* password, uint8_t tokenType, uint32_t timeout,
                               const uint8_t* token, uint8_t* outToken) {
    const uint32_t rc = sendAndParse(
        "genProfileToken", so::kGenProfileTokenBufferSize,
        [&](PiByteBuffer& b) { return buildGenProfileTokenRQ(b, userID, password, tokenType, timeout, token); },
        [&](const SignonReply& r) { return parseGenProfileTokenRP(r); });
    // outToken is written only on success, so a failed call leaves the caller's bytes as they
    // were. It needs room for 32 bytes, or may be null; the token can then still be read through
    // profileToken().
    if (rc == 0 && outToken != nullptr) std::memcpy(outToken, profileToken_, so::kProfileTokenSize);
    return rc;
}

uint32_t sock::exchangeSeedAndStartServer(const char16_t* userID, const char16_t* password) {
    // Tested here because the link is used for its name, callback and id before sendRequest could
    // report that it is missing.
    if (server_ == nullptr) return so::kRcUnexpected;
    if (dTraceSecurity.isActive())
        dTraceSecurity << traceLabel_ << ": sock::exchangeSeed serverName=" << server_->serviceName() << std::endl;
    if (PiCoCallback* callback = server_->progressCallback(); callback != nullptr) {
        SvMessage message("Velmora", "Security", &hlxComMsgDll, kSecurityExchangeMessage, 0);
        callback->message(0, &message);
    }
    // The same id goes into both the seed request and the start-server request.
    const uint16_t serverId = static_cast<uint16_t>(server_->serverId());
    uint32_t rc = 0;
    {
        RequestBuffer request(so::kExchangeSeedSize);
        if (!request.ok()) return so::kRcOutOfMemory;
        buildExchangeSeedRQ(request.get(), serverId);
        if (dTraceSecurity.isActive()) dTraceSecurity << traceLabel_ << ": sock::exchangeSeed send" << std::endl;
        rc = sendRequest(request.get());
        SignonReply reply;
        if (rc == 0) {
            if (dTraceSecurity.isActive()) dTraceSecurity << traceLabel_ << ": sock::exchangeSeed reply" << std::endl;
            rc = receiveReply(reply);
        }
        if (rc == 0) rc = parseExchangeSeedRP(reply);
        // The level has to be accepted before any password is prepared, since both the Q rule and
        // the substitute form below depend on it.
        if (rc == 0) rc = validatePasswordLevel();
    }
    if (rc != 0) return rc;
    // Prepared only now that the level is known. With "1234" for both, the user ID becomes
    // "Q1234"; the password becomes "Q1234" at level 0 or 1 but stays "1234" at level 2. Both must
    // outlive sendAndParse, whose builder reads their c_str() pointers.
    PreparedText user, pwd;
    modifyOnLeadingNumeric(userID, user.text);
    modifyPwdOnLeadingNumeric(password, pwd.text);
    return sendAndParse(
        "startServer", so::kStartServerBufferSize,
        [&](PiByteBuffer& b) { return buildStartServerRQ(b, serverId, user.text.c_str(), pwd.text.c_str()); },
        [&](const SignonReply& r) { return parseStartServerRP(r); });
}

// ---- Exchanges ----

uint32_t sock::validateSignonInfoW(const PiCoSystemAttrs& attrs, const char16_t* userID, const char16_t* password,
                                   PiCoCallback* callback) {
    // Declared before scope, which holds its address, so it is still alive when scope is
    // destroyed. For the same reason each return assigns rc first.
    uint32_t rc = 0;
    SecScope scope(traceLabel_.c_str(), "sock::validateSignonInfoW", &rc);
    // Drops values of an earlier host or user, so that an exchange failing halfway cannot leave
    // them looking like this one's results.
    reset();
    return rc = onOwnConnection(attrs, callback, so::kSignonService, [&] {
        uint32_t result = exchangeAttrSignon();
        if (result != 0) return result;
        // Both texts are wiped as the lambda returns, which is before onOwnConnection disconnects.
        PreparedText user, pwd;
        modifyPwdOnLeadingNumeric(password, pwd.text);
        modifyOnLeadingNumeric(userID, user.text);
        return getSignonInfo(user.text.c_str(), pwd.text.c_str());
    });
}

uint32_t sock::changePasswordW(const PiCoSystemAttrs& attrs, const char16_t* userID, const char16_t* oldPassword,
                               const char16_t* newPassword, PiCoCallback* callback) {
    uint32_t rc = 0;
    SecScope scope(traceLabel_.c_str(), "sock::changePasswordW", &rc);
    return rc = onOwnConnection(attrs, callback, so::kSignonService, [&] {
        uint32_t result = exchangeAttrSignon();
        if (result != 0) return result;
        // A null new password counts as length 0 and passes the test below. The length is taken
        // before the Q prefix, which is added only to texts of up to 9 characters and so never
        // takes one beyond 10.
        const size_t newLength = newPassword != nullptr ? std::char_traits<char16_t>::length(newPassword) : 0;
        if (serverPwdLevel_ <= 1 && newLength > so::kMaxDESPassword) {
            if (dTraceSecurity.isActive())
                dTraceSecurity << traceLabel_ << ": sock::changePasswordW new password too long" << std::endl;
            // The lambda has no declared return type, so this constant must have the same type as
            // the other returns, uint32_t.
            return so::kRcNewPasswordTooLong;
        }
        PreparedText user, oldPwd, newPwd;
        modifyPwdOnLeadingNumeric(newPassword, newPwd.text);
        modifyPwdOnLeadingNumeric(oldPassword, oldPwd.text);
        modifyOnLeadingNumeric(userID, user.text);
        return changePwd(user.text.c_str(), oldPwd.text.c_str(), newPwd.text.c_str());
    });
}

uint32_t sock::generateProfileTokenW(const PiCoSystemAttrs& attrs, const char16_t* userID, const char16_t* password,
                                     uint8_t tokenType, uint32_t timeout, const uint8_t* token, uint8_t* outToken,
                                     PiCoCallback* callback) {
    uint32_t rc = 0;
    SecScope scope(traceLabel_.c_str(), "sock::generateProfileTokenW", &rc);
    return rc = onOwnConnection(attrs, callback, so::kSignonService, [&] {
        uint32_t result = exchangeAttrSignon();
        if (result != 0) return result;
        // serverLevel_ is known only after the attribute exchange, so the connection is already
        // open here; onOwnConnection still closes it after this return.
        if (serverLevel_ < 2) {
            if (dTraceSecurity.isActive())
                dTraceSecurity << traceLabel_ << ": sock::generateProfileTokenW server level " << serverLevel_
                               << " has no profile tokens" << std::endl;
            return so::kRcNotSupported;
        }
        PreparedText user, pwd;
        modifyPwdOnLeadingNumeric(password, pwd.text);
        modifyOnLeadingNumeric(userID, user.text);
        return genProfileToken(user.text.c_str(), pwd.text.c_str(), tokenType, timeout, token, outToken);
    });
}

uint32_t sock::exchangeAttrSignon(const PiCoSystemAttrs& attrs, PiCoCallback* callback) {
    uint32_t rc = 0;
    SecScope scope(traceLabel_.c_str(), "sock::exchangeAttrSignon", &rc);
    // The call without arguments selects the step on the current link, not this overload.
    return rc = onOwnConnection(attrs, callback, so::kSignonService, [&] { return exchangeAttrSignon(); });
}

uint32_t sock::exchangeAttrCentral(const PiCoSystemAttrs& attrs, PiCoCallback* callback) {
    uint32_t rc = 0;
    SecScope scope(traceLabel_.c_str(), "sock::exchangeAttrCentral", &rc);
    return rc = onOwnConnection(attrs, callback, so::kCentralService, [&] { return exchangeAttrCentral(); });
}

uint32_t sock::exchangeSeedandUidPwdW(PiCoServer* server, const char16_t* userID, const char16_t* password) {
    uint32_t rc = 0;
    SecScope scope(traceLabel_.c_str(), "sock::exchangeSeedandUidPwdW", &rc);
    if (server == nullptr) return rc = so::kRcNullPointer;
    // The caller's connection is neither opened nor closed here. The pointer is dropped after
    // success and failure alike, so this object does not keep a link its caller may destroy.
    server_ = server;
    rc = exchangeSeedAndStartServer(userID, password);
    server_ = nullptr;
    return rc;
}
