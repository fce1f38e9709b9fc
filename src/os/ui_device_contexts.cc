/*
 * Keeps a table of device contexts by handle, each with its window, selected font, text alignment
 * and recent drawing calls. getDC adds an entry and releaseDC erases it; in between, measuring and
 * drawing calls copy the context's font model out and work on the copy. Drawing calls end in
 * record, which stores the text for drawnTexts to return. One mutex guards the whole table, and
 * the narrow-character forms convert their text and then share the wide forms' path.
 */
#include "os/ui_device_contexts.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <type_traits>

#include "os/ansi_text.h"
#include "os/last_error.h"
#include "os/leak_check.h"
#include "os/ui_fonts.h"
#include "os/ui_handles.h"
#include "os/ui_windows.h"
#include "os/win_errors.h"

namespace hlx::os::ui {

namespace {

constexpr size_t kDrawnTextsKept = 256;

struct DcState {
    Hwnd window = 0;
    Hfont font = 0;
    uint32_t textAlign = 0;
    std::deque<DrawnText> drawn;
};

struct DcTable {
    std::mutex lock;
    std::map<Hdc, DcState> contexts;
};

// Made on first use and held through a plain pointer, so no static destructor takes the table away
// from code that still runs at process exit.
DcTable& table() {
    static DcTable* contexts = keepForever(new DcTable());
    return *contexts;
}

// The caller must hold the table's lock, and may use the returned pointer only while holding it,
// because releaseDC erases entries. A miss sets the last error, so callers only need to return
// their failure value.
DcState* find(DcTable& t, Hdc dc) {
    auto it = t.contexts.find(dc);
    if (it == t.contexts.end()) {
        setLastError(err::kInvalidHandle);
        return nullptr;
    }
    return &it->second;
}

// The model of the context's font; the system font's when the font was deleted while selected.
bool contextFont(Hdc dc, FontModel* model) {
    Hfont font = 0;
    {
        // The lock covers only the copy of the font handle; the font lookup below runs without it,
        // so this mutex is not held while calling into the font code.
        DcTable& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        DcState* state = find(t, dc);
        if (state == nullptr) return false;
        font = state->font;
    }
    if (!fontModel(font, model)) *model = systemFontModel();
    return true;
}

// A negative count means the text runs to its terminator; null gives an empty view whatever the
// count. The view borrows the caller's memory, so it must be copied before it is kept.
std::u16string_view counted(const char16_t* text, int32_t count) {
    if (text == nullptr) return {};
    return count < 0 ? std::u16string_view(text) : std::u16string_view(text, static_cast<size_t>(count));
}

std::u16string countedAnsi(const char* text, int32_t count) {
    if (text == nullptr) return {};
    return ansiToWide(count < 0 ? std::string_view(text) : std::string_view(text, static_cast<size_t>(count)));
}

// The context may have been released since the caller looked it up; the call is then dropped. The
// alignment is filled in here, under the same lock as the append, which is why callers pass 0 for
// it.
void record(Hdc dc, DrawnText drawn) {
    DcTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    DcState* state = find(t, dc);
    if (state == nullptr) return;
    drawn.textAlign = state->textAlign;
    state->drawn.push_back(std::move(drawn));
    // The 257th text pushes out the oldest, so the queue never stays above the limit.
    if (state->drawn.size() > kDrawnTextsKept) state->drawn.pop_front();
}

}  // namespace

Hdc getDC(Hwnd window) {
    if (window != 0 && !isWindow(window)) {
        setLastError(err::kInvalidWindowHandle);
        return 0;
    }
    DcTable& t = table();
    // The handle and the stock font are fetched before the lock is taken, leaving only the
    // insertion inside it.
    const Hdc dc = newUiHandle();
    DcState state;
    state.window = window;
    state.font = getStockFont(kSystemFont);
    std::lock_guard<std::mutex> guard(t.lock);
    t.contexts.emplace(dc, std::move(state));
    return dc;
}

int32_t releaseDC(Hwnd window, Hdc dc) {
    DcTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.contexts.find(dc);
    // The window must be the one given to getDC, 0 for a screen context; a mismatch leaves the
    // context alive.
    if (it == t.contexts.end() || it->second.window != window) return 0;
    t.contexts.erase(it);
    return 1;
}

Hfont selectFont(Hdc dc, Hfont font) {
    // Passing a null model only asks whether the font exists. This comes before the context
    // lookup, so nothing is changed when either handle is dead.
    if (!fontModel(font, nullptr)) {
        setLastError(err::kInvalidHandle);
        return 0;
    }
    DcTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    DcState* state = find(t, dc);
    if (state == nullptr) return 0;
    const Hfont previous = state->font;
    state->font = font;
    return previous;
}

Hfont currentFont(Hdc dc) {
    DcTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    DcState* state = find(t, dc);
    return state == nullptr ? 0 : state->font;
}

namespace {

// Both forms of GetTextExtentPoint32: the text is converted before it is measured.
template <typename Char>
BOOL textExtent(Hdc dc, const Char* text, int32_t count, Size* size) {
    // A null text is accepted with count 0 and measures as empty. Negative counts are refused
    // here, although counted would read them as terminated text.
    if (size == nullptr || count < 0 || (text == nullptr && count > 0)) {
        setLastError(err::kInvalidParameter);
        return kFalse;
    }
    FontModel model;
    if (!contextFont(dc, &model)) return kFalse;
    if constexpr (std::is_same_v<Char, char>) {
        *size = measureText(model, countedAnsi(text, count));
    } else {
        *size = measureText(model, counted(text, count));
    }
    return kTrue;
}

}  // namespace

BOOL getTextExtentPoint32W(Hdc dc, const char16_t* text, int32_t count, Size* size) {
    return textExtent(dc, text, count, size);
}

BOOL getTextExtentPoint32A(Hdc dc, const char* text, int32_t count, Size* size) {
    return textExtent(dc, text, count, size);
}

BOOL getTextMetricsA(Hdc dc, TextMetrics* metrics) {
    if (metrics == nullptr) {
        setLastError(err::kInvalidParameter);
        return kFalse;
    }
    FontModel model;
    if (!contextFont(dc, &model)) return kFalse;
    metrics->height = model.cellHeight;
    metrics->ascent = model.ascent;
    // Derived so that ascent and descent add up to the height: a cell 16 high with ascent 13 has
    // descent 3.
    metrics->descent = model.cellHeight - model.ascent;
    metrics->averageCharWidth = model.cellWidth;
    metrics->maxCharWidth = model.cellWidth * 2;
    return kTrue;
}

namespace {

int32_t drawText(Hdc dc, std::u16string_view text, Rect* rect, uint32_t format) {
    FontModel model;
    if (rect == nullptr || !contextFont(dc, &model)) return 0;
    const Size extent = measureText(model, text);
    // With left 10, top 20 and an extent of 40 by 16, right becomes 50 and bottom 36; left and top
    // stay, and the return comes before anything is recorded.
    if ((format & kDtCalcRect) != 0) {
        rect->right = rect->left + extent.cx;
        rect->bottom = rect->top + extent.cy;
        return extent.cy;
    }
    record(dc, {DrawCall::kDrawText, std::u16string(text), rect->left, rect->top, format, 0});
    return extent.cy;
}

BOOL extTextOut(Hdc dc, int32_t x, int32_t y, uint32_t options, std::u16string_view text) {
    FontModel model;
    // The model itself is not used; the call checks that the context exists, so that a dead one
    // gives FALSE with the last error set.
    if (!contextFont(dc, &model)) return kFalse;
    record(dc, {DrawCall::kExtTextOut, std::u16string(text), x, y, options, 0});
    return kTrue;
}

}  // namespace

int32_t drawTextW(Hdc dc, const char16_t* text, int32_t count, Rect* rect, uint32_t format) {
    return drawText(dc, counted(text, count), rect, format);
}

int32_t drawTextA(Hdc dc, const char* text, int32_t count, Rect* rect, uint32_t format) {
    return drawText(dc, countedAnsi(text, count), rect, format);
}

BOOL extTextOutW(Hdc dc, int32_t x, int32_t y, uint32_t options, const Rect*, const char16_t* text, uint32_t count,
                 const int32_t*) {
    // Checked first, because a view over null with a nonzero length would be read as real memory.
    // The rectangle and the spacing array are ignored.
    if (text == nullptr && count > 0) return kFalse;
    return extTextOut(dc, x, y, options, text == nullptr ? std::u16string_view() : std::u16string_view(text, count));
}

BOOL extTextOutA(Hdc dc, int32_t x, int32_t y, uint32_t options, const Rect*, const char* text, uint32_t count,
                 const int32_t*) {
    if (text == nullptr && count > 0) return kFalse;
    // The converted string has to outlive the call below, which takes only a view and copies it
    // into the record.
    const std::u16string wide = text == nullptr ? std::u16string() : ansiToWide(std::string_view(text, count));
    return extTextOut(dc, x, y, options, wide);
}

uint32_t setTextAlign(Hdc dc, uint32_t mode) {
    DcTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    DcState* state = find(t, dc);
    if (state == nullptr) return kGdiError;
    const uint32_t previous = state->textAlign;
    // Affects later drawing calls only, since each record holds the mode that was set when it was
    // made.
    state->textAlign = mode;
    return previous;
}

std::vector<DrawnText> drawnTexts(Hdc dc) {
    DcTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    DcState* state = find(t, dc);
    // Copied while the lock is held, so the caller's list stays as it is when more text is drawn
    // or the context is released.
    return state == nullptr ? std::vector<DrawnText>() : std::vector<DrawnText>(state->drawn.begin(), state->drawn.end());
}

size_t liveDeviceContextCountForTest() {
    DcTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.contexts.size();
}

}  // namespace hlx::os::ui
