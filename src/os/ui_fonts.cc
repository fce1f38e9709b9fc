/*
 * Keeps a process-wide table from font handles to font models and works out text extents from a
 * model by integer arithmetic. The table is built on first use with the two stock fonts in it, and
 * creating, deleting and looking up other fonts go through its lock. Measuring touches no shared
 * state: a caller copies a model out by its handle and passes it in.
 */
#include "os/ui_fonts.h"

#include <algorithm>
#include <climits>
#include <map>
#include <mutex>

#include "os/last_error.h"
#include "os/leak_check.h"
#include "os/ui_handles.h"
#include "os/win_errors.h"

namespace hlx::os::ui {

namespace {

// The lock guards the map. The two stock handles are set before the table is first shared and do
// not change afterwards, so they are read without it.
struct FontTable {
    std::mutex lock;
    std::map<Hfont, FontModel> fonts;
    Hfont systemFont = 0;
    Hfont dialogFont = 0;
};

constexpr int32_t kMaxCell = 4096;

FontModel normalised(FontModel model) {
    model.cellWidth = std::clamp(model.cellWidth, 1, kMaxCell);
    model.cellHeight = std::clamp(model.cellHeight, 1, kMaxCell);
    // Must follow the height's clamp, which gives it a valid upper bound: height 0 with ascent 13
    // becomes height 1 with ascent 1.
    model.ascent = std::clamp(model.ascent, 0, model.cellHeight);
    return model;
}

FontTable& table() {
    // Built once even when several threads arrive together, and never destroyed, so fonts still
    // work while the process is exiting.
    static FontTable* fonts = [] {
        auto* t = keepForever(new FontTable());
        t->systemFont = newUiHandle();
        t->fonts[t->systemFont] = systemFontModel();
        t->dialogFont = newUiHandle();
        t->fonts[t->dialogFont] = dialogFontModel();
        return t;
    }();
    return *fonts;
}

bool isNarrow(uint32_t c) {
    static constexpr std::u16string_view kNarrow = u" !'(),-./:;[]`|fijlrtI";
    // The range test comes before the cast, which would otherwise cut U+10020 down to a space.
    return c < 0x80 && kNarrow.find(static_cast<char16_t>(c)) != std::u16string_view::npos;
}

bool isWide(uint32_t c) {
    static constexpr std::u16string_view kWide = u"MWmw@%";
    return c < 0x80 && kWide.find(static_cast<char16_t>(c)) != std::u16string_view::npos;
}

bool isDouble(uint32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x10000;
}

}  // namespace

const FontModel& systemFontModel() {
    static const FontModel model{"System", 8, 16, 13};
    return model;
}

const FontModel& dialogFontModel() {
    static const FontModel model{"Dialog", 6, 13, 11};
    return model;
}

Hfont createFont(const FontModel& model) {
    FontTable& t = table();
    const Hfont font = newUiHandle();
    std::lock_guard<std::mutex> guard(t.lock);
    t.fonts[font] = normalised(model);
    return font;
}

Hfont getStockFont(int32_t which) {
    FontTable& t = table();
    if (which == kSystemFont) return t.systemFont;
    if (which == kDefaultGuiFont) return t.dialogFont;
    return 0;
}

bool deleteFont(Hfont font) {
    FontTable& t = table();
    // Stock fonts stay in the map, so their handles keep resolving after this call.
    if (font == t.systemFont || font == t.dialogFont) return true;
    std::lock_guard<std::mutex> guard(t.lock);
    if (t.fonts.erase(font) == 0) {
        setLastError(err::kInvalidHandle);
        return false;
    }
    return true;
}

bool fontModel(Hfont font, FontModel* model) {
    FontTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.fonts.find(font);
    if (it == t.fonts.end()) return false;
    // Copied under the lock, so the caller's model survives a later deleteFont. A null model makes
    // the call a plain test of the handle.
    if (model != nullptr) *model = it->second;
    return true;
}

int32_t characterAdvance(const FontModel& model, uint32_t c) {
    // Clamped again because a model may come straight from a caller without passing through
    // createFont.
    const int32_t cell = std::clamp(model.cellWidth, 1, kMaxCell);
    if (c >= 0x300 && c <= 0x36F) return 0;
    if (isNarrow(c)) return std::max(cell / 2, 1);
    // Multiplied before dividing, so odd widths lose only the last half pixel: 5 gives 7, and 8
    // gives 12.
    if (isWide(c)) return cell * 3 / 2;
    if (isDouble(c)) return cell * 2;
    return cell;
}

Size measureText(const FontModel& model, std::u16string_view text) {
    int64_t width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = U+1F600. A surrogate without its
            // partner skips this and advances as a regular character.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        width += characterAdvance(model, c);
    }
    // The sum is 64-bit so that it can be capped here instead of overflowing. Empty text has width
    // 0 but still the cell's height.
    return {static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX)), std::clamp(model.cellHeight, 1, kMaxCell)};
}

}  // namespace hlx::os::ui
