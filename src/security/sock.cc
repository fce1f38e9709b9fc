/*
 * Keeps what the signon exchanges learned from the host, moves requests and replies over the
 * connection in server_, and hands the stored values to callers. sendRequest() passes one
 * datastream on, and receiveReply() flushes and reads one back, with SignonReply checking the
 * header before its lengths are used. The getters for dates, texts and numbers go through shared
 * helpers with one rule: a null output gives kRcNullPointer, a value not returned gives
 * kRcNotReturned, and in both cases the output stays unwritten.
 */
#include "security/sock.h"

#include <cstdio>
#include <cstring>

#include "os/ansi_case.h"
#include "platform/byte_order.h"
#include "platform/datastream_layout.h"
#include "platform/wiped_bytes.h"
#include "security/signon_codes.h"
#include "service/trace_stream.h"

namespace so = hlx::signon;
namespace ds = hlx::datastream;

sock::sock() { reset(); }

// The profile token is wiped here and not in reset(), so it outlives a reset.
sock::~sock() {
    hlx::platform::wipe(expectedVerifyDES_, sizeof(expectedVerifyDES_));
    hlx::platform::wipe(expectedVerifySHA_, sizeof(expectedVerifySHA_));
    hlx::platform::wipe(profileToken_, sizeof(profileToken_));
}

// Returns the stored results to their starting values, with the returned flags off so that the
// getters answer kRcNotReturned. The server version, the admin system indicator, the two host
// return codes, the profile token, the trace label and the connection are left as they are.
void sock::reset() {
    for (Date* date : {&curSignonDate_, &prevSignonDate_, &pwdExpireDate_, &userProfileUsageDate_,
                       &functionUsageDate_, &functionHierarchyDate_, &localizedProfileDate_,
                       &centralizedProfileDate_}) {
        *date = Date{};
    }
    hlx::platform::wipe(expectedVerifyDES_, sizeof(expectedVerifyDES_));
    hlx::platform::wipe(expectedVerifySHA_, sizeof(expectedVerifySHA_));
    failedSignons_ = 0;
    maxSignons_ = 0;
    serverLevel_ = 0;
    serverCCSID_ = 0;
    serverPwdLevel_ = 0;
    adminProfileType_ = 0xFF;
    localizedProfileID_ = Text{};
    centralizedProfileID_ = Text{};
    userID_.clear();
    substituteRc_ = 0;
    hostMessages_.clear();
    ccsidFromSignon_ = false;
    pwdLevelReturned_ = false;
    failedSignonsReturned_ = false;
    ccsidReturned_ = false;
    downlevelRetry_ = false;
    adminProfileTypeReturned_ = false;
    verifyForm_ = 0;
    verifySeen_ = false;
}

// A null label or one longer than four characters is ignored, and the earlier label stays in use.
void sock::setSysObjID(const char* label) {
    if (label != nullptr && std::strlen(label) <= 4) traceLabel_ = label;
}

void sock::setSysObjIDW(const char16_t* label) {
    if (label == nullptr) return;
    setSysObjID(PiWString(label).toNarrow().c_str());
}

bool sock::isLeadingNumeric(const char16_t* text) { return text != nullptr && text[0] >= u'0' && text[0] <= u'9'; }

// Puts a Q before a text that starts with a digit, as in "1234" to "Q1234". Ten or more units pass
// unchanged, so the prefix does not make a text longer than ten. The input must not point into
// out, which is cleared before the input is read.
PiWString& sock::modifyOnLeadingNumeric(const char16_t* in, PiWString& out) const {
    out.clear();
    if (in == nullptr) return out;
    const std::u16string_view text(in);
    if (!text.empty() && isLeadingNumeric(in) && text.size() < 10) {
        if (dTraceSecurity.isActive())
            dTraceSecurity << traceLabel_ << ": sock::modifyOnLeadingNumeric prepend Q to input" << std::endl;
        out.push_back(u'Q');
    }
    out.append(text);
    return out;
}

// Levels 0 and 1 use the Q rule and higher levels take the password as entered. reset() sets the
// level to 0, so the Q rule also applies until a level is stored.
PiWString& sock::modifyPwdOnLeadingNumeric(const char16_t* in, PiWString& out) const {
    if (serverPwdLevel_ <= 1) return modifyOnLeadingNumeric(in, out);
    out.clear();
    if (in != nullptr) out.append(in);
    return out;
}

uint32_t sock::sendRequest(const PiByteBuffer& request) {
    // The length test comes before the request identifier is read out of the header.
    if (server_ == nullptr || request.data() == nullptr || request.length() < ds::kHeaderSize) return so::kRcUnexpected;
    const uint16_t id = hlx::platform::get16be(request.data() + ds::kRequestId);
    // Attributes and seeds are public; every other request carries a substitute, token or ticket.
    const bool sensitive = id != so::kExchangeAttrSignonRQ && id != so::kExchangeAttrCentralRQ && id != so::kExchangeSeedRQ;
    if (dTraceSecurity.isActive()) dTraceSecurity.hexDump("SEND", request.data(), request.length(), 0, sensitive);
    return server_->send(request.data(), request.length());
}

// Reads header, template and code points in that order, each sized by what came before. A failure
// partway returns at once and leaves the reply partly filled, so its contents count only after 0.
uint32_t sock::receiveReply(SignonReply& reply) {
    if (server_ == nullptr) return so::kRcUnexpected;
    // Flushing first lets a request still held by the connection go out before this thread waits
    // for its answer.
    if (uint32_t rc = server_->flush(); rc != 0) return rc;
    // Received into a local buffer, so a refused header leaves the reply object unchanged.
    uint8_t header[ds::kHeaderSize];
    if (uint32_t rc = server_->receive(header, ds::kHeaderSize); rc != 0) return rc;
    if (uint32_t rc = reply.takeHeader(header); rc != 0) {
        if (dTraceSecurity.isActive()) dTraceSecurity << traceLabel_ << ": sock::parseHeader - invalid reply header" << std::endl;
        return rc;
    }
    // takeHeader() has limited this length to the 20 bytes of the template area.
    if (reply.templateLength() != 0) {
        if (uint32_t rc = server_->receive(reply.templateBytes(), reply.templateLength()); rc != 0) return rc;
    }
    // Cannot wrap, because takeHeader() has checked the same lengths: total 52 with template 4
    // leaves 28 bytes.
    const uint32_t dataLength = reply.totalLength() - ds::kHeaderSize - reply.templateLength();
    // Must precede data(), since the vector needs its full size before bytes are received into it.
    reply.reserve(dataLength);
    if (dataLength != 0) {
        if (uint32_t rc = server_->receive(reply.data(), dataLength); rc != 0) return rc;
    }
    // Replies carry verify tokens, profile tokens and user IDs: only the header is dumped.
    if (dTraceSecurity.isActive()) dTraceSecurity.hexDump("RECV", reply.header(), ds::kHeaderSize, 0, true);
    return 0;
}

uint32_t sock::getDate(const Date& date, uint8_t* out) {
    if (out == nullptr) return so::kRcNullPointer;
    if (!date.returned) return so::kRcNotReturned;
    std::memcpy(out, date.bytes, so::kDateSize);
    return 0;
}

// Uppercases a copy, so the stored text keeps its case. The output needs room for the whole text
// and its terminator.
uint32_t sock::getText(const Text& text, char* out) {
    if (out == nullptr) return so::kRcNullPointer;
    if (!text.returned) return so::kRcNotReturned;
    std::string upper(text.text);
    hlx::os::charUpperA(upper);
    std::memcpy(out, upper.c_str(), upper.size() + 1);
    return 0;
}

// Cuts the widened text at ten units, so an output of 11 units is enough.
uint32_t sock::getTextW(const Text& text, char16_t* out) {
    if (out == nullptr) return so::kRcNullPointer;
    if (!text.returned) return so::kRcNotReturned;
    std::string upper(text.text);
    hlx::os::charUpperA(upper);
    const PiWString wide = PiString(upper).toWide();
    const size_t units = std::min<size_t>(wide.size(), so::kMaxTextSize);
    std::memcpy(out, wide.data(), units * sizeof(char16_t));
    out[units] = 0;
    return 0;
}

// The user ID is wrapped as returned, so an empty one gives an empty string and 0, not
// kRcNotReturned.
uint32_t sock::getUserID(char* userID) const { return getText(Text{userID_, true}, userID); }
uint32_t sock::getUserIDW(char16_t* userID) const { return getTextW(Text{userID_, true}, userID); }
uint32_t sock::getCurSignonDate(uint8_t date[8]) const { return getDate(curSignonDate_, date); }
uint32_t sock::getPrevSignonDate(uint8_t date[8]) const { return getDate(prevSignonDate_, date); }
uint32_t sock::getPwdExpireDate(uint8_t date[8]) const { return getDate(pwdExpireDate_, date); }
uint32_t sock::getUserProfileUsageDate(uint8_t date[8]) const { return getDate(userProfileUsageDate_, date); }
uint32_t sock::getFunctionUsageDate(uint8_t date[8]) const { return getDate(functionUsageDate_, date); }
uint32_t sock::getFunctionHierarchyDate(uint8_t date[8]) const { return getDate(functionHierarchyDate_, date); }
uint32_t sock::getLocalizedProfileDate(uint8_t date[8]) const { return getDate(localizedProfileDate_, date); }
uint32_t sock::getCentralizedProfileDate(uint8_t date[8]) const { return getDate(centralizedProfileDate_, date); }
uint32_t sock::getLocalizedProfileID(char* id) const { return getText(localizedProfileID_, id); }
uint32_t sock::getLocalizedProfileIDW(char16_t* id) const { return getTextW(localizedProfileID_, id); }
uint32_t sock::getCentralizedProfileID(char* id) const { return getText(centralizedProfileID_, id); }
uint32_t sock::getCentralizedProfileIDW(char16_t* id) const { return getTextW(centralizedProfileID_, id); }

namespace {

template <typename T>
uint32_t getValue(T value, bool returned, T* out) {
    if (out == nullptr) return so::kRcNullPointer;
    if (!returned) return so::kRcNotReturned;
    *out = value;
    return 0;
}

}  // namespace

uint32_t sock::getFailedSignons(uint16_t* count) const { return getValue(failedSignons_, failedSignonsReturned_, count); }
// Has no returned flag, like getServerVRM(): the stored value is given out whether or not a reply
// has set it.
uint32_t sock::getAdminSysIndicator(uint32_t* indicator) const { return getValue(adminSysIndicator_, true, indicator); }
uint32_t sock::getAdminProfileType(uint8_t* type) const {
    return getValue(adminProfileType_, adminProfileTypeReturned_, type);
}
uint32_t sock::getServerVRM(uint32_t* vrm) const { return getValue(serverVRM_, true, vrm); }
uint32_t sock::getServerCCSID(uint32_t* ccsid) const { return getValue(serverCCSID_, ccsidReturned_, ccsid); }
uint32_t sock::getServerPwdLevel(uint32_t* level) const { return getValue(serverPwdLevel_, pwdLevelReturned_, level); }

// Writes the primary code followed by the secondary one, padded to at least two digits: 2 and 5
// give "205", 2 and 12 give "212". The buffer must hold 12 characters.
char* sock::getHostRCText(char* buffer) const {
    if (buffer == nullptr) return nullptr;
    std::snprintf(buffer, 12, secondaryRC_ < 10 ? "%u0%u" : "%u%u", static_cast<unsigned>(primaryRC_),
                  static_cast<unsigned>(secondaryRC_));
    return buffer;
}

char16_t* sock::getHostRCTextW(char16_t* buffer) const {
    if (buffer == nullptr) return nullptr;
    char narrow[12];
    getHostRCText(narrow);
    size_t i = 0;
    // The text is plain digits, so widening each character by a cast is enough.
    for (; narrow[i] != 0; ++i) buffer[i] = static_cast<char16_t>(narrow[i]);
    buffer[i] = 0;
    return buffer;
}
