// Fonts of the user-interface stand-in: a deterministic model in place of real typefaces.
//
// A font is a cell: a width and a height in pixels, and the ascent (the part of the height above the
// base line). A character's advance depends only on its class, so that a text's extent can be worked
// out by hand:
//   zero     (combining marks U+0300 to U+036F)                              0
//   narrow   (space and  ! ' ( ) , - . / : ; [ ] ` | f i j l r t I)           cellWidth / 2 (at least 1)
//   wide     (M W m w @ %)                                                   cellWidth * 3 / 2
//   double   (East Asian wide and full-width forms, supplementary planes)     cellWidth * 2
//   regular  (every other character)                                         cellWidth
// A surrogate pair is one character. A text is one line as tall as the cell, whatever it holds; its
// width saturates at the 32-bit limit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "os/ui_types.h"

namespace hlx::os::ui {

struct FontModel {
    std::string face;
    int32_t cellWidth = 8;
    int32_t cellHeight = 16;
    int32_t ascent = 13;
};

// The stock fonts (GetStockObject): the system font, the default font of a device context; and the
// dialog font, the default of dialogs whose model names none.
inline constexpr int32_t kSystemFont = 13;
inline constexpr int32_t kDefaultGuiFont = 17;
const FontModel& systemFontModel();  // "System", 8 x 16, ascent 13
const FontModel& dialogFontModel();  // "Dialog", 6 x 13, ascent 11

// CreateFont from a model; cell sizes are kept within 1 to 4096 and the ascent within the height.
// Never 0.
Hfont createFont(const FontModel& model);
// A stock font's handle (kSystemFont, kDefaultGuiFont), which deleteFont leaves alone; 0 otherwise.
Hfont getStockFont(int32_t which);
// DeleteObject of a font: false with 6 for an unknown handle; true (and nothing done) for a stock font.
bool deleteFont(Hfont font);

// The model of a live font; false when the handle names none.
bool fontModel(Hfont font, FontModel* model);

// The advance of one character (a code point) in a font model.
int32_t characterAdvance(const FontModel& model, uint32_t codePoint);
// The extent of UTF-16 text on one line.
Size measureText(const FontModel& model, std::u16string_view text);

}  // namespace hlx::os::ui
