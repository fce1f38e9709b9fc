// What the security dialogs share: the frame of an entry point (the active window for a missing
// owner, the wait cursor, the template run from "hlxmsgb.dll", -1 as 8999) and the behaviour every
// dialog procedure has (edit limits, centring, bringing itself to the front, flashing while the
// application is inactive, context help, Cancel as 8013).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "os/ui_types.h"
#include "os/ui_windows.h"

namespace hlx::security::gui::detail {

using hlx::os::ui::Hwnd;

inline constexpr uint32_t kBringToFront = 0x8100;  // posted to itself at initialisation
inline constexpr uint32_t kCancelled = 8013;
inline constexpr uint32_t kUnexpected = 8999;
inline constexpr uint32_t kIconExclamation = 0x30;
inline constexpr uint32_t kIconInformation = 0x40;
inline constexpr uint32_t kUserIDCharacters = 10;
inline constexpr uint32_t kPasswordCharacters = 256;

// Whether a text argument holds a text.
inline bool given(const char16_t* text) { return text != nullptr && text[0] != u'\0'; }

// The start of every dialog's parameter record, kept in the dialog's user-data word.
struct DialogState {
    uint32_t flashTimer = 0;  // 0: the dialog does not flash
    bool flashing = false;
};

// The owner for the dialog (the thread's active window for none, traced), the wait cursor while the
// template runs, and the dialog's result (-1 becomes 8999).
uint32_t runTemplate(Hwnd owner, uint32_t templateId, hlx::os::ui::WindowHandler procedure, DialogState* record);

// The record of a dialog whose procedure stored it.
template <class Record>
Record* recordOf(Hwnd dialog) {
    return reinterpret_cast<Record*>(hlx::os::ui::getWindowLongPtr(dialog, hlx::os::ui::kGwlpUserData));
}

// Initialisation shared by the procedures: stores the record, limits the edit controls, centres a
// dialog without a parent and posts kBringToFront.
void initialise(Hwnd dialog, intptr_t record, std::initializer_list<std::pair<uint32_t, uint32_t>> limits,
                bool centre = true);

// The shared answers (bring to front, flashing, help, Cancel); none for a message the procedure
// handles itself.
std::optional<intptr_t> handleShared(Hwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// A message's text of "hlxcomsg.dll" or "hlxmsgb.dll".
std::u16string comMessage(uint32_t number);
std::u16string msgbMessage(uint32_t number);

// The product message box owned by the window.
int32_t messageBox(Hwnd owner, const std::u16string& text, const std::u16string& title, uint32_t style);

// The control's text, at most `characters` characters (into a buffer wiped after the copy).
std::u16string itemText(Hwnd dialog, uint32_t id, uint32_t characters);
// Wipes a text in place.
void wipe(std::u16string& text);
// Gives the control the focus with its whole text selected.
void focusSelected(Hwnd dialog, uint32_t id);
// Copies at most capacity - 1 characters and a terminator into the caller's buffer, when given.
void copyOut(const std::u16string& text, char16_t* buffer, size_t capacity);

}  // namespace hlx::security::gui::detail
