// HTML Help: the help viewer's wide entry point. The stand-in opens nothing: it records each request
// (the window, the file, the command and what the command's record holds) and answers with a window
// handle, as a viewer that opened its window does.
//
// The records of the pop-up (command 14) and keyword (command 13) commands are the caller's, passed
// by address in the data word; the stand-in copies their texts when it records the request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/ui_types.h"

namespace hlx::os {

// HTML Help commands.
inline constexpr uint32_t kHhDisplayTopic = 0;
inline constexpr uint32_t kHhDisplayIndex = 2;
inline constexpr uint32_t kHhKeywordLookup = 13;
inline constexpr uint32_t kHhDisplayTextPopup = 14;
inline constexpr uint32_t kHhHelpContext = 15;

// The pop-up record (its size word says 52, the size of the 32-bit record).
struct HhPopup {
    int32_t size = 52;
    uintptr_t instance = 0;
    uint32_t stringId = 0;
    const char16_t* text = nullptr;
    ui::Point position;
    uint32_t foreground = 0xFFFFFFFF;
    uint32_t background = 0xFFFFFFFF;
    ui::Rect margins{10, 10, 10, 10};
    const char16_t* font = nullptr;
};

// The keyword record (its size word says 32, the size of the 32-bit record).
struct HhKeywordLink {
    int32_t size = 32;
    int32_t reserved = 0;
    const char16_t* keywords = nullptr;
    const char16_t* url = nullptr;
    const char16_t* messageText = nullptr;
    const char16_t* messageTitle = nullptr;
    const char16_t* window = nullptr;
    int32_t indexOnFail = 1;
};

using HtmlHelpEntry = ui::Hwnd (*)(ui::Hwnd caller, const char16_t* file, uint32_t command, uintptr_t data);

// Loads the help library and returns its entry (export ordinal 15), or null when it cannot be had.
HtmlHelpEntry loadHtmlHelp();

// What the stand-in was asked, oldest first.
struct HtmlHelpRequest {
    ui::Hwnd caller = 0;
    bool hasFile = false;
    std::u16string file;
    uint32_t command = 0;
    uintptr_t data = 0;
    HhPopup popup;               // command 14: the record as given (its text pointer not kept)
    std::u16string popupText;
    HhKeywordLink keywordLink;   // command 13 (its text pointers not kept)
    std::u16string keywords;
};
std::vector<HtmlHelpRequest> htmlHelpRequests();
void clearHtmlHelpRequests();

// Test switches: loading fails; the viewer opens no window (answers 0).
void setHtmlHelpFaults(bool loadFails, bool viewerFails);

}  // namespace hlx::os
