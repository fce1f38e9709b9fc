/*
 * Turns a restriction verdict into something the user can see. The check... calls all run through
 * checkRestriction with a fixed mode, which shows or copies the text that restrictionVerdict built
 * for a denial. reportRestrictionMessage does no check: it fills a message template, logs it and
 * shares the same console and box helpers.
 */
#include "admin/restriction_reports.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>

#include "admin/admin_text.h"
#include "config/restrictions.h"
#include "hlx/hlxmsgb.h"
#include "os/message_seam.h"
#include "service/pi_nl_mri_dll.h"

namespace hlx::admin {

namespace {

void toConsole(const PiString& text) { std::cout << text << std::endl; }

void inBox(uint32_t owner, const PiString& text) {
    PiString caption;
    hlxComMsgDll.gets(caption, kRestrictionCaptionMessage);
    HLX_MessageBoxA(owner, text.c_str(), caption.c_str(), 0);
}

// The marker must be two characters long, because exactly two are replaced; a text without the
// marker stays as it is.
void replaceFirst(PiString& text, const char* marker, const std::string& value) {
    const size_t at = text.find(marker);
    if (at != std::string::npos) text.replace(at, 2, value);
}

}  // namespace

uint32_t checkRestriction(uint32_t owner, uint32_t restrictionId, uint32_t mode, const char* functionName,
                          char* text) {
    PiString built;
    // An allowed action returns before the modes are looked at, so nothing is shown and the
    // caller's buffer is not touched.
    if (restrictionVerdict(restrictionId, functionName, &built) != 0) return 1;
    switch (mode) {
        case kRestrictionConsole:
            toConsole(built);
            break;
        case kRestrictionBox:
            inBox(owner, built);
            break;
        case kRestrictionText:
            if (text != nullptr) {
                // One byte is kept for the terminator: a text of 600 bytes is cut to 510, and the
                // NUL goes to text[510].
                const size_t count = std::min<size_t>(built.size(), kRestrictionTextBytes - 1);
                std::memcpy(text, built.data(), count);
                text[count] = '\0';
            }
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace hlx::admin

uint32_t checkRestrictionBox(uint32_t owner, uint32_t restrictionId) {
    return hlx::admin::checkRestriction(owner, restrictionId, hlx::admin::kRestrictionBox, nullptr, nullptr);
}

uint32_t checkRestrictionConsole(uint32_t restrictionId) {
    return hlx::admin::checkRestriction(0, restrictionId, hlx::admin::kRestrictionConsole, nullptr, nullptr);
}

uint32_t checkRestrictionConsoleNamed(uint32_t restrictionId, const char* functionName) {
    return hlx::admin::checkRestriction(0, restrictionId, hlx::admin::kRestrictionConsole, functionName, nullptr);
}

uint32_t checkRestrictionText(uint32_t restrictionId, char* buffer) {
    return hlx::admin::checkRestriction(0, restrictionId, hlx::admin::kRestrictionText, nullptr, buffer);
}

uint32_t checkRestrictionTextW(uint32_t restrictionId, char16_t* buffer) {
    char* bytes = reinterpret_cast<char*>(buffer);
    const uint32_t verdict = hlx::admin::checkRestriction(0, restrictionId, hlx::admin::kRestrictionText, nullptr,
                                                          bytes);
    // Only a denial has written text to widen. At most 510 bytes and the terminator become at most
    // 511 units, 1022 bytes, which fits the 1024.
    if (verdict == 0 && bytes != nullptr) {
        uint32_t length = 0;
        hlx::admin::widenInPlace(bytes, hlx::admin::kRestrictionTextWBytes, &length, 0);
    }
    return verdict;
}

void reportRestrictionMessage(uint32_t owner, const char* text, int32_t number, uint32_t mode) {
    PiString message;
    hlxComMsgDll.gets(message, hlx::admin::kRestrictionReportMessage);
    // The number goes in first because its digits and sign cannot contain "%2", whereas the
    // caller's text could contain "%1" and catch the number.
    hlx::admin::replaceFirst(message, "%1", std::to_string(number));
    hlx::admin::replaceFirst(message, "%2", text != nullptr ? text : "");

    // The log entry takes the message number and the separate inserts, not the text built above,
    // and is made whatever the mode is.
    hlx::os::FailureMessage report;
    report.component = "Administration";
    report.library = "hlxcomsg.dll";
    report.number = hlx::admin::kRestrictionReportMessage;
    report.messageClass = 0;
    // Both inserts are flagged as present even when the caller passed a null text.
    report.hasInsert[0] = report.hasInsert[1] = true;
    report.inserts[0] = std::to_string(number);
    report.inserts[1] = text != nullptr ? text : "";
    hlx::os::reportFailureMessage(report);

    if (mode == 1) hlx::admin::inBox(owner, message);
    if (mode == 2) hlx::admin::toConsole(message);
}
