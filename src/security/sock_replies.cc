// The reply parsers of sock. Every read is bounded by the reply: SignonReply has checked the header
// lengths, and the code-point walk checks each item's LL against the data that remain.
#include <cstring>
#include <span>

#include "platform/byte_order.h"
#include "platform/datastream_layout.h"
#include "security/signon_codes.h"
#include "security/sock.h"
#include "security/user_id_ebcdic.h"
#include "service/trace_stream.h"

using hlx::platform::get16be;
using hlx::platform::get32be;
namespace so = hlx::signon;
namespace ds = hlx::datastream;

namespace {

using Item = std::span<const uint8_t>;

// The pointer lies just past the item's LL and code point. How far it may be read depends on the
// item's length, so the handlers below test that length before they take a fixed-size value from
// it.
const uint8_t* itemData(Item item) { return item.data() + ds::kItemHeaderSize; }
// The subtraction is unsigned and would wrap to a huge number for an item shorter than its head.
// walkCodePoints refuses such an LL before it forms an Item, so the smallest one, with LL 6, gives
// 0 here.
uint32_t itemDataLength(Item item) { return static_cast<uint32_t>(item.size()) - ds::kItemHeaderSize; }

// Password errors (primary 3), secondary 1 to 19.
constexpr uint32_t kPasswordErrors[19] = {8257, 8258, 8259, 8260, 8261, 8262, 8264, 8263, 8267, 8268,
                                          8002, 8270, 8003, 8007, 8266, 8271, 8272, 8273, 8274};

}  // namespace

// The parsers call this before they touch the template, because parseRCs and parseRCsCentral read
// their codes at fixed offsets without a length test of their own. Keep it the first step of a new
// parser too.
uint32_t sock::parseHeader(const SignonReply& reply) const {
    if (reply.totalLength() < so::kMinReplySize) {
        if (dTraceSecurity.isActive())
            dTraceSecurity << traceLabel_ << ": sock::parseHeader - invalid reply header" << std::endl;
        return so::kRcInvalidReply;
    }
    return 0;
}

// Keeps both host codes in members and maps the pair to one client error, 0 meaning success.
// Secondaries without an entry under primary 2, 3 or 6 give 8007, and so does a primary that has
// no case, such as 4.
uint32_t sock::parseRCs(const uint8_t* templateBytes) {
    primaryRC_ = get16be(templateBytes + so::kRpPrimaryRC);
    secondaryRC_ = get16be(templateBytes + so::kRpSecondaryRC);
    if (dTraceSecurity.isActive())
        dTraceSecurity << traceLabel_ << ": sock::parseRCs primary rc=" << trcHex << primaryRC_ << " secondary rc="
                       << secondaryRC_ << trcDec << std::endl;
    const uint16_t s = secondaryRC_;
    switch (primaryRC_) {
        case 0: return 0;
        case 1:
            if (s == 7) return 8015;
            if (s == 8) return 8004;
            // The result is still the error 8006. The flag takes effect in the next
            // buildExchangeAttrSignonRQ, which then announces client level 0 instead of 2, so a
            // caller can repeat the exchange.
            if (s == 10) downlevelRetry_ = true;
            return 8006;
        case 2:
            // With Kerberos the sign-on carried a ticket instead of a user ID and password, so the
            // same pair of host codes maps to a different error.
            if (s == 1) return kerberos_ == 1 ? 8058 : 8001;
            return s == 2 ? 8011 : 8007;
        // The host counts from 1 and the table from 0: secondary 11 reads entry 10, which is 8002.
        // The range test keeps 0 and 20 from indexing outside the table and gives them 8007.
        case 3: return s >= 1 && s <= 19 ? kPasswordErrors[s - 1] : 8007;
        case 5: return s == 4 ? 8027 : 8026;
        case 6:
            if (s == 1) return 8070;
            if (s == 2) return 8071;
            if (s == 3 || s == 4) return 8006;
            if (s == 5) return 8072;
            // The ranges meet without overlap: secondary 12 gives 8057 and 13 gives 8058, while 0
            // and 16 match no test and end in 8007.
            if (s >= 6 && s <= 12) return 8057;
            if (s >= 13 && s <= 15) return 8058;
            return 8007;
        default: return 8007;
    }
}

// The central server's codes lie at offsets of their own and are not kept: primaryRC_ and
// secondaryRC_ still hold what parseRCs last stored. The secondary code goes to the trace and has
// no part in the result.
uint32_t sock::parseRCsCentral(const uint8_t* templateBytes) {
    const uint16_t rc = get16be(templateBytes + so::kRpCentralRC);
    const uint16_t secondary = get16be(templateBytes + so::kRpCentralSecondary);
    if (dTraceSecurity.isActive())
        dTraceSecurity << traceLabel_ << ": sock::parseRCsCentral primary rc=" << trcHex << rc << " secondary rc="
                       << secondary << trcDec << std::endl;
    return rc != 0 ? so::kRcUnexpectedHost : 0;
}

uint32_t sock::validatePasswordLevel() const {
    // Levels 0 to 3 pass. The value comes from a byte of the exchange reply, so
    // parseExchangeAttrSignonRP or parseExchangeSeedRP has to run before this test means anything.
    if (serverPwdLevel_ >= 4) {
        if (dTraceSecurity.isActive())
            dTraceSecurity << traceLabel_ << ": sock::validatePasswordLevel invalid serverPwdLevel " << serverPwdLevel_
                           << std::endl;
        return so::kRcUnexpectedHost;
    }
    return 0;
}

uint32_t sock::checkKerberosLevel() const {
    // Compares with the level that parseExchangeAttrSignonRP stored, so it belongs after that
    // exchange. With Kerberos, 0x00050100 is refused and 0x00050200 passes; without Kerberos the
    // server's level does not matter here.
    return kerberos_ == 1 && serverVRM_ < 0x00050200 ? so::kRcKerberosDownlevel : 0;
}

// Steps through the items after the template and hands each one to the handler until a handler
// returns nonzero or the data end. An Item is a view into the reply, not a copy, so a handler must
// copy whatever has to outlive the reply. The member name serves the trace alone.
template <typename Handle>
uint32_t sock::walkCodePoints(const SignonReply& reply, const char* member, Handle&& handle) {
    const uint8_t* data = reply.data();
    const uint32_t length = reply.dataLength();
    uint32_t offset = 0;
    uint32_t status = 0;
    // The difference cannot wrap, since offset grows by an LL already shown to fit in what
    // remains. With 24 bytes holding items of 14 and 10, offset goes 0, 14, 24 and the loop ends
    // with nothing left over; with 26 bytes, 2 remain and the reply is refused below.
    while (status == 0 && length - offset >= ds::kItemHeaderSize) {
        const uint32_t ll = get32be(data + offset + ds::kItemLength);
        const uint16_t cp = get16be(data + offset + ds::kItemCodePoint);
        // The lower bound matters as much as the upper one: an LL of 0 would leave offset where it
        // is and loop forever, and an LL of 1 to 5 would make itemDataLength wrap.
        if (ll < ds::kItemHeaderSize || ll > length - offset) {
            if (dTraceSecurity.isActive())
                dTraceSecurity << traceLabel_ << ": sock::" << member << " invalid length cp=" << trcHex << cp
                               << trcDec << std::endl;
            return so::kRcInvalidReply;
        }
        // A nonzero status stops the walk before the next item. Members set by earlier items keep
        // their new values; nothing is rolled back.
        status = handle(cp, Item(data + offset, ll));
        offset += ll;
    }
    // Bytes too few for an item head are as bad as an item that runs past the end.
    if (status == 0 && offset != length) return so::kRcInvalidReply;
    return status;
}

namespace {

// Known code points of a fixed length: a different LL is an invalid reply.
bool lengthIs(Item item, uint32_t ll) { return item.size() == ll; }

}  // namespace

// Converts at most kMaxTextSize bytes and drops the rest, so a long text is shortened rather than
// refused. Callers may therefore pass an item's data length as it stands, 0 included.
std::string sock::ebcdicText(const uint8_t* bytes, uint32_t length) {
    // One byte more than the conversion may fill, and zeroed, so the text ends in a zero byte
    // whatever its length.
    char text[so::kMaxTextSize + 1] = {};
    ebcdicToAscii(bytes, std::min<uint32_t>(length, so::kMaxTextSize), reinterpret_cast<uint8_t*>(text),
                  so::kMaxTextSize, false, true);
    // The string ends at the first zero byte, so what the conversion left unfilled does not become
    // part of it.
    return std::string(text, strnlen(text, so::kMaxTextSize));
}

// Callers must have checked that the item holds the full date, because the copy takes kDateSize
// bytes without looking at the length.
void sock::takeDate(Item item, Date& date) {
    // The client's form: the year little-endian, the other bytes as the host sent them.
    std::memcpy(date.bytes, itemData(item), so::kDateSize);
    // Swaps the two year bytes in place. The year 2024 is 0x07E8: it arrives as 07 E8 and is
    // stored as E8 07. get16be has read both bytes before put16le overwrites them.
    hlx::platform::put16le(date.bytes, get16be(date.bytes));
    date.returned = true;
}

uint32_t sock::takeUserID(Item item) {
    // Without this test the subtraction on the next line would wrap for an item too short to hold
    // the CCSID. An item with a CCSID and no text passes and gives an empty user ID.
    if (itemDataLength(item) < ds::kItemCcsidSize) return so::kRcInvalidReply;
    // Replaces the user ID that buildUidPwdRQ stored, so from here on userID_ is the name the host
    // returned. The CCSID in front of the text is skipped, not evaluated.
    userID_ = ebcdicText(itemData(item) + ds::kItemCcsidSize, itemDataLength(item) - ds::kItemCcsidSize);
    return 0;
}

void sock::traceJobName(const char* member, Item item) const {
    // A job name too short for its CCSID is passed over in silence, not reported as an invalid
    // reply, because the name serves the trace and nothing else.
    if (!dTraceSecurity.isActive() || itemDataLength(item) < ds::kItemCcsidSize) return;
    // Limits the text to 29 bytes, so that the last of the 30 zeroed ones still ends the string
    // for the stream.
    const uint32_t n = std::min<uint32_t>(itemDataLength(item) - ds::kItemCcsidSize, 29);
    char text[30] = {};
    ebcdicToAscii(itemData(item) + ds::kItemCcsidSize, n, reinterpret_cast<uint8_t*>(text), 29, false, false);
    dTraceSecurity << traceLabel_ << ": sock::" << member << " cp=qualifiedJobName " << text << std::endl;
}

// The count goes to the trace and is not used to check how many messages follow. LL 8 is the
// 6-byte head plus the 2 bytes of the count.
uint32_t sock::messageCount(const char* member, Item item) const {
    if (!lengthIs(item, 8)) return so::kRcInvalidReply;
    if (dTraceSecurity.isActive())
        dTraceSecurity << traceLabel_ << ": sock::" << member << " msg count=" << get16be(itemData(item)) << std::endl;
    return 0;
}

// Compares the host's token with the one computed while the request was built, which shows that
// the host could derive it as well. The caller has already checked that the item holds size bytes.
uint32_t sock::checkVerify(Item item, const uint8_t* expected, uint32_t size) {
    // Only the token of the form sent proves anything; the other form's is compared with nothing.
    const uint8_t form = size == so::kVerifyDESSize ? so::kSchemeDES : so::kSchemeSHA;
    // verifyForm_ is 0 when the request carried no password substitute, so a token that arrives
    // after such a request is refused instead of being compared with a value from an earlier one.
    if (form != verifyForm_) return so::kRcVerifyMismatch;
    if (std::memcmp(itemData(item), expected, size) != 0) return so::kRcVerifyMismatch;
    verifySeen_ = true;
    return 0;
}

// Catches a token that is absent: checkVerify runs only when the item is there, so a reply that
// left it out would otherwise count as good. An earlier error passes through unchanged, and a
// request without a password substitute expects no token.
uint32_t sock::verifyTokenOutcome(uint32_t status) const {
    if (status != 0 || verifyForm_ == 0 || verifySeen_) return status;
    if (dTraceSecurity.isActive())
        dTraceSecurity << traceLabel_ << ": sock::verify token missing from the reply" << std::endl;
    return so::kRcVerifyMismatch;
}

// Takes in what the later requests depend on: the server's seed for the password substitute, and
// serverVRM_ and serverLevel_, by which the builders choose their optional items.
uint32_t sock::parseExchangeAttrSignonRP(const SignonReply& reply) {
    if (uint32_t rc = parseHeader(reply); rc != 0) return rc;
    const uint32_t mapped = parseRCs(reply.templateBytes());
    // The items are read even when the host reported an error, so that members such as the level
    // and the seed are filled in that case too.
    const uint32_t status = walkCodePoints(reply, "parseExchangeAttrSignonRP", [&](uint16_t cp, Item item) -> uint32_t {
        switch (cp) {
            case so::kCpClientVersion:
                // The lengths tested in these cases count the 6-byte head: 10 for a 4-byte value,
                // 8 for 2 bytes, 14 for 8 bytes and 7 for a single byte.
                if (!lengthIs(item, 10)) return so::kRcInvalidReply;
                serverVRM_ = get32be(itemData(item));
                if (dTraceSecurity.isActive())
                    dTraceSecurity << traceLabel_ << ": sock::parseExchangeAttrSignonRP cp=serverVRM  " << trcHex
                                   << serverVRM_ << trcDec << std::endl;
                return 0;
            case so::kCpClientLevel:
                if (!lengthIs(item, 8)) return so::kRcInvalidReply;
                serverLevel_ = get16be(itemData(item));
                return 0;
            case so::kCpSeed:
                if (!lengthIs(item, 14)) return so::kRcInvalidReply;
                if (server_ != nullptr) server_->setServerSeed(itemData(item));
                return 0;
            case so::kCpServerPwdLevel:
                if (!lengthIs(item, 7)) return so::kRcInvalidReply;
                serverPwdLevel_ = itemData(item)[0];
                return 0;
            case so::kCpQualifiedJobName:
                traceJobName("parseExchangeAttrSignonRP", item);
                return 0;
            default:
                if (dTraceSecurity.isActive())
                    dTraceSecurity << traceLabel_ << ": sock::parseExchangeAttrSignonRP skipped unrecognized cp="
                                   << trcHex << cp << trcDec << std::endl;
                return 0;
        }
    });
    pwdLevelReturned_ = true;
    // The host's own error takes precedence over a malformed item, since it tells the caller why
    // the request was refused.
    return mapped != 0 ? mapped : status;
}

uint32_t sock::parseExchangeAttrCentralRP(const SignonReply& reply) {
    if (uint32_t rc = parseHeader(reply); rc != 0) return rc;
    // Unlike the sign-on parsers, this one stops at a host error, so the CCSID members keep their
    // former values.
    if (uint32_t rc = parseRCsCentral(reply.templateBytes()); rc != 0) return rc;
    // The CCSID lies in template bytes 8-11; a shorter template did not carry it.
    if (reply.templateLength() < so::kRpCentralCCSID + 4) return so::kRcInvalidReply;
    serverCCSID_ = get32be(reply.templateBytes() + so::kRpCentralCCSID);
    // Records where serverCCSID_ came from: false for the central server, true when
    // parseGetSignonRP took it from the sign-on reply.
    ccsidFromSignon_ = false;
    ccsidReturned_ = true;
    if (dTraceSecurity.isActive())
        dTraceSecurity << traceLabel_ << ": sock::parseExchangeAttrCentralRP cp=serverCCSID  " << serverCCSID_ << std::endl;
    return 0;
}

// This reply has its seed in the template and its password level in a byte of the header, so there
// are no code points to walk.
uint32_t sock::parseExchangeSeedRP(const SignonReply& reply) {
    if (uint32_t rc = parseHeader(reply); rc != 0) return rc;
    const uint32_t mapped = parseRCs(reply.templateBytes());
    // The server seed lies in template bytes 4-11; a shorter template did not carry it.
    if (reply.templateLength() < so::kRpServerSeed + 8) return mapped != 0 ? mapped : so::kRcInvalidReply;
    if (server_ != nullptr) server_->setServerSeed(reply.templateBytes() + so::kRpServerSeed);
    serverPwdLevel_ = reply.header()[so::kHeaderPwdLevel];
    pwdLevelReturned_ = true;
    if (dTraceSecurity.isActive())
        dTraceSecurity << traceLabel_ << ": sock::parseExchangeSeedRP cp=serverPwdLevel  " << serverPwdLevel_ << std::endl;
    return mapped;
}

uint32_t sock::parseStartServerRP(const SignonReply& reply) {
    if (uint32_t rc = parseHeader(reply); rc != 0) return rc;
    const uint32_t mapped = parseRCs(reply.templateBytes());
    // A user ID item too short for its CCSID ends the walk with an error, while a job name of
    // whatever length does not.
    const uint32_t status = walkCodePoints(reply, "parseStartServerRP", [&](uint16_t cp, Item item) -> uint32_t {
        if (cp == so::kCpUserID) return takeUserID(item);
        if (cp == so::kCpQualifiedJobName) traceJobName("parseStartServerRP", item);
        else if (dTraceSecurity.isActive())
            dTraceSecurity << traceLabel_ << ": sock::parseStartServerRP skipped unrecognized cp=" << trcHex << cp
                           << trcDec << std::endl;
        return 0;
    });
    return mapped != 0 ? mapped : status;
}

uint32_t sock::parseGetSignonRP(const SignonReply& reply) {
    if (uint32_t rc = parseHeader(reply); rc != 0) return rc;
    // Cleared before the walk so that a token matched in an earlier reply cannot stand in for one
    // missing from this reply.
    verifySeen_ = false;
    const uint32_t mapped = parseRCs(reply.templateBytes());
    const char* member = "parseGetSignonRP";
    // The dates share this check: LL 14 leaves 8 bytes of data, and takeDate relies on it.
    auto date = [&](Item item, Date& target) -> uint32_t {
        if (!lengthIs(item, 14)) return so::kRcInvalidReply;
        takeDate(item, target);
        return 0;
    };
    auto profileID = [&](Item item, Text& target, const char* name) -> uint32_t {
        target.text = ebcdicText(itemData(item), itemDataLength(item));
        // Set even when the text is empty, so a caller can tell a blank profile ID from one the
        // host did not send.
        target.returned = true;
        if (target.text.empty() && dTraceSecurity.isActive())
            dTraceSecurity << traceLabel_ << ": sock::" << member << " cp=" << name << " all blanks" << std::endl;
        return 0;
    };
    const uint32_t status = walkCodePoints(reply, member, [&](uint16_t cp, Item item) -> uint32_t {
        switch (cp) {
            case so::kCpUserID: return takeUserID(item);
            case so::kCpCurSignonDate: return date(item, curSignonDate_);
            case so::kCpPrevSignonDate: return date(item, prevSignonDate_);
            case so::kCpPwdExpireDate: return date(item, pwdExpireDate_);
            case so::kCpFailedSignons:
                if (!lengthIs(item, 8)) return so::kRcInvalidReply;
                failedSignons_ = get16be(itemData(item));
                failedSignonsReturned_ = true;
                return 0;
            case so::kCpMaxSignons:
                if (!lengthIs(item, 8)) return so::kRcInvalidReply;
                maxSignons_ = get16be(itemData(item));
                return 0;
            case so::kCpVerifyTokenDES:
                if (!lengthIs(item, 14)) return so::kRcInvalidReply;
                return checkVerify(item, expectedVerifyDES_, so::kVerifyDESSize);
            // The item's length is checked and its value dropped; without this case it would be
            // skipped as unrecognized at whatever length.
            case so::kCpUninterpreted: return lengthIs(item, 7) ? 0 : so::kRcInvalidReply;
            case so::kCpUserProfileUsageDate: return date(item, userProfileUsageDate_);
            case so::kCpFunctionUsageDate: return date(item, functionUsageDate_);
            case so::kCpFunctionHierarchyDate: return date(item, functionHierarchyDate_);
            case so::kCpServerCCSID:
                if (!lengthIs(item, 10)) return so::kRcInvalidReply;
                serverCCSID_ = get32be(itemData(item));
                ccsidFromSignon_ = true;
                ccsidReturned_ = true;
                return 0;
            case so::kCpTokenExpireTime:
                if (!lengthIs(item, 10)) return so::kRcInvalidReply;
                tokenExpireTime_ = get32be(itemData(item));
                return 0;
            case so::kCpVerifyTokenSHA:
                if (!lengthIs(item, 26)) return so::kRcInvalidReply;
                return checkVerify(item, expectedVerifySHA_, so::kVerifySHASize);
            case so::kCpAdminSysIndicator:
                if (!lengthIs(item, 7)) return so::kRcInvalidReply;
                // Reduces the byte to 0 or 1, so a value such as 2 counts as 0. The profile type
                // below is kept as received.
                adminSysIndicator_ = itemData(item)[0] == 1 ? 1 : 0;
                return 0;
            case so::kCpAdminProfileType:
                if (!lengthIs(item, 7)) return so::kRcInvalidReply;
                adminProfileType_ = itemData(item)[0];
                adminProfileTypeReturned_ = true;
                return 0;
            case so::kCpLocalizedProfileID: return profileID(item, localizedProfileID_, "localizedProfileID");
            case so::kCpLocalizedProfileDate: return date(item, localizedProfileDate_);
            case so::kCpCentralizedProfileID: return profileID(item, centralizedProfileID_, "centralizedProfileID");
            case so::kCpCentralizedProfileDate: return date(item, centralizedProfileDate_);
            case so::kCpMessageCount: return messageCount(member, item);
            case so::kCpHostMessage:
                // Stores the whole item, head included, since item.begin() is the start of the LL.
                // The messages wait in hostMessages_, whereas the change-password and
                // profile-token parsers pass theirs to logHostMessages at once.
                hostMessages_.emplace_back(item.begin(), item.end());
                if (dTraceSecurity.isActive())
                    dTraceSecurity << traceLabel_ << ": sock::" << member << " msg deferred" << std::endl;
                return 0;
            default:
                if (dTraceSecurity.isActive())
                    dTraceSecurity << traceLabel_ << ": sock::" << member << " skipped unrecognized cp=" << trcHex
                                   << cp << trcDec << std::endl;
                return 0;
        }
    });
    // The token test applies only when the host reported success. After a host error a missing
    // token is not held against the reply, and that error is returned.
    return mapped != 0 ? mapped : verifyTokenOutcome(status);
}

uint32_t sock::parseChangePwdRP(const SignonReply& reply) {
    if (uint32_t rc = parseHeader(reply); rc != 0) return rc;
    verifySeen_ = false;
    const uint32_t mapped = parseRCs(reply.templateBytes());
    const uint32_t status = walkCodePoints(reply, "parseChangePwdRP", [&](uint16_t cp, Item item) -> uint32_t {
        switch (cp) {
            case so::kCpVerifyTokenDES:
                if (!lengthIs(item, 14)) return so::kRcInvalidReply;
                return checkVerify(item, expectedVerifyDES_, so::kVerifyDESSize);
            case so::kCpVerifyTokenSHA:
                if (!lengthIs(item, 26)) return so::kRcInvalidReply;
                return checkVerify(item, expectedVerifySHA_, so::kVerifySHASize);
            case so::kCpMessageCount: return messageCount("parseChangePwdRP", item);
            // What logHostMessages returns becomes the walk's status, so a nonzero value ends the
            // walk before later items, a verify token among them.
            case so::kCpHostMessage: return logHostMessages(item);
            default: return 0;
        }
    });
    return mapped != 0 ? mapped : verifyTokenOutcome(status);
}

uint32_t sock::parseGenProfileTokenRP(const SignonReply& reply) {
    if (uint32_t rc = parseHeader(reply); rc != 0) return rc;
    const uint32_t mapped = parseRCs(reply.templateBytes());
    const uint32_t status = walkCodePoints(reply, "parseGenProfileTokenRP", [&](uint16_t cp, Item item) -> uint32_t {
        switch (cp) {
            case so::kCpUserID: return takeUserID(item);
            case so::kCpTicketOrToken:
                // The copy has a fixed size, so the length must match exactly; a shorter item
                // would let it read past the item's end.
                if (itemDataLength(item) != so::kProfileTokenSize) return so::kRcInvalidReply;
                std::memcpy(profileToken_, itemData(item), so::kProfileTokenSize);
                return 0;
            case so::kCpTokenExpireTime:
                if (!lengthIs(item, 10)) return so::kRcInvalidReply;
                tokenExpireTime_ = get32be(itemData(item));
                return 0;
            case so::kCpMessageCount: return messageCount("parseGenProfileTokenRP", item);
            case so::kCpHostMessage: return logHostMessages(item);
            default: return 0;
        }
    });
    // profileToken_ may have been filled although an error is returned, so this result, not the
    // token's bytes, tells whether a token was granted.
    return mapped != 0 ? mapped : status;
}
