// Context help: opens the client's compiled help files, installed per language, through HTML Help
// (os/html_help.h): a topic by identifier, a file at a context number, a pop-up, a keyword search and
// the index.
//
// Results are Windows codes: 0; 2 no file path; 6 no window (pop-ups); 87 no pop-up text, an unknown
// help file, an identifier without a topic, or a topic path beyond 518 characters; 31 the viewer
// opened no window, or HTML Help could not be loaded (remembered for the process: every later call
// gives 31 after its own argument checks). Nothing is traced or logged.
#pragma once

#include <cstdint>
#include <string_view>

#include "os/ui_types.h"
#include "os/win_types.h"

// The viewer's entry with the arguments unchanged: 0 when it returned a window, else 31.
HLX_EXPORT uint32_t callHtmlHelp(hlx::os::ui::Hwnd window, const char16_t* file, uint32_t command, uintptr_t data);
// Context 0: the file's default topic; any other: that context. A null window: the desktop window.
HLX_EXPORT uint32_t showHelpFile(hlx::os::ui::Hwnd window, const char16_t* file, uint32_t context);
// The string of the file as a pop-up at the cursor. A null window gives 6, but the pop-up is shown.
HLX_EXPORT uint32_t showHelpPopupId(hlx::os::ui::Hwnd window, const char16_t* file, uint32_t stringId);
// The text as a pop-up at the cursor.
HLX_EXPORT uint32_t showHelpPopupText(hlx::os::ui::Hwnd window, const char16_t* text);
// Opens the file at its default topic, then looks up the keywords (trailing blanks removed).
HLX_EXPORT uint32_t showHelpKeyword(hlx::os::ui::Hwnd window, const char16_t* file, const char16_t* keywords);
// The topic page of the identifier in the named help file of the current language.
HLX_EXPORT uint32_t showHelpTopic(hlx::os::ui::Hwnd window, const char16_t* helpFile, uint32_t id);
// The index of the named help file of the current language.
HLX_EXPORT uint32_t showHelpIndex(hlx::os::ui::Hwnd window, const char16_t* helpFile);

namespace hlx::admin {

// The topic page of an identifier in one of the client's help files (compared without regard to
// case), or null.
const char16_t* helpTopicPage(std::u16string_view helpFile, uint32_t id);

// Test hook: forgets the loaded (or failed) HTML Help, so that the next call loads it again.
void forgetHtmlHelpForTest();

}  // namespace hlx::admin
