// The messages of the security codes: what a failure of the security object leaves for the caller's
// error handle, the connection's progress sink and the user.
#include "security/pi_sy_sec.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>

#include "config/restrictions.h"
#include "os/code_pages.h"
#include "platform/message_box_provider.h"
#include "service/pi_nl_mri_dll.h"
#include "service/rc_message_text.h"
#include "service/sv_message.h"
#include "service/trace_stream.h"
#include "security/signon_codes.h"
#include "security/sock.h"
#include "transport/pi_co_server.h"
#include "transport/pi_co_callback.h"

namespace hlx::security {

namespace {

constexpr uint32_t kListLimit = 16;
constexpr uint32_t kErrorClass = 2;
constexpr uint32_t kWarningClass = 1;
constexpr uint32_t kInformationClass = 0;
constexpr uint32_t kPopupTextCharacters = 1024;
constexpr uint32_t kChangePasswords = 3401;

enum class Text : uint8_t { None, U, S, T, H };

// The first insert fills %1 and the second %2 when reportError hands them to addMessage; a slot
// left at None leaves its marker alone.
struct Row {
    uint32_t message = 0;  // 0: no message
    Text inserts[2] = {Text::None, Text::None};
    uint32_t messageClass = kErrorClass;
};

Row row(uint32_t message, Text first = Text::None, Text second = Text::None) { return {message, {first, second}}; }

// Maps a security code to its message. A code with no row comes back with message 0, and
// reportError then adds nothing. Code 0 is one of these, so a success can be reported without
// leaving a message. Code 8005 is another: its text needs the days to expiry and is put together
// in showErrorPopupW.
Row rowOf(uint32_t code) {
    switch (code) {
        case 8:
        case 4014: return row(code);
        case 87: return row(87, Text::T);
        case 8001:
        case 8002:
        // Neighbouring codes share a row through their offset: 8002 gives 1400 + 1 = 1401, with
        // the user ID as %1 and the system name as %2.
        case 8003: return row(1400 + (code - 8001), Text::U, Text::S);
        case 8004: return row(1422);
        case 8006:
        case 8019: return row(1417, Text::S);
        case 8007: return row(1423, Text::H);
        case 8011: return row(1403, Text::U, Text::S);
        case 8014: return row(1418, Text::T);
        case 8015: return row(1421);
        case 8017:
        case 8018: return row(1427, Text::U, Text::S);
        case 8026: return row(1424, Text::H);
        case 8027: return row(1425, Text::U, Text::S);
        case 8051:
        case 8053:
        case 8055: return row(1470 + (code - 8051));
        case 8052:
        case 8054: return row(1470 + (code - 8051), Text::S);
        case 8057:
        case 8058: return row(1470 + (code - 8051), Text::S, Text::H);
        // Written out in full because row() leaves the class at error, and this message is
        // information.
        case 8059: return {1478, {Text::T, Text::S}, kInformationClass};
        case 8070:
        case 8071:
        case 8072: return row(1490 + (code - 8070), Text::S);
        case 8270: return row(1416);
        case 8271:
        case 8272: return row(1428 + (code - 8271));
        case 8273:
        case 8274: return row(1435 + (code - 8273));
        case 8999: return row(1419, Text::T);
        default: break;
    }
    // The ranges have gaps on purpose of the table: 8257 to 8264 give 1405 to 1412 and 8266 to
    // 8268 give 1413 to 1415, while 8265 lies between them and gets no row.
    if (code >= 8257 && code <= 8264) return row(1405 + (code - 8257));
    if (code >= 8266 && code <= 8268) return row(1413 + (code - 8266));
    return {};
}

// The text in the thread's ANSI code page; false when it cannot be converted.
bool toAnsi(const char16_t* text, std::string* out) {
    out->clear();
    const size_t units = std::char_traits<char16_t>::length(text);
    // Empty text is a success with an empty result. It must not reach the conversion, which treats
    // a length of 0 as an error.
    if (units == 0) return true;
    const auto n = static_cast<int32_t>(units);
    // The first call has no output buffer and only returns the number of bytes needed. The length
    // is passed explicitly, so no terminator is counted or written.
    const int32_t needed = os::wideCharToMultiByte(os::kCpThreadAcp, 0, text, n, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return false;
    out->resize(static_cast<size_t>(needed));
    // A count other than the measured one is a failure. The contents of out are then not usable,
    // which is why the callers clear it.
    return os::wideCharToMultiByte(os::kCpThreadAcp, 0, text, n, out->data(), needed, nullptr, nullptr) == needed;
}

std::u16string fromAnsi(const char* text) {
    if (text == nullptr || text[0] == '\0') return {};
    const auto n = static_cast<int32_t>(std::strlen(text));
    // One unit for each input byte is enough room, since a multibyte character never yields more
    // UTF-16 units than it has bytes. The string is then cut to what was written, or to nothing
    // when the conversion fails.
    std::u16string out(static_cast<size_t>(n), u'\0');
    const int32_t w = os::multiByteToWideChar(os::kCpThreadAcp, 0, text, n, out.data(), n);
    out.resize(w > 0 ? static_cast<size_t>(w) : 0);
    return out;
}

// Widens char by char without a code page, so it is right for ASCII text only, such as the digits
// of the day count.
std::u16string ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string hostText(const sock* current) {
    if (current == nullptr) return {};
    char16_t buffer[16] = {};
    // The return value is built as a string of its own before the local buffer goes away.
    return current->getHostRCTextW(buffer);
}

std::u16string message(uint32_t number) {
    PiWString text;
    hlxComMsgDll.getsW(text, number);
    return text;
}

// Replaces one occurrence only, and leaves the text as it is when the marker is missing.
void replaceFirst(std::u16string& text, std::u16string_view marker, const std::u16string& value) {
    if (const size_t at = text.find(marker); at != std::u16string::npos) text.replace(at, marker.size(), value);
}

std::u16string rcText(const char16_t* systemName, const char16_t* userID, uint32_t code) {
    char16_t buffer[kPopupTextCharacters] = {};
    // The length goes in as the capacity in UTF-16 units. The buffer starts zeroed, so the text is
    // empty if nothing is written to it.
    uint32_t length = kPopupTextCharacters;
    service::rcToMessage(systemName, userID, code, buffer, &length);
    return buffer;
}

}  // namespace


}  // namespace hlx::security

namespace sm = hlx::security;
namespace so = hlx::signon;

// Traces a failure, builds its message from the row of the code and returns the code unchanged, so
// a caller can report and return in one statement. The inserts come from the object's state at
// this moment: messageUserID_ and currentSock_ must be set before the call.
uint32_t PiSySec::reportError(uint32_t code, const char16_t* text) {
    if (code != 0 && dTraceSecurity.isActive()) {
        dTraceSecurity << labelText_ << ": sec::setError rc=" << code;
        // A text passed with kRcPasswordTooLong stays out of the trace; only the code is written.
        if (text != nullptr && code != so::kRcPasswordTooLong) dTraceSecurity << " " << PiWString(text).toNarrow();
        dTraceSecurity << std::endl;
    }
    const sm::Row r = sm::rowOf(code);
    if (r.message == 0) return code;
    // These strings own the characters that texts points to, so they have to outlive the
    // addMessage call.
    const std::u16string user = sm::fromAnsi(messageUserID_);
    const std::u16string host = sm::hostText(currentSock_);
    const char16_t* texts[2] = {};
    for (int i = 0; i < 2; ++i) {
        switch (r.inserts[i]) {
            case sm::Text::None: break;
            case sm::Text::U: texts[i] = user.c_str(); break;
            case sm::Text::S: texts[i] = systemNameW_.c_str(); break;
            // A missing text becomes an empty one rather than null: addMessage skips a null insert
            // and would leave the marker standing in the message.
            case sm::Text::T: texts[i] = text != nullptr ? text : u""; break;
            case sm::Text::H: texts[i] = host.c_str(); break;
        }
    }
    addMessage(r.message, texts[0], texts[1], nullptr, nullptr, r.messageClass);
    return code;
}

void PiSySec::addMessage(uint32_t id, const char16_t* s1, const char16_t* s2, const char16_t* s3, const char16_t* s4,
                         uint32_t messageClass) {
    SvMessage built("Velmora", "Security", messageClass);
    built.setTextFromMri(&hlxComMsgDll, id);
    const char16_t* texts[4] = {s1, s2, s3, s4};
    for (int i = 0; i < 4; ++i) {
        // A null insert leaves its %n in the text; an empty one removes it.
        if (texts[i] == nullptr) continue;
        std::string narrow;
        // Text that the ANSI code page conversion refuses is inserted as empty, so the message is
        // still delivered.
        if (!sm::toAnsi(texts[i], &narrow)) narrow.clear();
        const std::string marker = "%" + std::to_string(i + 1);
        built.replaceSubstitution(PiString(marker.c_str()), PiString(narrow.c_str()));
    }
    deliver(built, id);
}

void PiSySec::deliver(SvMessage& built, uint32_t id) {
    // The callback gets a copy, so whatever it does to its message cannot change the one that is
    // logged.
    SvMessage copy(built);
    if (notifyCallback(copy, id)) built.log(sm::kListLimit);
}

// Offers the message to the connection whose start-server exchange failed and tells deliver
// whether to log it. With no failed server there is no callback to ask and the message is logged.
bool PiSySec::notifyCallback(SvMessage& message, uint32_t id) {
    if (failedServer_ == nullptr) return true;
    PiCoCallback* callback = failedServer_->parms().callbackInForce();
    const bool kerberos = currentSock_ != nullptr && currentSock_->isKerberos() != 0;
    // False drops the message altogether: neither callback nor log sees it. This happens outside
    // Kerberos when no user ID is held, or for 1421, the message of code 8015. Under Kerberos an
    // empty user ID is normal and does not count.
    if (!kerberos && (userIDW_[0] == u'\0' || id == 1421)) return false;
    if (callback != nullptr) callback->message(0, &message);
    return true;
}

void PiSySec::addPopupMessage(const char16_t* text, uint32_t messageClass) {
    std::string narrow;
    if (!sm::toAnsi(text != nullptr ? text : u"", &narrow)) narrow.clear();
    SvMessage built("Velmora", "Security", narrow.c_str(), messageClass);
    // The text is already complete and has no message number. With id 0 the test for 1421 in
    // notifyCallback cannot match.
    deliver(built, 0);
}

int32_t PiSySec::showErrorPopupW(uint32_t code, const char16_t* userID) {
    if (dTraceSecurity.isActive()) dTraceSecurity << labelText_ << ": sec::errorPopupW rc=" << code << std::endl;
    const std::u16string title = sm::message(1433);
    uint32_t style = 0x30;
    uint32_t popupClass = sm::kErrorClass;
    // The caller's user ID comes first, then the one the current sock knows. If neither is
    // available, messageUserID_ keeps its earlier value.
    if (userID != nullptr && userID[0] != u'\0') {
        setMessageUserIDW(userID);
    } else if (currentSock_ != nullptr) {
        // Read into a local buffer first, so a failed query leaves messageUserID_ untouched.
        char reply[kUserIDSize] = {};
        if (currentSock_->getUserID(reply) == 0) std::memcpy(messageUserID_, reply, sizeof reply);
    }
    // Starts at 0, so the longer password hint below needs a level of 2 or 3 that was really
    // obtained.
    uint32_t level = 0;
    sock_.getServerPwdLevel(&level);

    const std::u16string user = sm::fromAnsi(messageUserID_);
    const char16_t* system = systemNameW_.c_str();
    // Asked only where a question depends on it: a refused check logs its own message.
    auto mayChangePasswords = [] { return checkRestrictionQuiet(sm::kChangePasswords) != 0; };
    std::u16string text;
    std::u16string detail;
    switch (code) {
        case 8001:
        case 8011:
        case 8015:
        case 8027:
            text = sm::rcText(system, user.c_str(), code);
            detail = sm::message(1460);
            break;
        case 8002:
        case 8004:
        case 8270:
            text = sm::rcText(system, user.c_str(), code);
            detail = (level == 2 || level == 3) ? sm::message(1465) + u"  " + sm::message(1461) : sm::message(1461);
            break;
        case 8003:
            text = sm::rcText(system, user.c_str(), code);
            // Without the right to change passwords the detail stays empty, and the box states the
            // failure without asking anything.
            if (mayChangePasswords()) detail = sm::message(1432);
            break;
        case 8005:
            text = sm::message(1426);
            sm::replaceFirst(text, u"%1", user);
            sm::replaceFirst(text, u"%2", system);
            // With 5 days left, %3 becomes "5".
            sm::replaceFirst(text, u"%3", sm::ascii(std::to_string(daysToExpiry_)));
            popupClass = sm::kWarningClass;
            if (mayChangePasswords()) {
                detail = sm::message(1432);
            } else {
                style = 0x40;
            }
            break;
        case 8006:
        case 8019:
            text = sm::message(1417);
            sm::replaceFirst(text, u"%1", system);
            break;
        case 8007:
        case 8026:
        case 8057:
        // For these codes the host's return code text takes the argument that otherwise carries
        // the user ID.
        case 8058: text = sm::rcText(system, sm::hostText(currentSock_).c_str(), code); break;
        default: text = sm::rcText(system, user.c_str(), code); break;
    }
    // Logged before the detail is appended, so the log has the failure but not the question put to
    // the user.
    addPopupMessage(text.c_str(), popupClass);
    // Prompt mode Never shows nothing, whoever asks: the text stays logged, and the answer is that of
    // a box that could not be shown.
    if (promptMode_ == kPromptNever) return 0;
    if (!detail.empty()) {
        text += u"\n\n" + detail;
        // A detail replaces the style chosen above, so the 0x30 or 0x40 counts only for a box
        // without one.
        style = code == 8005 ? 0x24 : 0x34;
    }
    return hlx::platform::productMessageBoxExW(windowHandle_, text.c_str(), title.c_str(), style | 0x10000);
}
