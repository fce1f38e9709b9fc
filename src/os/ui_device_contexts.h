// Device contexts of the user-interface stand-in: fonts selected into them, text measured with the
// font model (os/ui_fonts.h), and text "drawn".
//
// Nothing reaches a screen: a drawing call records what it was asked (the text, the position, the
// flag word) in its device context, where a UI host or a test can read it back; the record keeps the
// last 256 calls. A new device context has the system font selected, whatever its window's font is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/ui_types.h"
#include "os/win_types.h"

namespace hlx::os::ui {

struct TextMetrics {
    int32_t height = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t averageCharWidth = 0;
    int32_t maxCharWidth = 0;
};

enum class DrawCall { kDrawText, kExtTextOut };

struct DrawnText {
    DrawCall call = DrawCall::kDrawText;
    std::u16string text;
    int32_t x = 0;  // ExtTextOut's position; DrawText's rectangle's left and top
    int32_t y = 0;
    uint32_t flags = 0;  // DrawText's format, ExtTextOut's options
    uint32_t textAlign = 0;  // the context's SetTextAlign mode at the call
};

// GetDC (window 0: the screen) and ReleaseDC (1 when released, 0 for a context that is not the
// window's). 0 with 1400 for a dead window.
Hdc getDC(Hwnd window);
int32_t releaseDC(Hwnd window, Hdc dc);

// SelectObject of a font: the previously selected font; 0 for a dead context or font (6).
Hfont selectFont(Hdc dc, Hfont font);
Hfont currentFont(Hdc dc);

// GetTextExtentPoint32W/A over count characters (narrow: bytes, converted with the ANSI code page);
// GetTextMetricsA. FALSE with 6 for a dead context, 87 for a null pointer or negative count.
BOOL getTextExtentPoint32W(Hdc dc, const char16_t* text, int32_t count, Size* size);
BOOL getTextExtentPoint32A(Hdc dc, const char* text, int32_t count, Size* size);
BOOL getTextMetricsA(Hdc dc, TextMetrics* metrics);

// DrawTextW/A (count -1: a terminated text): the height of the text, one line as tall as the font;
// with kDtCalcRect the rectangle's right and bottom are set to the extent and nothing is recorded.
inline constexpr uint32_t kDtCalcRect = 0x400;
int32_t drawTextW(Hdc dc, const char16_t* text, int32_t count, Rect* rect, uint32_t format);
int32_t drawTextA(Hdc dc, const char* text, int32_t count, Rect* rect, uint32_t format);
// ExtTextOutW/A: TRUE when recorded.
BOOL extTextOutW(Hdc dc, int32_t x, int32_t y, uint32_t options, const Rect* rect, const char16_t* text,
                 uint32_t count, const int32_t* dx);
BOOL extTextOutA(Hdc dc, int32_t x, int32_t y, uint32_t options, const Rect* rect, const char* text,
                 uint32_t count, const int32_t* dx);
// SetTextAlign: the previous mode; kGdiError for a dead context.
inline constexpr uint32_t kGdiError = 0xFFFFFFFF;
uint32_t setTextAlign(Hdc dc, uint32_t mode);

// What the context was asked to draw, oldest first.
std::vector<DrawnText> drawnTexts(Hdc dc);

size_t liveDeviceContextCountForTest();

}  // namespace hlx::os::ui
