// The message text of a return code: which message of the communications message library
// ("hlxcomsg.dll") speaks for a code, its inserts, and the formatted text (the core of the hlxCO_RcToMsg
// calls, which the communications layer exports, and of the security messages below it).
//
// A code chooses a message number and up to eight inserts by one table of ranges, tested in order;
// a code without a message of its own gets message 999 with the code in decimal as insert 1. The
// inserts are the system name (SYS), the user ID (UID), the code in signed decimal (DEC), the network
// interface's name (NET: "TCP/IP" for narrow text, "WinSock" for wide), the code as a number (NUM),
// the user ID when it begins with a digit, else DEC (the security object passes the host's
// return-code text there), "," and the text of message 1740. Narrow text is in the ANSI code page:
// the catalogue's texts are read in it, and a caller with OEM text converts around these calls.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace hlx::service {

enum class RcInsert : uint8_t { Empty, Sys, Uid, Dec, Net, Num, UidOrDec, Comma, RestrictedFunction };

struct RcMessageChoice {
    uint32_t number = 0;  // 0: the code has no message of its own
    std::array<RcInsert, 8> inserts{};  // by position, insert 1 first
};

// The table's row for the code.
RcMessageChoice chooseRcMessage(uint32_t code);

// The formatted text for a nonzero code (null texts read as ""). The narrow form takes a code with
// the top bit set as the message of the low bits, with the inserts the table gave; the wide form does
// not. A formatter failure gives "FormatMessage: <error>\n".
std::string rcMessageText(const char* systemName, const char* userID, uint32_t code);
std::u16string rcMessageText(const char16_t* systemName, const char16_t* userID, uint32_t code);

// The copy-out of a text into a caller's buffer of *length units (bytes for narrow text, characters
// for wide text): without a length nothing is copied and the result is 0; a length below the text's
// units and terminator gives 111 with the needed count stored; otherwise the text and its terminator
// are copied when a buffer is given and *length stays as it was.
uint32_t copyRcMessageText(const std::string& text, char* buffer, uint32_t* length);
uint32_t copyRcMessageText(const std::u16string& text, char16_t* buffer, uint32_t* length);

// The whole call in one text form: the buffer is emptied first (when given with a length above 0),
// code 0 gives 0 at once, else the text of the code is copied out as above.
uint32_t rcToMessage(const char* systemName, const char* userID, uint32_t code, char* buffer, uint32_t* length);
uint32_t rcToMessage(const char16_t* systemName, const char16_t* userID, uint32_t code, char16_t* buffer,
                     uint32_t* length);

}  // namespace hlx::service
