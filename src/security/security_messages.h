// The messages of the security return codes: what a failure of the security object leaves for the
// caller's error handle, the connection's progress sink and the user, and the public codes of the
// hlxSY_ calls.
//
// setSecurityError adds the message of the code's row (component "Security", the texts of
// "hlxcomsg.dll" with their markers replaced) and returns the code unchanged; errorPopupW shows a
// failure in the product message box, logs its text and returns the button. Both read the security
// object's state through SecurityMessageSource, which the security object fills from its own fields.
// Every message joins the process-wide list only while it holds fewer than 16.
#pragma once

#include <cstdint>

#include "os/ui_types.h"

class PiCoCallback;
class SvMessage;
class sock;

namespace hlx::security {

// What the messages read of the security object.
struct SecurityMessageSource {
    char* messageUserID = nullptr;          // the narrow upper-case message user ID (11 bytes), written by errorPopupW
    const char16_t* systemNameW = nullptr;  // S
    const char16_t* userIDW = nullptr;      // the object's user ID
    const sock* currentSock = nullptr;      // the reply of the failure: H, Kerberos, its user ID
    uint32_t passwordLevel = 0;             // the host's password level as the embedded sock holds it (0: none)
    // Set only while a start-server exchange reports its failure: the callback in force of that
    // server's connection (its parameters' callback, else the embedded one).
    PiCoCallback* failedServerCallback = nullptr;
    bool startServerFailure = false;
    hlx::os::ui::Hwnd windowHandle = 0;
    const char* labelText = "";
    uint32_t daysToExpiry = 0;
};

// Adds the message of the code's row (none for a code without one) and returns the code.
uint32_t setSecurityError(SecurityMessageSource& source, uint32_t code, const char16_t* text);
// Builds and delivers one message of the id with up to four substitution texts for "%1" to "%4".
void addSecurityMessage(SecurityMessageSource& source, uint32_t id, const char16_t* s1, const char16_t* s2,
                        const char16_t* s3, const char16_t* s4, uint32_t messageClass);
// Hands the message to the failed server's callback when that is wanted; whether to log it.
bool notifySecurityCallback(SecurityMessageSource& source, SvMessage& message, uint32_t id);
// Delivers a message with a ready text and no id.
void addSecurityPopupMessage(SecurityMessageSource& source, const char16_t* text, uint32_t messageClass);
// Shows the failure and returns the button that closed the box (1, 6 or 7; 0 when none was shown).
int32_t securityErrorPopupW(SecurityMessageSource& source, uint32_t code, const char16_t* userID);

// The public code of an internal security code.
uint32_t mapSecurityRC(uint32_t code);

}  // namespace hlx::security
