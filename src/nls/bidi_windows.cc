/*
 * Decides once per process whether the user interface reads right to left, and applies that
 * decision to Windows calls and dialogs. The decision sits in one shared word, and the flag
 * routines consult it through bidiIsRtl before adding their bits. The exported wrappers pass their
 * flag word through such a routine and hand everything else on, copying rectangles between the
 * public and the internal type. Dialog mirroring goes further: it restyles the dialog, then visits
 * its child windows one by one to set their styles and reflect their positions.
 */
#include "nls/bidi_windows.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "nls/nl_language.h"
#include "os/code_pages.h"
#include "os/ui_device_contexts.h"
#include "os/ui_host.h"
#include "os/ui_windows.h"

namespace ui = hlx::os::ui;
using hlx::os::BOOL;

uint32_t bidiRtlState = 0;

namespace {

constexpr uint32_t kUndecided = 0;
constexpr uint32_t kLeftToRight = 1;
constexpr uint32_t kRightToLeft = 2;
constexpr int32_t kClassCapacity = 50;
constexpr uint16_t kLanguageCapacity = 10;

// Threads may race on the word, so code that touches it while others can should come through here;
// a plain access beside an atomic_ref is a data race.
std::atomic_ref<uint32_t> rtlState() { return std::atomic_ref<uint32_t>(bidiRtlState); }

uint32_t withRtlBits(uint32_t flags, uint32_t bits) { return bidiIsRtl() ? flags | bits : flags; }

// The exported text wrappers take the public rectangle; the stand-in's calls take its own. A null
// rectangle stays null.
class RectIn {
public:
    explicit RectIn(const hlx_rect* rect) : given_(rect != nullptr) {
        if (given_) rect_ = ui::Rect{rect->left, rect->top, rect->right, rect->bottom};
    }
    // For a null rectangle rect_ is never filled, so callers must go through this pointer instead
    // of reading rect_.
    const ui::Rect* get() const { return given_ ? &rect_ : nullptr; }

protected:
    bool given_;
    ui::Rect rect_;
};

// The same for a rectangle that the call may change: written back when the wrapper ends.
class RectInOut : public RectIn {
public:
    explicit RectInOut(hlx_rect* rect) : RectIn(rect), out_(rect) {}
    // Runs after the wrapper's return value has been computed, so the caller's rectangle receives
    // what the call left in rect_.
    ~RectInOut() {
        if (out_ != nullptr) *out_ = hlx_rect{rect_.left, rect_.top, rect_.right, rect_.bottom};
    }
    ui::Rect* get() { return given_ ? &rect_ : nullptr; }

private:
    hlx_rect* out_;
};

// Exact and case-sensitive: a class reported as "EDIT" would not match "Edit" and would be treated
// as any other class.
bool classIs(const char* className, const char* name) { return std::strcmp(className, name) == 0; }

// The result of bidiMirrorControl is 0, which as a callback result would end the enumeration after
// the first child, so true is returned instead.
BOOL mirrorEach(ui::Hwnd control, intptr_t context) {
    bidiMirrorControl(control, reinterpret_cast<const BidiMirrorContext*>(context));
    return hlx::os::kTrue;
}

}  // namespace

BOOL bidiLanguageIsBidi() {
    char language[kLanguageCapacity] = {};
    // A failed query counts as not bidirectional. If it happens during the first bidiIsRtl call,
    // left to right is stored and the language is not asked again.
    if (hlxNL_LangGet(nullptr, language, kLanguageCapacity) != 0) return hlx::os::kFalse;
    return std::strstr(language, "2961") != nullptr || std::strstr(language, "2954") != nullptr;
}

BOOL bidiAnsiCodePageIsBidi() {
    const uint32_t codePage = hlx::os::getACP();
    return codePage == 1255 || codePage == 1256;
}

BOOL bidiIsRtl() {
    // Relaxed order is enough because the word stands alone and publishes no other data. The
    // language has to be set before the first call here; a later change has no effect on the
    // stored answer.
    uint32_t state = rtlState().load(std::memory_order_relaxed);
    if (state == kUndecided) {
        // The language is asked only when the code page qualifies.
        state = bidiAnsiCodePageIsBidi() && bidiLanguageIsBidi() ? kRightToLeft : kLeftToRight;
        rtlState().store(state, std::memory_order_relaxed);
    }
    return state == kRightToLeft;
}

// In Windows terms: right alignment (0x1000), right-to-left reading (0x2000) and a scroll bar on
// the left (0x4000).
uint32_t bidiExStyle(uint32_t exStyle) { return withRtlBits(exStyle, 0x7000); }
uint32_t bidiRtlBits05(uint32_t flags) { return withRtlBits(flags, 0x0005); }
uint32_t bidiDrawTextFormat(uint32_t format) { return withRtlBits(format, 0x20002); }
// Right-aligned text (0x80000) together with right-to-left reading (0x100000).
uint32_t bidiMessageBoxType(uint32_t type) { return withRtlBits(type, 0x180000); }
uint32_t bidiTextAlign(uint32_t mode) { return withRtlBits(mode, 0x0102); }
uint32_t bidiExtTextOutOptions(uint32_t options) { return withRtlBits(options, 0x0080); }
uint32_t bidiRtlBits04(uint32_t flags) { return withRtlBits(flags, 0x0004); }
uint32_t bidiRtlBits400(uint32_t flags) { return withRtlBits(flags, 0x0400); }
uint32_t bidiRtlBits04Second(uint32_t flags) { return withRtlBits(flags, 0x0004); }
uint32_t bidiRtlBits800(uint32_t flags) { return withRtlBits(flags, 0x0800); }
uint32_t bidiRtlBits10(uint32_t flags) { return withRtlBits(flags, 0x0010); }

int32_t bidi_MessageBoxW(uint32_t owner, const char16_t* text, const char16_t* caption, uint32_t type) {
    return ui::messageBoxW(owner, text, caption, bidiMessageBoxType(type));
}

int32_t bidi_MessageBoxExW(uint32_t owner, const char16_t* text, const char16_t* caption, uint32_t type,
                           uint16_t language) {
    return ui::messageBoxExW(owner, text, caption, bidiMessageBoxType(type), language);
}

uint32_t bidi_CreateWindowExW(uint32_t exStyle, const char16_t* className, const char16_t* windowName, uint32_t style,
                              int32_t x, int32_t y, int32_t width, int32_t height, uint32_t parent, uint32_t menu,
                              void* instance, void* param) {
    return ui::createWindowExW(bidiExStyle(exStyle), className, windowName, style, x, y, width, height, parent, menu,
                               instance, param);
}

uint32_t bidi_CreateWindowW(const char16_t* className, const char16_t* windowName, uint32_t style, int32_t x,
                            int32_t y, int32_t width, int32_t height, uint32_t parent, uint32_t menu, void* instance,
                            void* param) {
    // This call takes no extended style, so it starts from 0: the window gets 0x7000 when reading
    // right to left and 0 otherwise.
    return ui::createWindowExW(bidiExStyle(0), className, windowName, style, x, y, width, height, parent, menu,
                               instance, param);
}

int32_t bidi_ExtTextOutW(uint32_t dc, int32_t x, int32_t y, uint32_t options, const hlx_rect* rect,
                         const char16_t* text, uint32_t count, const int32_t* dx) {
    const RectIn in(rect);
    return ui::extTextOutW(dc, x, y, bidiExtTextOutOptions(options), in.get(), text, count, dx);
}

int32_t bidi_DrawTextW(uint32_t dc, const char16_t* text, int32_t count, hlx_rect* rect, uint32_t format) {
    // Drawing can change the rectangle, for example when Windows is asked only to measure the
    // text, so it has to be copied back.
    RectInOut inOut(rect);
    return ui::drawTextW(dc, text, count, inOut.get(), bidiDrawTextFormat(format));
}

int32_t bidi_MessageBoxA(uint32_t owner, const char* text, const char* caption, uint32_t type) {
    return ui::messageBoxA(owner, text, caption, bidiMessageBoxType(type));
}

int32_t bidi_MessageBoxExA(uint32_t owner, const char* text, const char* caption, uint32_t type, uint16_t language) {
    return ui::messageBoxExA(owner, text, caption, bidiMessageBoxType(type), language);
}

uint32_t bidi_CreateWindowExA(uint32_t exStyle, const char* className, const char* windowName, uint32_t style,
                              int32_t x, int32_t y, int32_t width, int32_t height, uint32_t parent, uint32_t menu,
                              void* instance, void* param) {
    return ui::createWindowExA(bidiExStyle(exStyle), className, windowName, style, x, y, width, height, parent, menu,
                               instance, param);
}

uint32_t bidi_CreateWindowA(const char* className, const char* windowName, uint32_t style, int32_t x, int32_t y,
                            int32_t width, int32_t height, uint32_t parent, uint32_t menu, void* instance,
                            void* param) {
    return ui::createWindowExA(bidiExStyle(0), className, windowName, style, x, y, width, height, parent, menu,
                               instance, param);
}

int32_t bidi_ExtTextOutA(uint32_t dc, int32_t x, int32_t y, uint32_t options, const hlx_rect* rect, const char* text,
                         uint32_t count, const int32_t* dx) {
    const RectIn in(rect);
    return ui::extTextOutA(dc, x, y, bidiExtTextOutOptions(options), in.get(), text, count, dx);
}

uint32_t bidi_SetTextAlign(uint32_t dc, uint32_t mode) { return ui::setTextAlign(dc, bidiTextAlign(mode)); }

int32_t bidi_DrawTextA(uint32_t dc, const char* text, int32_t count, hlx_rect* rect, uint32_t format) {
    RectInOut inOut(rect);
    return ui::drawTextA(dc, text, count, inOut.get(), bidiDrawTextFormat(format));
}

uint32_t bidiMirrorDialog(uint32_t dialog) {
    // Runs in both directions; when reading left to right it writes the same style back.
    ui::setWindowLong(dialog, ui::kGwlExStyle, bidiExStyle(ui::getWindowLong(dialog, ui::kGwlExStyle)));
    if (!bidiIsRtl()) return 0;
    // Lives on the stack, which works because the enumeration finishes before this function
    // returns. The client rectangle is read once, so every child is measured against the same
    // right edge. A second run would compute the mirrored positions' mirror images and so move
    // controls back.
    BidiMirrorContext context{dialog, {}};
    ui::getClientRect(dialog, &context.client);
    ui::enumChildWindows(dialog, mirrorEach, reinterpret_cast<intptr_t>(&context));
    return 0;
}

uint32_t bidiMirrorControl(uint32_t control, const BidiMirrorContext* context) {
    if (context == nullptr) return 0;
    ui::Rect rect;
    ui::getWindowRect(control, &rect);
    // The window rectangle is in screen coordinates; the top right corner is converted to the
    // dialog's, because the old right edge determines the new left edge.
    ui::Point rightTop{rect.right, rect.top};
    ui::screenToClient(context->dialog, &rightTop);
    char parentClass[kClassCapacity] = {};
    char controlClass[kClassCapacity] = {};
    ui::getClassNameA(ui::getParent(control), parentClass, kClassCapacity);
    ui::getClassNameA(control, controlClass, kClassCapacity);
    uint32_t style = ui::getWindowLong(control, ui::kGwlStyle);
    uint32_t exStyle = ui::getWindowLong(control, ui::kGwlExStyle);
    bool move = true;

    if (classIs(controlClass, "Static")) {
        style |= 0x2;
        exStyle |= 0x7000;
    } else if (classIs(controlClass, "Edit")) {
        exStyle |= 0x7000;
        // The edit field is a child of its combo box and travels with it, so a move of its own
        // would shift it inside the box. It still gets the styles.
        if (classIs(parentClass, "ComboBox")) move = false;
    } else if (classIs(controlClass, "Button")) {
        exStyle |= 0x3000;
        // The low four bits hold the button type. Push buttons (0 and 1) give 0 under 0xE and keep
        // their style; an automatic check box (3) gives 2, so its label is right-aligned and
        // placed left of the box.
        if ((style & 0xE) != 0) style |= 0x220;
    } else {
        exStyle |= 0x7000;  // "SysHeader32", "ComboBox" and every other class
    }
    ui::setWindowLong(control, ui::kGwlStyle, style);
    ui::setWindowLong(control, ui::kGwlExStyle, exStyle);
    if (move) {
        // With a client width of 400, a control from 10 to 110 gets x = 400 - 110 = 290 and so
        // ends at 390, keeping its margin of 10. The subtraction is done in 64 bits and clamped,
        // since extreme coordinates could overflow 32.
        const int64_t x = static_cast<int64_t>(context->client.right) - rightTop.x;
        ui::setWindowPos(control, 0, static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)), rightTop.y,
                         0, 0, ui::kSwpNoSize | ui::kSwpNoZOrder);
    }
    return 0;
}

// Not every CCSID of the same character class is mapped: 12708 and 62229, which share classes with
// 420 and 424 in the host transform's table, come back unchanged.
uint32_t bidiBaseCcsid(uint32_t ccsid) {
    switch (ccsid) {
        case 8612:
        case 62224: return 420;
        case 8616:
        case 62211:
        case 62235:
        case 62240:
        case 62245: return 424;
        default: return ccsid;
    }
}
