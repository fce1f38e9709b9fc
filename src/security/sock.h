// sock: the client of the host's signon server (0xE009) and central server (0xE000), and of the seed
// exchange and start-server requests of every host server. It builds each request into a caller's
// buffer, parses each reply, and keeps what the host returned (dates, levels, CCSID, VRM, profile
// token, host messages) until the next reset().
//
// Requests are written field by field (signon_layout.h) into a PiByteBuffer from offset 0; a builder
// returns the total length, also set as the buffer's length, or 0 when the request does not fit the
// buffer's capacity (nothing may then be sent). A builder that carries a password substitute, a
// profile token or a Kerberos ticket leaves the outcome of that computation in substituteRc(); the
// request is sent only when it is 0.
//
// Replies are outside input: every length, offset and count in them is checked against the reply
// before it is read (SignonReply, and the code-point walk here); a bad one gives 8006. The connection
// is a borrowed transport::ServerLink, set for one exchange; a Kerberos ticket is fetched by the
// builder itself (kerb::getKerberosTicket for the host name of the link's remote address) straight
// into the request buffer. A reply that succeeds must prove that the host knows the password: after
// a request by substitute, a get-signon-information or change-password reply without the verify
// token of the form sent, or with another one, gives 8019.
//
// User IDs, DES passwords and profile IDs are upper-cased by the ANSI code page's rule
// (os/ansi_case.h), as the host compares them.
//
// Traces go to the "Security" stream as "<label>: sock::<member> ..."; dumps of requests that carry
// credentials, and of every reply, are marked sensitive, so that no secret reaches a trace.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/pi_byte_buffer.h"
#include "platform/pi_string.h"
#include "security/signon_reply.h"
#include "transport/server_link.h"

class PiCoCallback;
class PiCoServer;
class SvMessage;
struct PiCoSystemAttrs;

// One host-message code point (0x112B), exactly LL bytes, held until it is logged.
using DeferredHostMessage = std::vector<uint8_t>;

class sock {
public:
    sock();
    virtual ~sock();
    sock(const sock&) = delete;
    sock& operator=(const sock&) = delete;

    // Clears what the host returned; keeps the link, trace label, VRM, administration indicator,
    // profile token, token expiry, last return codes and the Kerberos flag.
    void reset();

    void setServer(hlx::transport::ServerLink* server) { server_ = server; }
    hlx::transport::ServerLink* getServer() const { return server_; }
    void setKerberos(uint32_t flag) { kerberos_ = flag; }
    uint32_t isKerberos() const { return kerberos_; }
    // The label when it has at most 4 characters; a longer text leaves the label unchanged.
    void setSysObjID(const char* label);
    void setSysObjIDW(const char16_t* label);

    // ---- Exchanges ----
    // Each of the first five opens its own connection on the stack (service 8, or 1 for the central
    // server) with a copy of the system's block whose verify callback is `callback`, runs its steps
    // while the result is 0, and disconnects and destroys the connection on every path; the link is
    // null again afterwards. 0, the connection's code, the host's mapped code, 8257 (a new password
    // too long for the host's password level, nothing sent), 50 (profile tokens need signon server
    // level 2), 8007 (password level 4 or more), 8054 (Kerberos asked of a host below V5R2), 8019
    // (no or a wrong verify token).
    // Begins with reset(); fills the signon values.
    uint32_t validateSignonInfoW(const PiCoSystemAttrs& attrs, const char16_t* userID, const char16_t* password,
                                 PiCoCallback* callback);
    uint32_t changePasswordW(const PiCoSystemAttrs& attrs, const char16_t* userID, const char16_t* oldPassword,
                             const char16_t* newPassword, PiCoCallback* callback);
    // token: 32 bytes of an existing token or null; outToken receives the 32 bytes of the new one.
    uint32_t generateProfileTokenW(const PiCoSystemAttrs& attrs, const char16_t* userID, const char16_t* password,
                                   uint8_t tokenType, uint32_t timeout, const uint8_t* token, uint8_t* outToken,
                                   PiCoCallback* callback);
    uint32_t exchangeAttrSignon(const PiCoSystemAttrs& attrs, PiCoCallback* callback);
    uint32_t exchangeAttrCentral(const PiCoSystemAttrs& attrs, PiCoCallback* callback);
    // The seed exchange and start-server request on a connection its caller has just opened (any
    // host server); the connection is borrowed for the call.
    uint32_t exchangeSeedandUidPwdW(PiCoServer* server, const char16_t* userID, const char16_t* password);

    // Steps on the current link.
    uint32_t exchangeAttrSignon();
    uint32_t exchangeAttrCentral();
    uint32_t getSignonInfo(const char16_t* userID, const char16_t* password);
    uint32_t changePwd(const char16_t* userID, const char16_t* oldPassword, const char16_t* newPassword);
    uint32_t genProfileToken(const char16_t* userID, const char16_t* password, uint8_t tokenType, uint32_t timeout,
                             const uint8_t* token, uint8_t* outToken);
    // The seed exchange and start server on the current link.
    uint32_t exchangeSeedAndStartServer(const char16_t* userID, const char16_t* password);

    // Request building.
    uint32_t buildExchangeAttrSignonRQ(PiByteBuffer& buffer);
    uint32_t buildExchangeAttrCentralRQ(PiByteBuffer& buffer);
    uint32_t buildExchangeSeedRQ(PiByteBuffer& buffer, uint16_t serverId);
    uint32_t buildStartServerRQ(PiByteBuffer& buffer, uint16_t serverId, const char16_t* userID,
                                const char16_t* password);
    uint32_t buildGetSignonRQ(PiByteBuffer& buffer, const char16_t* userID, const char16_t* password);
    uint32_t buildChangePwdRQ(PiByteBuffer& buffer, const char16_t* userID, const char16_t* oldPassword,
                              const char16_t* newPassword);
    // token: 32 bytes of an existing profile token, or null to authenticate by password or ticket.
    uint32_t buildGenProfileTokenRQ(PiByteBuffer& buffer, const char16_t* userID, const char16_t* password,
                                    uint8_t tokenType, uint32_t timeout, const uint8_t* token);
    uint32_t substituteRc() const { return substituteRc_; }

    // A null input gives an empty text; a text of 1 to 9 characters that begins with a digit gets the
    // letter Q in front; any other text is copied.
    static bool isLeadingNumeric(const char16_t* text);
    PiWString& modifyOnLeadingNumeric(const char16_t* in, PiWString& out) const;
    // The same rule at password levels 0 and 1; a plain copy at the others.
    PiWString& modifyPwdOnLeadingNumeric(const char16_t* in, PiWString& out) const;

    // Sends a built request on the link (0, 8999 without a link, or the link's error); the trace dump
    // of a request that carries credentials shows only its header.
    uint32_t sendRequest(const PiByteBuffer& request);
    // Flushes the link and reads one reply: 0, the link's error, or 8006 for an invalid header.
    uint32_t receiveReply(SignonReply& reply);

    // Reply testing and parsing.
    uint32_t parseHeader(const SignonReply& reply) const;
    uint32_t parseRCs(const uint8_t* templateBytes);
    uint32_t parseRCsCentral(const uint8_t* templateBytes);
    uint32_t validatePasswordLevel() const;
    uint32_t checkKerberosLevel() const;
    uint32_t parseExchangeAttrSignonRP(const SignonReply& reply);
    uint32_t parseExchangeAttrCentralRP(const SignonReply& reply);
    uint32_t parseExchangeSeedRP(const SignonReply& reply);
    uint32_t parseStartServerRP(const SignonReply& reply);
    uint32_t parseGetSignonRP(const SignonReply& reply);
    uint32_t parseChangePwdRP(const SignonReply& reply);
    uint32_t parseGenProfileTokenRP(const SignonReply& reply);

    // Host messages. logHostMessages takes one whole 0x112B code point (LL bytes) and always returns
    // 0: a code point whose fields run past it is dropped with a trace line, so that one malformed
    // message never turns what the host did into a failure.
    uint32_t logHostMessages(std::span<const uint8_t> codePoint);
    void logDeferredMessages();
    size_t deferredMessageCount() const { return hostMessages_.size(); }
    static void setSeverity(SvMessage& message, uint16_t severity);

    // Accessors: 4014 for a null output; 8402 when the host did not return the value (output
    // unchanged); else 0.
    uint32_t getUserID(char* userID) const;  // room for 11 bytes
    uint32_t getUserIDW(char16_t* userID) const;  // room for 11 units
    uint32_t getCurSignonDate(uint8_t date[8]) const;
    uint32_t getPrevSignonDate(uint8_t date[8]) const;
    uint32_t getPwdExpireDate(uint8_t date[8]) const;
    uint32_t getUserProfileUsageDate(uint8_t date[8]) const;
    uint32_t getFunctionUsageDate(uint8_t date[8]) const;
    uint32_t getFunctionHierarchyDate(uint8_t date[8]) const;
    uint32_t getLocalizedProfileDate(uint8_t date[8]) const;
    uint32_t getCentralizedProfileDate(uint8_t date[8]) const;
    uint32_t getFailedSignons(uint16_t* count) const;
    uint32_t getAdminSysIndicator(uint32_t* indicator) const;
    uint32_t getAdminProfileType(uint8_t* type) const;
    uint32_t getLocalizedProfileID(char* id) const;  // room for 11 bytes
    uint32_t getLocalizedProfileIDW(char16_t* id) const;
    uint32_t getCentralizedProfileID(char* id) const;
    uint32_t getCentralizedProfileIDW(char16_t* id) const;
    uint32_t getServerVRM(uint32_t* vrm) const;
    uint32_t getServerCCSID(uint32_t* ccsid) const;
    uint32_t getServerPwdLevel(uint32_t* level) const;

    void setAdminSysIndicator(uint32_t indicator) { adminSysIndicator_ = indicator; }
    void setServerVRM(uint32_t vrm) { serverVRM_ = vrm; }
    // For the flows, which learn the level from the exchanges of their own.
    void setServerLevel(uint32_t level) { serverLevel_ = level; }
    void setServerPwdLevel(uint32_t level) { serverPwdLevel_ = level; }
    bool isCCSIDFromSignon() const { return ccsidFromSignon_; }
    bool isServerPwdLevelReturned() const { return pwdLevelReturned_; }
    bool isDownlevelRetry() const { return downlevelRetry_; }

    uint16_t primaryRC() const { return primaryRC_; }
    uint16_t secondaryRC() const { return secondaryRC_; }
    uint32_t serverLevel() const { return serverLevel_; }
    uint32_t tokenExpireTime() const { return tokenExpireTime_; }
    const uint8_t* profileToken() const { return profileToken_; }
    uint16_t maxSignons() const { return maxSignons_; }
    // Primary code in decimal, then the secondary in decimal with a leading "0" below 10.
    char* getHostRCText(char* buffer) const;  // room for 12 bytes
    char16_t* getHostRCTextW(char16_t* buffer) const;

private:
    class Writer;
    struct Date {
        uint8_t bytes[8] = {};
        bool returned = false;
    };
    struct Text {
        std::string text;
        bool returned = false;
    };

    // The frame of the exchanges with their own connection.
    template <typename Steps>
    uint32_t onOwnConnection(const PiCoSystemAttrs& attrs, PiCoCallback* callback, uint32_t service, Steps&& steps);
    // Send, read and parse one request that may carry credentials, in a buffer of `size` bytes.
    template <typename Build, typename Parse>
    uint32_t sendAndParse(const char* step, uint32_t size, Build&& build, Parse&& parse);

    uint32_t addCodePoint(Writer& out, uint16_t cp, const uint8_t* data, uint32_t length) const;
    void addCodePoint1128(Writer& out) const;
    void addUserIDCodePoint(Writer& out, const PiString& narrowUserID) const;
    void buildUidPwdRQ(Writer& out, const char16_t* userID, const char16_t* password, uint8_t scheme);
    void buildKerbTicketRQ(Writer& out);
    // After the walk of a get-signon-information or change-password reply: 8019 when the request went
    // by substitute, the host said yes, and no verify token of that form came back.
    uint32_t verifyTokenOutcome(uint32_t status) const;
    uint8_t signonScheme() const;
    uint8_t passwordScheme() const { return serverPwdLevel_ <= 1 ? 1 : 3; }
    uint32_t finishRequest(Writer& out, uint16_t requestId, uint16_t templateLength, uint16_t serverId,
                           uint16_t headerId) const;

    // The code-point walk: calls handle(cp, item) for each item that lies wholly in the data and has
    // an LL of at least 6; 8006 for an item that does not. handle returns the status.
    template <typename Handle>
    uint32_t walkCodePoints(const SignonReply& reply, const char* member, Handle&& handle);
    uint32_t takeUserID(std::span<const uint8_t> item);
    void traceJobName(const char* member, std::span<const uint8_t> item) const;
    uint32_t checkVerify(std::span<const uint8_t> item, const uint8_t* expected, uint32_t size);
    // The 0x112A count: traced as "msg count="; 8006 for a wrong LL.
    uint32_t messageCount(const char* member, std::span<const uint8_t> item) const;
    static void takeDate(std::span<const uint8_t> item, Date& date);
    static std::string ebcdicText(const uint8_t* bytes, uint32_t length);
    static uint32_t getDate(const Date& date, uint8_t* out);
    static uint32_t getText(const Text& text, char* out);
    static uint32_t getTextW(const Text& text, char16_t* out);

    hlx::transport::ServerLink* server_ = nullptr;
    Date curSignonDate_, prevSignonDate_, pwdExpireDate_, userProfileUsageDate_, functionUsageDate_,
        functionHierarchyDate_, localizedProfileDate_, centralizedProfileDate_;
    std::string traceLabel_;
    uint16_t failedSignons_ = 0;
    uint16_t maxSignons_ = 0;
    uint8_t expectedVerifyDES_[8] = {};
    uint8_t expectedVerifySHA_[20] = {};
    uint32_t serverVRM_ = 0;
    uint32_t serverLevel_ = 0;
    uint32_t serverCCSID_ = 0;
    uint32_t serverPwdLevel_ = 0;
    uint32_t adminSysIndicator_ = 0;
    uint8_t adminProfileType_ = 0xFF;
    Text localizedProfileID_, centralizedProfileID_;
    std::string userID_;
    uint8_t profileToken_[32] = {};
    uint32_t tokenExpireTime_ = 0;
    uint32_t substituteRc_ = 0;
    uint16_t primaryRC_ = 0;
    uint16_t secondaryRC_ = 0;
    uint32_t kerberos_ = 0;
    // The form of the last substitute built (1 DES, 3 SHA-1; 0 none, a ticket or a token) and whether
    // a reply since then carried its verify token.
    uint8_t verifyForm_ = 0;
    bool verifySeen_ = false;
    std::vector<DeferredHostMessage> hostMessages_;
    bool ccsidFromSignon_ = false;
    bool pwdLevelReturned_ = false;
    bool failedSignonsReturned_ = false;
    bool ccsidReturned_ = false;
    bool downlevelRetry_ = false;
    bool adminProfileTypeReturned_ = false;
};
