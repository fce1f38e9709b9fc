// The product message box: the record its dialogs are handed, its resources in the message-box
// library ("hlxmsgb.dll"), the button sets, and the service-viewer button. The calls themselves are
// the C interface of include/hlx/hlxmsgb.h.
//
// With help (a help context given, or a product message identifier at the start of the text) the box
// is one of six dialogs of the message-box library, chosen by the button set and by the text's length
// and longest word, with a help button and a service-viewer button; without help it is the system
// message box. Each call keeps its own record, the help-button caption in it, so that boxes shown by
// several threads at once never see each other's captions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hlx/hlxmsgb.h"
#include "os/win_types.h"

namespace hlx::admin {

// Texts of "hlxmsgb.dll".
inline constexpr uint32_t kMsgbAbort = 1800;
inline constexpr uint32_t kMsgbRetry = 1801;
inline constexpr uint32_t kMsgbIgnore = 1802;
inline constexpr uint32_t kMsgbOk = 1803;
inline constexpr uint32_t kMsgbCancel = 1804;
inline constexpr uint32_t kMsgbYes = 1805;
inline constexpr uint32_t kMsgbNo = 1806;
inline constexpr uint32_t kMsgbDefaultTitle = 1807;
inline constexpr uint32_t kMsgbHelp = 1809;
inline constexpr uint32_t kMsgbMessageHelp = 1815;

// Dialog templates of "hlxmsgb.dll".
inline constexpr uint32_t kSmallTwoButtons = 1818;
inline constexpr uint32_t kSmallOneButton = 1819;
inline constexpr uint32_t kSmallThreeButtons = 1820;
inline constexpr uint32_t kLargeOneButton = 1828;
inline constexpr uint32_t kLargeTwoButtons = 1829;
inline constexpr uint32_t kLargeThreeButtons = 1830;

// Controls of the six dialogs.
inline constexpr uint32_t kFirstButton = 1831;
inline constexpr uint32_t kSecondButton = 1832;
inline constexpr uint32_t kSmallText = 1833;
inline constexpr uint32_t kThirdButton = 1834;
inline constexpr uint32_t kHelpButton = 1835;
inline constexpr uint32_t kLargeTextOneButton = 1847;
inline constexpr uint32_t kLargeTextThreeButtons = 1848;
inline constexpr uint32_t kLargeTextTwoButtons = 1849;
inline constexpr uint32_t kServiceViewerButton = 1850;
inline constexpr uint32_t kIconPlace = 1851;

// A text shorter than this, whose longest word is shorter than kLargeWordLength, gets a small box.
inline constexpr size_t kLargeTextLength = 769;
inline constexpr size_t kLargeWordLength = 31;

// What the dialog is handed, in the text's own form.
template <class Char>
struct MessageBoxParams {
    std::basic_string<Char> text;       // every line feed made a carriage return and line feed
    const Char* caption = nullptr;      // the caller's (null or empty: message 1807)
    uint32_t type = 0;
    uint32_t helpId = 0;
    std::basic_string<Char> messageId;  // the product message identifier at the text's start, or empty
    std::basic_string<Char> helpFile;
    int32_t result1 = 0;
    int32_t result2 = 0;
    int32_t result3 = 0;
    int32_t textControl = 0;            // the large boxes' text control, 0 for the small ones
    std::basic_string<Char> helpCaption;  // message 1809, or 1815 for help found from the identifier
    uint32_t owner = 0;
};

// The longest run of characters other than blank, line feed and carriage return.
template <class Char>
size_t longestWordLength(std::basic_string_view<Char> text) {
    size_t longest = 0;
    size_t run = 0;
    for (Char c : text) {
        run = (c == Char(' ') || c == Char('\n') || c == Char('\r')) ? 0 : run + 1;
        if (run > longest) longest = run;
    }
    return longest;
}

// Registers the six dialogs of the message box under "hlxmsgb.dll" (os/ui_dialog_templates.h).
// Idempotent; the boxes call it before their first dialog.
void registerMessageBoxTemplates();

}  // namespace hlx::admin

// Mode 1: 1 when the history-log file exists and the history log is active, else 0. Any other mode
// starts the service viewer ("QUILLON.EXE" of the install) with the history-log file as its one
// argument, without a shell: 1 when it started, 0 when it could not be started.
HLX_EXPORT int32_t launchServiceViewer(uint32_t mode);
// Enables the button when launchServiceViewer(1) answers 1, disables it otherwise; nothing for 0.
HLX_EXPORT void enableServiceViewerButton(uint32_t button);
