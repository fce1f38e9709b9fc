// The request builders of sock. Each request is written from offset 0 of the caller's buffer; the
// header goes in last, when the total length is known.
#include <cstring>
#include <string>

#include "os/ansi_case.h"
#include "platform/byte_order.h"
#include "platform/datastream_layout.h"
#include "platform/wiped_bytes.h"
#include "security/kerb.h"
#include "security/password_substitute.h"
#include "security/password_substitute_sha.h"
#include "security/signon_codes.h"
#include "security/sock.h"
#include "security/user_id_ebcdic.h"
#include "service/trace_stream.h"

using hlx::platform::put16be;
using hlx::platform::put32be;
namespace so = hlx::signon;
namespace ds = hlx::datastream;
using hlx::platform::WipedBytes;

// Bounded writes into the request buffer: a write that does not fit marks the request failed and
// writes nothing, so a too-small buffer never overflows.
class sock::Writer {
public:
    // Every byte up to the request's length is written by the builder (the header last); only the
    // header and template area is zeroed first, so that a large buffer is not cleared whole for a
    // short request.
    explicit Writer(PiByteBuffer& buffer) : buffer_(buffer) {
        // A buffer smaller than the zeroed area is cleared up to its capacity, and one without
        // storage is left alone; the first write or seek then decides whether the request fails.
        if (buffer.data() != nullptr) std::memset(buffer.data(), 0, std::min<uint32_t>(buffer.capacity(), kZeroed));
        buffer.setLength(0);
    }
    // Builders need not test each write. failed_ is never reset, position_ stands still from the
    // first failure on, and finishRequest turns the failure into length 0. A count of 0 succeeds
    // without touching the buffer, so an empty item may be added.
    void put(const void* bytes, uint32_t count) {
        if (count != 0 && !buffer_.write(bytes, count, position_)) failed_ = true;
        if (!failed_) position_ += count;
    }
    void put8(uint8_t v) { put(&v, 1); }
    void put16(uint16_t v) {
        uint8_t b[2];
        put16be(b, v);
        put(b, 2);
    }
    void put32(uint32_t v) {
        uint8_t b[4];
        put32be(b, v);
        put(b, 4);
    }
    // Moves the position without writing or clearing the bytes it passes over, so whoever skips a
    // range must have filled it or must come back to it. A position equal to the capacity is still
    // accepted.
    void seek(uint32_t position) {
        if (position > buffer_.capacity()) failed_ = true;
        else position_ = position;
    }
    uint32_t position() const { return position_; }
    bool failed() const { return failed_; }
    PiByteBuffer& buffer() { return buffer_; }

private:
    // Covers the header and the largest template, so a template byte that a builder leaves
    // unwritten goes out as 0. Bytes after this area hold whatever the buffer had before.
    static constexpr uint32_t kZeroed = ds::kHeaderSize + hlx::signon::kMaxTemplateSize;
    PiByteBuffer& buffer_;
    uint32_t position_ = 0;
    bool failed_ = false;
};

namespace {

// A narrow copy of a secret text, wiped when done.
struct SecretText {
    PiString text;
    SecretText() = default;
    // A null pointer becomes an empty text, so from here on a missing password and an empty one
    // are treated alike.
    explicit SecretText(const char16_t* wide) : text(wide != nullptr ? PiWString(wide).toNarrow() : PiString()) {}
    // The destructor does the wiping, so it also happens when a builder leaves early or takes an
    // error path.
    ~SecretText() { hlx::platform::wipe(text.data(), text.size()); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
};

// The number 1 as eight big-endian bytes, passed as the sequence to the DES and the SHA
// calculations alike.
constexpr uint8_t kSequenceOne[8] = {0, 0, 0, 0, 0, 0, 0, 1};
constexpr char kTenQuestionMarks[] = "??????????";

// A DES-form password: more than 10 characters become ten question marks, which the host refuses;
// else the narrow text, upper-cased.
void desPassword(const char16_t* password, SecretText& out) {
    // The length is taken from the wide text before it is narrowed: 10 characters pass and 11 do
    // not. A null password goes on to become an empty text.
    if (password != nullptr && std::u16string_view(password).size() > PasswordSubstitute::kTextSize) {
        out.text = kTenQuestionMarks;
        return;
    }
    // The copy in its original case lives in a SecretText of its own, so it is wiped on return
    // while the caller keeps the upper-cased one.
    SecretText narrow(password);
    out.text = narrow.text;
    hlx::os::charUpperA(out.text);
}

// The narrow user ID as the host compares it.
PiString upperCased(const PiString& text) {
    PiString upper(text);
    hlx::os::charUpperA(upper);
    return upper;
}

}  // namespace

uint32_t sock::addCodePoint(Writer& out, uint16_t cp, const uint8_t* data, uint32_t length) const {
    // LL counts its own 4 bytes and the 2 of the code point as well as the data: 8 bytes of data
    // give LL 14, the form that walkCodePoints expects in replies.
    out.put32(length + ds::kItemHeaderSize);
    out.put16(cp);
    out.put(data, length);
    return out.position();
}

void sock::addCodePoint1128(Writer& out) const {
    // Depends on the level from parseExchangeAttrSignonRP: at level 4 nothing is added, from 5 on
    // a 7-byte item holding the value 1.
    if (serverLevel_ < 5) return;
    const uint8_t one = 1;
    addCodePoint(out, so::kCpLevel5Marker, &one, 1);
}

// Sends the ID upper-cased, in EBCDIC, and without the CCSID that stands before the text in a
// reply; takeUserID skips that prefix on the way back.
void sock::addUserIDCodePoint(Writer& out, const PiString& narrowUserID) const {
    const PiString upper = upperCased(narrowUserID);
    // Bounds both the bytes read from the text and those written to the array below, which has
    // just this size.
    const uint32_t length = static_cast<uint32_t>(std::min<size_t>(upper.size(), so::kMaxTextSize));
    uint8_t ebcdic[so::kMaxTextSize];
    asciiToEbcdic(reinterpret_cast<const uint8_t*>(upper.data()), length, ebcdic, so::kMaxTextSize, false);
    addCodePoint(out, so::kCpUserID, ebcdic, length);
}

// Kerberos takes precedence over whatever form passwordScheme would choose for a password.
uint8_t sock::signonScheme() const { return kerberos_ == 1 ? so::kSchemeKerberos : passwordScheme(); }

// Writes the user ID, then a substitute computed from ID, password and both seeds; the password
// itself is not sent. The server's seed has to be there already, so an exchange comes before this
// call. A failure is left in substituteRc_ and does not show in the length that finishRequest
// returns.
void sock::buildUidPwdRQ(Writer& out, const char16_t* userID, const char16_t* password, uint8_t scheme) {
    if (dTraceSecurity.isActive()) dTraceSecurity << traceLabel_ << ": sock::buildUidPwdRQ cp=uid/pwd" << std::endl;
    substituteRc_ = 0;
    const PiString narrowUserID = userID != nullptr ? PiWString(userID).toNarrow() : PiString();
    userID_ = narrowUserID.substr(0, so::kMaxTextSize);
    addUserIDCodePoint(out, userID_);
    const PiString upperUserID = upperCased(userID_);
    // Cleared before anything can fail and set again only once a substitute is in the request, so
    // the reply parsers ask for a verify token exactly when one can be expected.
    verifyForm_ = 0;
    const uint8_t* clientSeed = server_ != nullptr ? server_->clientSeed() : nullptr;
    const uint8_t* serverSeed = server_ != nullptr ? server_->serverSeed() : nullptr;
    if (clientSeed == nullptr || serverSeed == nullptr) {
        substituteRc_ = so::kRcUnexpected;
        return;
    }
    if (scheme == so::kSchemeDES) {
        SecretText pwd;
        desPassword(password, pwd);
        WipedBytes<8> substitute;
        // Besides the substitute, the call fills the token expected from the host, which
        // checkVerify later compares with the reply. The upper-cased ID goes into the calculation
        // because that is the form sent in the user ID item.
        substituteRc_ = PasswordSubstitute::getSubstitutedPwd(upperUserID.c_str(), pwd.text.c_str(), kSequenceOne,
                                                              clientSeed, serverSeed, substitute, expectedVerifyDES_);
        if (substituteRc_ == 0) {
            addCodePoint(out, so::kCpPasswordSubstitute, substitute, 8);
            verifyForm_ = so::kSchemeDES;
        }
    } else {
        // The SHA form keeps the password's case and has no limit of ten characters here;
        // upper-casing belongs to the DES form.
        SecretText pwd(password);
        WipedBytes<20> substitute;
        substituteRc_ = PasswordSubstituteSHA::getSubstitutedPwdEx(upperUserID.c_str(), pwd.text.c_str(), kSequenceOne,
                                                                   clientSeed, serverSeed, substitute,
                                                                   expectedVerifySHA_);
        if (substituteRc_ == 0) {
            addCodePoint(out, so::kCpPasswordSubstitute, substitute, 20);
            verifyForm_ = so::kSchemeSHA;
        }
    }
}

void sock::buildKerbTicketRQ(Writer& out) {
    if (dTraceSecurity.isActive())
        dTraceSecurity << traceLabel_ << ": sock::buildKerbTicketRQ cp=kerbTicket" << std::endl;
    substituteRc_ = 0;
    // A ticket request computes no verify token, so verifyTokenOutcome must not ask for one in the
    // reply.
    verifyForm_ = 0;
    if (server_ == nullptr) {
        substituteRc_ = so::kRcUnexpected;
        return;
    }
    char hostName[256] = {};
    server_->getHostByAddr(hostName, sizeof hostName);
    // The ticket is written in place, after the code point's head; the room is the ticket's maximum
    // or what the buffer has left, whichever is less.
    const uint32_t at = out.position();
    PiByteBuffer& buffer = out.buffer();
    // Must come before the room is computed: that subtraction is unsigned and would wrap if the
    // item's head did not fit. With capacity 30 and position 22 the head ends at 28 and 2 bytes
    // are left for the ticket.
    if (buffer.data() == nullptr || buffer.capacity() < at + ds::kItemHeaderSize) {
        substituteRc_ = so::kRcUnexpected;
        return;
    }
    uint32_t length = std::min<uint32_t>(so::kMaxTicketSize, buffer.capacity() - at - ds::kItemHeaderSize);
    uint8_t* ticket = buffer.data() + at + ds::kItemHeaderSize;
    // The writer cleared just the front of the buffer, so this area may still hold old bytes. The
    // space for the item's head is cleared along with that for the ticket.
    std::memset(buffer.data() + at, 0, length + ds::kItemHeaderSize);
    // length goes in as the room available and is used afterwards as the ticket's actual size.
    substituteRc_ = kerbInstance.getKerberosTicket(hostName, ticket, &length);
    // The position has not moved yet, so after a failure the request ends where it did before the
    // ticket and no half-written item is counted.
    if (substituteRc_ != 0) return;
    // The head could not be written sooner because LL needs the ticket's size: 200 bytes of ticket
    // give LL 206. The seek then steps over the ticket, which is already in place.
    out.put32(length + ds::kItemHeaderSize);
    out.put16(so::kCpTicketOrToken);
    out.seek(out.position() + length);
}

// Takes the writer's position as the total length, so a builder that moved back must return to the
// end before it calls this. The result is the request's length, or 0 when something did not fit.
uint32_t sock::finishRequest(Writer& out, uint16_t requestId, uint16_t templateLength, uint16_t serverId,
                             uint16_t headerId) const {
    if (out.failed()) {
        out.buffer().setLength(0);
        return 0;
    }
    const uint32_t total = out.position();
    uint8_t header[ds::kHeaderSize] = {};
    put32be(header + ds::kTotalLength, total);
    put16be(header + ds::kHeaderId, headerId);
    put16be(header + ds::kServerId, serverId);
    put16be(header + ds::kTemplateLength, templateLength);
    put16be(header + ds::kRequestId, requestId);
    // Written directly at offset 0, past the writer, so its position plays no part. The bytes were
    // left free by the seek to kHeaderSize with which the builders begin.
    out.buffer().write(header, ds::kHeaderSize, 0);
    out.buffer().setLength(total);
    return total;
}

// Opens the sign-on exchange. There is no template, so the three items, 10, 8 and 14 bytes long,
// follow the header directly, which is why the template length passed below is 0.
uint32_t sock::buildExchangeAttrSignonRQ(PiByteBuffer& buffer) {
    Writer out(buffer);
    out.seek(ds::kHeaderSize);
    const uint32_t version = 1;
    const uint16_t level = downlevelRetry_ ? 0 : 2;
    // One request at level 0 per refusal: the flag is spent by the request that honours it.
    downlevelRetry_ = false;
    if (dTraceSecurity.isActive())
        dTraceSecurity << traceLabel_ << ": sock::buildExchangeAttrSignonRQ cp=clientVersion " << version << std::endl;
    out.put32(10);
    out.put16(so::kCpClientVersion);
    out.put32(version);
    if (dTraceSecurity.isActive())
        dTraceSecurity << traceLabel_ << ": sock::buildExchangeAttrSignonRQ cp=clientLevel " << level << std::endl;
    out.put32(8);
    out.put16(so::kCpClientLevel);
    out.put16(level);
    static const uint8_t kNoSeed[8] = {};
    // Without a client seed the item still goes out with its 8 bytes, so the request keeps its
    // layout. A password request made in that state ends with kRcUnexpected instead.
    const uint8_t* seed = server_ != nullptr && server_->clientSeed() != nullptr ? server_->clientSeed() : kNoSeed;
    addCodePoint(out, so::kCpSeed, seed, 8);
    return finishRequest(out, so::kExchangeAttrSignonRQ, 0, so::kSignonServer, 0);
}

uint32_t sock::buildExchangeAttrCentralRQ(PiByteBuffer& buffer) {
    Writer out(buffer);
    out.seek(ds::kHeaderSize);
    // These five fields are the template, 18 bytes in all, with the client's CCSID in bytes 4 to
    // 7. The header announces kCentralTemplateSize, so a field added or removed here needs that
    // constant to follow.
    out.put32(0);
    out.put32(so::kClientCCSID);
    out.put32(1);
    out.put16(0);
    out.put32(0);
    return finishRequest(out, so::kExchangeAttrCentralRQ, so::kCentralTemplateSize, so::kCentralServer, 0);
}

uint32_t sock::buildExchangeSeedRQ(PiByteBuffer& buffer, uint16_t serverId) {
    if (dTraceSecurity.isActive()) dTraceSecurity << traceLabel_ << ": sock::buildExchangeSeedRQ request" << std::endl;
    Writer out(buffer);
    out.seek(ds::kHeaderSize);
    static const uint8_t kNoSeed[8] = {};
    // The seed is the template itself, not an item, hence the template length of 8 below. The
    // answer is laid out in the same spirit: parseExchangeSeedRP takes the server's seed from its
    // template.
    out.put(server_ != nullptr && server_->clientSeed() != nullptr ? server_->clientSeed() : kNoSeed, 8);
    return finishRequest(out, so::kExchangeSeedRQ, 8, serverId, so::kStartHeaderId);
}

uint32_t sock::buildStartServerRQ(PiByteBuffer& buffer, uint16_t serverId, const char16_t* userID,
                                  const char16_t* password) {
    if (dTraceSecurity.isActive()) dTraceSecurity << traceLabel_ << ": sock::buildStartServerRQ request" << std::endl;
    Writer out(buffer);
    out.seek(ds::kHeaderSize);
    const uint8_t scheme = signonScheme();
    out.put8(scheme);
    out.put8(1);
    // With Kerberos the user ID and password arguments are ignored. The two bytes before this make
    // up the template, so the ticket or the user ID is the first item after it.
    if (scheme == so::kSchemeKerberos) buildKerbTicketRQ(out);
    else buildUidPwdRQ(out, userID, password, scheme);
    return finishRequest(out, so::kStartServerRQ, 2, serverId, so::kStartHeaderId);
}

uint32_t sock::buildGetSignonRQ(PiByteBuffer& buffer, const char16_t* userID, const char16_t* password) {
    Writer out(buffer);
    out.seek(ds::kHeaderSize);
    const uint8_t scheme = signonScheme();
    out.put8(scheme);
    if (scheme == so::kSchemeKerberos) buildKerbTicketRQ(out);
    else buildUidPwdRQ(out, userID, password, scheme);
    // substituteRc_ was set by whichever of the two builders just ran. After a failure the
    // optional items are left out.
    if (substituteRc_ == 0) {
        if (serverVRM_ >= 0x00040300) {
            // Three steps by server level: below 0x00040300 no item, from there on the value 1,
            // and from 0x00050200 on the value 3. So 0x00050100 gets 1.
            const uint8_t funcReg = serverVRM_ >= 0x00050200 ? 3 : 1;
            if (dTraceSecurity.isActive())
                dTraceSecurity << traceLabel_ << ": sock::buildGetSignonRQ cp=funcReg " << static_cast<unsigned>(funcReg) << std::endl;
            addCodePoint(out, so::kCpFuncReg, &funcReg, 1);
        }
        // Sent from server level 1 on; a server at level 0 gets no client CCSID.
        if (serverLevel_ >= 1) {
            if (dTraceSecurity.isActive())
                dTraceSecurity << traceLabel_ << ": sock::buildGetSignonRQ cp=clientCCSID " << so::kClientCCSID
                               << std::endl;
            uint8_t ccsid[4];
            put32be(ccsid, so::kClientCCSID);
            addCodePoint(out, so::kCpClientCCSID, ccsid, 4);
        }
    }
    addCodePoint1128(out);
    return finishRequest(out, so::kGetSignonRQ, 1, so::kSignonServer, 0);
}

uint32_t sock::buildChangePwdRQ(PiByteBuffer& buffer, const char16_t* userID, const char16_t* oldPassword,
                                const char16_t* newPassword) {
    if (dTraceSecurity.isActive()) dTraceSecurity << traceLabel_ << ": sock::buildChangePwdRQ cp=uid/old/new" << std::endl;
    substituteRc_ = 0;
    Writer out(buffer);
    out.seek(ds::kHeaderSize);
    // Uses passwordScheme, not signonScheme: a password change is made with the old password even
    // where the sign-on itself would use Kerberos.
    const uint8_t scheme = passwordScheme();
    out.put8(scheme);
    // Kept in a local, so userID_ does not change here as it does in buildUidPwdRQ.
    const PiString narrowUserID = (userID != nullptr ? PiWString(userID).toNarrow() : PiString()).substr(0, so::kMaxTextSize);
    addUserIDCodePoint(out, narrowUserID);
    const PiString upperUserID = upperCased(narrowUserID);
    verifyForm_ = 0;
    const uint8_t* clientSeed = server_ != nullptr ? server_->clientSeed() : nullptr;
    const uint8_t* serverSeed = server_ != nullptr ? server_->serverSeed() : nullptr;
    if (clientSeed == nullptr || serverSeed == nullptr) {
        substituteRc_ = so::kRcUnexpected;
    } else if (scheme == so::kSchemeDES) {
        // Both texts are upper-cased for the DES form. They are held in SecretText objects, so the
        // narrow copies are wiped when this branch ends.
        SecretText oldPwd, newPwd;
        desPassword(oldPassword, oldPwd);
        SecretText narrowNew(newPassword);
        newPwd.text = narrowNew.text;
        hlx::os::charUpperA(newPwd.text);
        WipedBytes<8> substitute;
        WipedBytes<16> protectedOld, protectedNew;
        uint32_t oldLength = 0, newLength = 0;
        substituteRc_ = PasswordSubstitute::getProtectedPwds(upperUserID.c_str(), oldPwd.text.c_str(), newPwd.text.c_str(),
                                                             kSequenceOne, clientSeed, serverSeed, substitute,
                                                             protectedOld, oldLength, protectedNew, newLength,
                                                             expectedVerifyDES_);
        // Either all three password items go in or none does, and verifyForm_ is set along with
        // them, so parseChangePwdRP expects a token only for a request that carried them.
        if (substituteRc_ == 0) {
            verifyForm_ = so::kSchemeDES;
            addCodePoint(out, so::kCpPasswordSubstitute, substitute, 8);
            // The limit of 16 is the size of the array, so a larger reported length cannot make
            // the copy read past it.
            addCodePoint(out, so::kCpProtectedOldPassword, protectedOld, std::min<uint32_t>(oldLength, 16));
            addCodePoint(out, so::kCpProtectedNewPassword, protectedNew, std::min<uint32_t>(newLength, 16));
        }
    } else {
        SecretText oldPwd(oldPassword), newPwd(newPassword);
        WipedBytes<20> substitute;
        WipedBytes<PasswordSubstituteSHA::kMaxProtectedSize> protectedOld, protectedNew;
        // There are two lengths for each password: the protected one gives the size of the item,
        // the other travels in a length item of its own further down.
        uint32_t protectedOldLength = 0, oldLength = 0, protectedNewLength = 0, newLength = 0;
        substituteRc_ = PasswordSubstituteSHA::getProtectedPwdsEx(
            upperUserID.c_str(), oldPwd.text.c_str(), newPwd.text.c_str(), kSequenceOne, clientSeed, serverSeed,
            substitute, protectedOld, protectedOldLength, oldLength, protectedNew, protectedNewLength, newLength,
            expectedVerifySHA_);
        if (substituteRc_ == 0) {
            verifyForm_ = so::kSchemeSHA;
            addCodePoint(out, so::kCpPasswordSubstitute, substitute, 20);
            addCodePoint(out, so::kCpProtectedOldPassword, protectedOld,
                         std::min(protectedOldLength, PasswordSubstituteSHA::kMaxProtectedSize));
            addCodePoint(out, so::kCpProtectedNewPassword, protectedNew,
                         std::min(protectedNewLength, PasswordSubstituteSHA::kMaxProtectedSize));
            uint8_t length[4];
            // The same four bytes can serve both lengths because addCodePoint has copied them into
            // the request before they are overwritten.
            put32be(length, oldLength);
            addCodePoint(out, so::kCpOldPasswordLength, length, 4);
            put32be(length, newLength);
            addCodePoint(out, so::kCpNewPasswordLength, length, 4);
        }
    }
    addCodePoint1128(out);
    return finishRequest(out, so::kChangePwdRQ, 1, so::kSignonServer, 0);
}

// Asks for a profile token, proving the user by an existing token, a ticket or a password
// substitute. A token that is given takes precedence, and the user ID and password are then
// ignored; it must point to kProfileTokenSize readable bytes.
uint32_t sock::buildGenProfileTokenRQ(PiByteBuffer& buffer, const char16_t* userID, const char16_t* password,
                                      uint8_t tokenType, uint32_t timeout, const uint8_t* token) {
    Writer out(buffer);
    // Leaves the two template bytes open, since the second depends on whether the credential that
    // follows could be built.
    out.seek(ds::kHeaderSize + 2);
    uint8_t scheme;
    if (token != nullptr) {
        if (dTraceSecurity.isActive())
            dTraceSecurity << traceLabel_ << ": sock::buildGenProfileTokenRQ cp=profileToken" << std::endl;
        // The other branch sets these two inside the builders it calls. Here they must be reset by
        // hand, or a failure or an expected token left by an earlier request would affect this
        // one.
        substituteRc_ = 0;
        verifyForm_ = 0;
        scheme = so::kSchemeProfileToken;
        addCodePoint(out, so::kCpTicketOrToken, token, so::kProfileTokenSize);
    } else {
        scheme = signonScheme();
        if (scheme == so::kSchemeKerberos) buildKerbTicketRQ(out);
        else buildUidPwdRQ(out, userID, password, scheme);
    }
    // The end is remembered because writing the template moves the position back. Without the
    // return to it, the next items would overwrite the credential and the total would be too
    // small.
    const uint32_t end = out.position();
    out.seek(ds::kHeaderSize);
    out.put8(scheme);
    // After a failure this byte keeps the 0 that the writer's constructor put there.
    if (substituteRc_ == 0) out.put8(1);
    out.seek(end);
    // The token type, 7 bytes with its head, and the timeout, 10 bytes, are added only when the
    // credential could be built.
    if (substituteRc_ == 0) {
        if (dTraceSecurity.isActive())
            dTraceSecurity << traceLabel_ << ": sock::buildGenProfileTokenRQ cp=tokenType " << trcHex << static_cast<unsigned>(tokenType)
                           << trcDec << std::endl;
        addCodePoint(out, so::kCpTokenType, &tokenType, 1);
        if (dTraceSecurity.isActive())
            dTraceSecurity << traceLabel_ << ": sock::buildGenProfileTokenRQ cp=timeout " << timeout << std::endl;
        uint8_t seconds[4];
        put32be(seconds, timeout);
        addCodePoint(out, so::kCpTimeout, seconds, 4);
    }
    addCodePoint1128(out);
    return finishRequest(out, so::kGenProfileTokenRQ, 2, so::kSignonServer, 0);
}
