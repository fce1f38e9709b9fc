// The common font dialog (ChooseFontW, ChooseFontA, CommDlgExtendedError) of the user-interface
// stand-in: a dialog model run by the UI host, with a face and a size field, OK and Cancel.
//
// The request is the library's own record: its size word must be the size of that record (not the
// 60 bytes of the 32-bit Windows one), its pointer-sized fields stay pointers. The hook, with
// kCfEnableHook, receives every message first (kWmInitDialog with the request's address); when it
// answers nonzero the dialog does not handle the message itself. With kCfInitToLogFontStruct the
// fields start from the request's font record. OK stores the face and size into the record (the
// height is the negative pixel height of the size in points at 96 pixels an inch; pointSize the tenths
// of a point) and the call answers nonzero; Cancel answers 0 with the extended error 0. A dialog that
// cannot be shown (no desktop) answers 0 with kCderrDialogFailure; a host that shows no font dialogs
// (the terminal host) answers as cancelled. The extended error is the calling thread's.
#pragma once

#include <cstdint>

#include "os/icon_metrics.h"
#include "os/ui_types.h"
#include "os/win_types.h"

namespace hlx::os::ui {

inline constexpr uint32_t kCfScreenFonts = 0x00000001;
inline constexpr uint32_t kCfEnableHook = 0x00000008;
inline constexpr uint32_t kCfInitToLogFontStruct = 0x00000040;
inline constexpr uint32_t kCfEffects = 0x00000100;
inline constexpr uint32_t kCfNoVertFonts = 0x01000000;

inline constexpr uint32_t kCderrStructSize = 0x0001;
inline constexpr uint32_t kCderrInitialization = 0x0002;
inline constexpr uint32_t kCderrDialogFailure = 0xFFFF;

// Controls of the font dialog.
inline constexpr uint32_t kFontFaceField = 0x0470;
inline constexpr uint32_t kFontSizeField = 0x0472;

using FontDialogHook = uintptr_t (*)(Hwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

template <class Char>
struct BasicChooseFont {
    uint32_t structSize = sizeof(BasicChooseFont<Char>);
    Hwnd owner = 0;
    Hdc dc = 0;
    BasicLogFont<Char>* logFont = nullptr;
    int32_t pointSize = 0;  // tenths of a point, set on OK
    uint32_t flags = 0;
    uint32_t color = 0;
    intptr_t customData = 0;
    FontDialogHook hook = nullptr;
    const Char* templateName = nullptr;
    ModuleHandle instance = nullptr;
    Char* style = nullptr;
    uint16_t fontType = 0;
    int32_t sizeMin = 0;
    int32_t sizeMax = 0;
};

using ChooseFontW = BasicChooseFont<char16_t>;
using ChooseFontA = BasicChooseFont<char>;

BOOL chooseFontW(ChooseFontW* request);
BOOL chooseFontA(ChooseFontA* request);
uint32_t commDlgExtendedError();

}  // namespace hlx::os::ui
