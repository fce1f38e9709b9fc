/*
 * Turns a numeric return code into readable text, in a narrow and a UTF-16 form that share their
 * templates. The code's range selects a message number and the kinds of its inserts.
 * withMessageText() then resolves those kinds to strings, loads the message, formats it and hands
 * the result to a callback. The callback either fills a string or copies into the caller's buffer
 * under a size check. A code without a message of its own still yields text, through a catch-all
 * message that shows the code in decimal.
 */
#include "service/rc_message_text.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "os/format_message.h"
#include "os/last_error.h"
#include "os/local_memory.h"
#include "service/pi_nl_mri_dll.h"

namespace hlx::service {

namespace {

constexpr uint32_t kNoMessageOfItsOwn = 999;
constexpr uint32_t kRestrictedFunctionMessage = 1740;
constexpr uint32_t kBufferTooSmall = 111;
constexpr uint32_t kTextUnits = 300;         // the message text is read into this many units
constexpr uint32_t kFunctionTextUnits = 100;  // message 1740: at most 99 characters
constexpr uint32_t kTopBit = 0x80000000u;

using I = RcInsert;

// Positions count from 1, like the placeholders in a message, so {3, Dec} fills inserts[2]. A
// position of 0 would index before the array.
RcMessageChoice row(uint32_t number, std::initializer_list<std::pair<uint32_t, RcInsert>> inserts = {}) {
    RcMessageChoice choice;
    choice.number = number;
    for (const auto& [position, insert] : inserts) choice.inserts[position - 1] = insert;
    return choice;
}

bool isOneOf(uint32_t code, std::initializer_list<uint32_t> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool within(uint32_t code, uint32_t first, uint32_t last) { return code >= first && code <= last; }

RcMessageChoice chooseWindowsOrGeneral(uint32_t code) {
    if (isOneOf(code, {1, 2, 3, 5, 6, 8, 15, 21, 31, 38, 53, 54, 55, 59, 80, 85, 87, 88, 111, 115, 124, 142, 252})) {
        return row(code);
    }
    // From here on codes share another code's message: 32 gives message 5, for example. These
    // tests must precede the 1 to 253 range below, which returns an empty choice for whatever is
    // left, such as 7.
    if (isOneOf(code, {4, 18, 110})) return row(4018);
    if (isOneOf(code, {32, 33, 65})) return row(5);
    if (code == 112) return row(8);
    if (code == 253) return row(53);
    if (code == 126 || code == 127) return row(4024, {{3, I::Dec}});
    if (within(code, 1, 253)) return {};
    if (code == 4000) return row(4000);
    // These three lie inside the 4001 to 4021 range tested next and must come first, or their
    // message would lose the system name.
    if (isOneOf(code, {4002, 4004, 4012})) return row(code, {{1, I::Sys}});
    if (within(code, 4001, 4021) || isOneOf(code, {4023, 4025, 4027})) return row(code);
    if (code == 4022) return row(1002, {{1, I::Net}, {2, I::Dec}});
    if (code == 4024) return row(4024, {{3, I::Dec}});
    if (code == 4026) return row(4026, {{2, I::Dec}});
    return {};
}

RcMessageChoice chooseSecurity(uint32_t code) {
    // The offset keeps the order of the codes: 8001 gives message 1400 and 8003 gives 1402.
    if (within(code, 8001, 8003)) return row(1400 + (code - 8001), {{1, I::Uid}, {2, I::Sys}});
    switch (code) {
        case 8004: return row(1422);
        case 8007: return row(1423, {{1, I::UidOrDec}});
        case 8011: return row(1403, {{1, I::Uid}, {2, I::Sys}});
        case 8013: return row(4000);
        case 8014: return row(1418, {{1, I::Sys}});
        case 8015: return row(1421);
        case 8016: return row(8016);
        case 8017:
        case 8018: return row(1427);
        case 8026: return row(1424, {{1, I::UidOrDec}});
        case 8027: return row(1425, {{1, I::Uid}, {2, I::Sys}});
        case 8052:
        case 8054:
        case 8056: return row(1470 + (code - 8051), {{1, I::Sys}});
        case 8057:
        case 8058: return row(1470 + (code - 8051), {{1, I::Sys}, {2, I::UidOrDec}});
        case 8257: return row(1405);
        case 8266:
        case 8267:
        case 8268: return row(1413 + (code - 8266));
        case 8270: return row(1416);
        case 8271:
        case 8272: return row(1428 + (code - 8271));
        case 8273:
        case 8274: return row(1435 + (code - 8273));
        default: break;
    }
    // Only 8051, 8053 and 8055 get this far and give 1470, 1472 and 1474 without inserts. The
    // switch has already returned for the others in the range, whose messages need inserts.
    if (within(code, 8051, 8058)) return row(1470 + (code - 8051));
    if (within(code, 8070, 8072)) return row(1490 + (code - 8070), {{1, I::Sys}});
    // 8258 gives 1406 and 8264 gives 1412. 8265 matches nothing and ends as an empty choice.
    if (within(code, 8258, 8264)) return row(1406 + (code - 8258));
    return {};
}

RcMessageChoice chooseConnection(uint32_t code) {
    switch (code) {
        case 8403: return row(1144);
        case 8405: return row(1152);
        case 8407: return row(1011);
        case 8411: return row(1156);
        case 8412: return row(1158);
        case 8413: return row(1159);
        case 8414: return row(1167);
        // The one code whose insert is itself a loaded message; withMessageText() fetches that
        // text only when it meets this kind.
        case 8500: return row(1700, {{1, I::RestrictedFunction}});
        default: return {};
    }
}

RcMessageChoice chooseSocketsOrToolkit(uint32_t code) {
    switch (code) {
        case 10054: return row(1152);
        case 10060: return row(1153);
        case 10061: return row(1154);
        case 10091: return row(1019, {{1, I::Net}});
        case 10092: return row(1002, {{1, I::Net}, {2, I::Dec}});
        case 11001:
        case 11002:
        case 11003: return row(1004);
        case 11004: return row(1011);
        case 25404:
        case 25414: return row(1155);
        case 20016:
        case 20019:
        case 25408: return row(1157);
        default: break;
    }
    // The ranges take what the switch left: 10054 has its own message, while 10055 gets 1003 with
    // the code as a number in insert 2. A new special case therefore belongs in the switch.
    if (within(code, 10001, 19999)) return row(1003, {{2, I::Num}, {3, I::Sys}, {4, I::Comma}});
    if (within(code, 20000, 25999)) return row(1134, {{2, I::Num}, {3, I::Sys}, {4, I::Comma}});
    return {};
}

template <class Char>
std::basic_string<Char> ascii(std::string_view text) {
    return std::basic_string<Char>(text.begin(), text.end());
}

// The text of a message number, read as the narrow and the wide forms read it, into a buffer of
// `units` units (at most units - 1 characters kept).
void messageText(uint32_t number, char* buffer, uint32_t units) {
    // Emptied first, so that a load that writes nothing leaves an empty string. The index below is
    // capped at units - 1, which keeps the terminator inside the buffer even if the reported count
    // is larger.
    buffer[0] = '\0';
    const uint32_t n = hlxComMsgDll.loadString(number, buffer, units);
    buffer[std::min(n, units - 1)] = '\0';
}

// The wide form reads as getsW does and keeps at most units - 1 characters of it; reading into the
// buffer itself gives the same text without the detour through a 1,000-character buffer.
void messageText(uint32_t number, char16_t* buffer, uint32_t units) {
    buffer[0] = u'\0';
    // The size is passed in bytes here, unlike in the narrow form: 300 units become 600.
    hlxComMsgDll.loadStringW(number, buffer, units * sizeof(char16_t));
    if (buffer[0] != u'\0') return;
    PiWString text;  // a fall-back text too long for the buffer is written only through getsW
    hlxComMsgDll.getsW(text, number);
    const size_t kept = std::min<size_t>(text.size(), units - 1);
    std::copy_n(text.data(), kept, buffer);
    buffer[kept] = u'\0';
}

// With the allocate flag, `out` is the address of a text pointer, not a text buffer. The caller
// must release the allocated text with localFree().
uint32_t formatMessage(const char* text, void* out, std::span<const os::FormatInsert<char>> inserts) {
    return os::formatMessageA(os::kFormatMessageFromString | os::kFormatMessageArgumentArray |
                                  os::kFormatMessageAllocateBuffer,
                              text, 0, 0, out, 0, inserts);
}

uint32_t formatMessage(const char16_t* text, void* out, std::span<const os::FormatInsert<char16_t>> inserts) {
    return os::formatMessageW(os::kFormatMessageFromString | os::kFormatMessageArgumentArray |
                                  os::kFormatMessageAllocateBuffer,
                              text, 0, 0, out, 0, inserts);
}

// Templates, because a string literal has one fixed character type and these texts are needed in
// both widths.
template <class Char>
constexpr Char kTcpIp[] = {'T', 'C', 'P', '/', 'I', 'P', 0};
template <class Char>
constexpr Char kWinSock[] = {'W', 'i', 'n', 'S', 'o', 'c', 'k', 0};
template <class Char>
constexpr Char kComma[] = {',', 0};
template <class Char>
constexpr Char kEmpty[] = {0};

// Formats the code's message and hands the text (terminated, `length` units) to `take`, whose
// result it returns.
template <class Char, class Take>
uint32_t withMessageText(const Char* systemName, const Char* userID, uint32_t code, Take&& take) {
    constexpr bool kNarrow = sizeof(Char) == 1;
    const Char* sys = systemName != nullptr ? systemName : kEmpty<Char>;
    const Char* uid = userID != nullptr ? userID : kEmpty<Char>;
    // Twelve units hold the longest case exactly: a sign, ten digits and the terminator, as in
    // -2147483648.
    Char dec[12];  // the code in signed decimal
    {
        const auto value = static_cast<int32_t>(code);
        // Negating in unsigned arithmetic avoids signed overflow for 0x80000000; 0xFFFFFFFF gives
        // magnitude 1 and so "-1".
        uint32_t magnitude = value < 0 ? 0u - code : code;
        Char reversed[10];
        size_t n = 0;
        // The body runs at least once, so that 0 gives "0". Digits come out lowest first and are
        // turned round below.
        do {
            reversed[n++] = static_cast<Char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        size_t at = 0;
        if (value < 0) dec[at++] = '-';
        while (n > 0) dec[at++] = reversed[--n];
        dec[at] = 0;
    }

    RcMessageChoice choice = chooseRcMessage(code);
    // Only the narrow form reads a code with the top bit set as a direct message number:
    // 0x80000005 loads message 5. The wide form finds no choice for it and reports -2147483643
    // through the catch-all. 0x80000000 leaves number 0 here and takes that way too.
    if (kNarrow && (code & kTopBit) != 0) choice.number = code & ~kTopBit;
    if (choice.number == 0) {
        choice.number = kNoMessageOfItsOwn;
        choice.inserts[0] = RcInsert::Dec;
    }
    Char function[kFunctionTextUnits];
    function[0] = 0;
    if (std::find(choice.inserts.begin(), choice.inserts.end(), RcInsert::RestrictedFunction) != choice.inserts.end()) {
        messageText(kRestrictedFunctionMessage, function, kFunctionTextUnits);
    }

    // All eight slots are filled, so a placeholder that the choice does not name finds an empty
    // text.
    std::array<os::FormatInsert<Char>, 8> inserts;
    for (size_t i = 0; i < inserts.size(); ++i) {
        const Char* text = kEmpty<Char>;
        switch (choice.inserts[i]) {
            case RcInsert::Empty: break;
            case RcInsert::Sys: text = sys; break;
            case RcInsert::Uid: text = uid; break;
            case RcInsert::Dec: text = dec; break;
            case RcInsert::Net: text = kNarrow ? kTcpIp<Char> : kWinSock<Char>; break;
            // A user ID counts only if it starts with a digit. For code 8007, "1234" is shown as
            // it is, while "user1" or a null ID gives "8007".
            case RcInsert::UidOrDec: text = (uid[0] >= '0' && uid[0] <= '9') ? uid : dec; break;
            case RcInsert::Comma: text = kComma<Char>; break;
            case RcInsert::RestrictedFunction: text = function; break;
            // `continue` goes on with the loop; leaving by `break` would overwrite the number with
            // the empty text below.
            case RcInsert::Num: inserts[i] = os::FormatInsert<Char>::ofNumber(code); continue;
        }
        inserts[i] = os::FormatInsert<Char>::ofText(text);
    }

    Char format[kTextUnits];
    messageText(choice.number, format, kTextUnits);
    Char* formatted = nullptr;
    uint32_t result = 0;
    const uint32_t units = formatMessage(format, &formatted, inserts);
    // The pointer, not the unit count, decides whether formatting worked, so a message that
    // formats to no characters need not count as a failure.
    if (formatted != nullptr) {
        result = take(formatted, static_cast<size_t>(units));
    } else {
        // The longest failure text is 26 characters and fits with its terminator. It is plain
        // ASCII, so copying it unit by unit also widens it correctly.
        char failure[40];
        const int n = std::snprintf(failure, sizeof failure, "FormatMessage: %u\n", os::getLastError());
        Char text[40];
        std::copy(failure, failure + n + 1, text);
        result = take(text, static_cast<size_t>(n));
    }
    // The text is gone after this, so `take` must copy what it needs and not keep the pointer.
    os::localFree(formatted);
    return result;
}

template <class Char>
uint32_t copyOut(const Char* text, size_t units, Char* buffer, uint32_t* length) {
    if (length == nullptr) return 0;
    // `*length` counts units including the terminator. A text of 5 units with `*length` 5 sets it
    // to 6 and returns 111, copying nothing; on success it stays unchanged.
    const auto needed = static_cast<uint32_t>(units + 1);
    if (*length < needed) {
        *length = needed;
        return kBufferTooSmall;
    }
    if (buffer != nullptr) std::copy(text, text + needed, buffer);
    return 0;
}

template <class Char>
std::basic_string<Char> messageTextOf(const Char* systemName, const Char* userID, uint32_t code) {
    // Code 0 is not singled out here, unlike in rcToMessageOf(), and so gives the catch-all text
    // with "0".
    std::basic_string<Char> out;
    withMessageText(systemName, userID, code, [&](const Char* text, size_t units) {
        out.assign(text, units);
        return 0u;
    });
    return out;
}

template <class Char>
uint32_t rcToMessageOf(const Char* systemName, const Char* userID, uint32_t code, Char* buffer, uint32_t* length) {
    // Emptied before anything can return, so that code 0 and a buffer that is too small both leave
    // an empty string.
    if (buffer != nullptr && length != nullptr && *length > 0) buffer[0] = 0;
    if (code == 0) return 0;
    return withMessageText(systemName, userID, code,
                           [&](const Char* text, size_t units) { return copyOut(text, units, buffer, length); });
}

}  // namespace

RcMessageChoice chooseRcMessage(uint32_t code) {
    if (within(code, 1, 7999) && code != 1157) return chooseWindowsOrGeneral(code);
    // 1157 would find no entry among the codes up to 7999, so it is given the same message as 126
    // and 127.
    if (code == 1157) return row(4024, {{3, I::Dec}});
    if (within(code, 8000, 8299)) return chooseSecurity(code);
    if (within(code, 8400, 8599)) return chooseConnection(code);
    // Also reached by 0, by the gaps such as 8300 to 8399 and by large codes; none of these match
    // there, and the choice stays empty.
    return chooseSocketsOrToolkit(code);
}

std::string rcMessageText(const char* systemName, const char* userID, uint32_t code) {
    return messageTextOf(systemName, userID, code);
}

std::u16string rcMessageText(const char16_t* systemName, const char16_t* userID, uint32_t code) {
    return messageTextOf(systemName, userID, code);
}

uint32_t copyRcMessageText(const std::string& text, char* buffer, uint32_t* length) {
    // c_str() matters: copyOut() reads one unit past the size to copy the terminator.
    return copyOut(text.c_str(), text.size(), buffer, length);
}

uint32_t copyRcMessageText(const std::u16string& text, char16_t* buffer, uint32_t* length) {
    return copyOut(text.c_str(), text.size(), buffer, length);
}

uint32_t rcToMessage(const char* systemName, const char* userID, uint32_t code, char* buffer, uint32_t* length) {
    return rcToMessageOf(systemName, userID, code, buffer, length);
}

uint32_t rcToMessage(const char16_t* systemName, const char16_t* userID, uint32_t code, char16_t* buffer,
                     uint32_t* length) {
    return rcToMessageOf(systemName, userID, code, buffer, length);
}

}  // namespace hlx::service
