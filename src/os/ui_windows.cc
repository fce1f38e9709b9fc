/*
 * Holds the windows as records in one process-wide map from handle to state, guarded by one mutex,
 * and answers the window calls from it. Parent and child name each other by handle;
 * createWindowExW makes both links and removeTree undoes them, so a parent stays in the table as
 * long as its children do. Window handlers, enumeration callbacks and the tree view and progress
 * bar functions run after the lock is released, which lets them call back into here. Positions are
 * stored relative to the parent, and screen coordinates are worked out on each call by walking up
 * the parents.
 */
#include "os/ui_windows.h"

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "os/ansi_text.h"
#include "os/code_pages.h"
#include "os/last_error.h"
#include "os/leak_check.h"
#include "os/ui_controls.h"
#include "os/ui_handles.h"
#include "os/ui_menus.h"
#include "os/ui_progress_bar.h"
#include "os/ui_tree_view.h"
#include "os/win_errors.h"

namespace hlx::os::ui {

namespace {

// One window's record. The parent link is fixed at creation from the style given then; a later
// change of the style through setWindowLong does not relink the window.
struct WindowState {
    std::string className;
    std::u16string text;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    // Given at creation for a child only; a top-level window starts with 0, and setWindowLong with
    // kGwlId can change either.
    uint32_t controlId = 0;
    Hfont font = 0;
    Hmenu menu = 0;
    Hwnd parent = 0;
    int32_t x = 0;  // the parent's client coordinates; a top-level window's screen coordinates
    int32_t y = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    std::vector<Hwnd> children;  // in creation order
    WindowHandler handler;
    intptr_t userData = 0;       // GWLP_USERDATA
    bool hidden = false;         // ShowWindow(SW_HIDE)
    uint32_t check = 0;          // a button's BM_SETCHECK state
    // Only stored and reported back: replaceText does not cut the text to it.
    uint32_t textLimit = 0;      // EM_LIMITTEXT, 0 for none
    int32_t selectionStart = 0;  // EM_SETSEL
    int32_t selectionEnd = 0;
};

// Goes by the style bit alone, whatever the class, and by the style as it is now, since
// setWindowLong can change it.
bool isPasswordEdit(const WindowState& w) { return (w.style & kEsPassword) != 0; }

// Replaces the window's text; a password field's previous text is wiped first, so that no copy of it
// stays in freed memory.
void replaceText(WindowState& w, const char16_t* text) {
    // The fill must come before clear(), which drops the length the fill relies on, and before
    // assign(), which may free the old buffer.
    if (isPasswordEdit(w)) std::fill(w.text.begin(), w.text.end(), u'\0');
    w.text.clear();
    if (text != nullptr) w.text.assign(text);
}

struct WindowTable {
    // Not recursive: code that holds it looks windows up with find(), because isWindow() and the
    // other public calls would lock it again and deadlock.
    std::mutex lock;
    std::map<Hwnd, WindowState> windows;
};

WindowTable& table() {
    static WindowTable* windows = keepForever(new WindowTable());
    return *windows;
}

// Positions are kept within +-2^30 and sizes within 0 to 2^30; screen coordinates are summed in 64 bits
// and saturated to 32, so that no window, however placed or nested, makes them overflow.
constexpr int32_t kMaxExtent = 0x40000000;
// Limits a coordinate before it is stored: INT32_MAX becomes 2^30, and INT32_MIN becomes -2^30.
int32_t position(int32_t value) { return std::clamp(value, -kMaxExtent, kMaxExtent); }
int32_t extent(int32_t value) { return std::clamp(value, 0, kMaxExtent); }
int32_t saturated(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A sum of positions along the parent chain. Each level adds at most 2^30 plus a small frame, so
// 64 bits would take billions of nested windows to overflow.
struct Offset {
    int64_t x;
    int64_t y;
};

// The frame around the client area: left, top, right, bottom.
Rect insets(const WindowState& w) {
    // WS_CAPTION is a mask of several bits that includes WS_BORDER, so the whole mask is compared,
    // and before the border test. The top inset of 26 is the 3-pixel frame plus the 23-pixel
    // caption.
    if ((w.style & kWsCaption) == kWsCaption) return {3, 26, 3, 3};
    if ((w.style & kWsBorder) != 0) return {1, 1, 1, 1};
    return {};
}

// Looks a window up with the lock held by the caller, and sets the last error when it is missing.
// The pointer may be used only while the lock is held; adding or removing other windows does not
// move the record.
WindowState* find(WindowTable& t, Hwnd window) {
    auto it = t.windows.find(window);
    if (it == t.windows.end()) {
        setLastError(err::kInvalidWindowHandle);
        return nullptr;
    }
    return &it->second;
}

// The screen position of the window's top-left corner (lock held).
Offset screenOrigin(WindowTable& t, const WindowState& w) {
    Offset p{w.x, w.y};
    // Each step adds the parent's own position and the inset to its client area. A child at (10,
    // 20) in a captioned top-level window at (100, 50) lands at (10 + 100 + 3, 20 + 50 + 26) =
    // (113, 96). at() relies on a live window's ancestors being in the table.
    for (Hwnd parent = w.parent; parent != 0;) {
        const WindowState& pw = t.windows.at(parent);
        const Rect in = insets(pw);
        p.x += pw.x + in.left;
        p.y += pw.y + in.top;
        parent = pw.parent;
    }
    return p;
}

// The screen position of the client area's corner: the window's origin plus its own insets. A
// captioned top-level window at (100, 50) gives (103, 76).
Offset clientOrigin(WindowTable& t, const WindowState& w) {
    Offset p = screenOrigin(t, w);
    const Rect in = insets(w);
    return {p.x + in.left, p.y + in.top};
}

// Gives a system class its listed spelling, so that "BUTTON" is stored as "Button" and sendMessage
// can compare class names exactly. An unlisted name keeps its case.
std::string canonicalClass(std::u16string_view name) {
    static constexpr std::array<std::string_view, 13> kSystemClasses = {
        "Button", "Static", "Edit", "ComboBox", "ListBox", "ScrollBar", "SysHeader32", "SysListView32",
        "SysTreeView32", "msctls_progress32", "SysTabControl32", "ComboLBox", "#32770"};
    std::string narrow;
    // One byte per UTF-16 unit; a unit outside ASCII becomes '?', so names that differ only in
    // such characters end up equal.
    for (char16_t c : name) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    for (std::string_view known : kSystemClasses) {
        if (known.size() == narrow.size() &&
            std::equal(known.begin(), known.end(), narrow.begin(), [](char a, char b) {
                // Folds only ASCII letters, so the match does not depend on the locale.
                return (a >= 'A' && a <= 'Z' ? a + 32 : a) == (b >= 'A' && b <= 'Z' ? b + 32 : b);
            })) {
            return std::string(known);
        }
    }
    return narrow;
}

// Lists each child followed by its own descendants (lock held). If 1 has the children 2 and 3, and
// 2 has the child 4, the order is 2, 4, 3.
void collectDescendants(WindowTable& t, Hwnd parent, std::vector<Hwnd>* out) {
    for (Hwnd child : t.windows.at(parent).children) {
        out->push_back(child);
        collectDescendants(t, child, out);
    }
}

// Removes the window and its descendants from the table (lock held), children first, and hands back
// their handlers so that they can be told outside the lock.
void removeTree(WindowTable& t, Hwnd window, std::vector<std::pair<Hwnd, WindowHandler>>* handlers,
                std::vector<Hwnd>* removed) {
    // A copy, because each recursive call erases its window from this window's own child list.
    std::vector<Hwnd> children = t.windows.at(window).children;
    for (Hwnd child : children) removeTree(t, child, handlers, removed);
    removed->push_back(window);
    // extract() takes the record out of the map without copying it, so its text can still be wiped
    // and its handler moved out.
    auto node = t.windows.extract(window);
    replaceText(node.mapped(), nullptr);
    if (node.mapped().parent != 0) {
        // The parent is still in the table here, both in the recursion, where it goes after its
        // children, and for the top window, whose parent is not being destroyed.
        auto& siblings = t.windows.at(node.mapped().parent).children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    }
    if (node.mapped().handler) handlers->emplace_back(window, std::move(node.mapped().handler));
}

// This class is not in canonicalClass's list and keeps the spelling it was created with, so the
// comparison folds case itself.
bool isAnimation(const WindowState& w) {
    static constexpr std::string_view kClass = "sysanimate32";
    if (w.className.size() != kClass.size()) return false;
    for (size_t i = 0; i < kClass.size(); ++i) {
        const char c = w.className[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != kClass[i]) return false;
    }
    return true;
}

// The animation control plays nothing: an open succeeds for a file that exists.
bool animationFileExists(const char16_t* path) {
    if (path == nullptr || path[0] == u'\0') {
        setLastError(err::kInvalidParameter);
        return false;
    }
    std::u16string name(path);
    // stat() expects forward slashes, while callers may pass a path in the Windows manner.
    std::replace(name.begin(), name.end(), u'\\', u'/');
    // Three bytes per UTF-16 unit is the most UTF-8 needs: a single unit takes up to 3, a
    // surrogate pair 4 for its two units.
    std::string bytes(name.size() * 3, '\0');
    const int32_t n = wideCharToMultiByte(kCpUtf8, 0, name.data(), static_cast<int32_t>(name.size()), bytes.data(),
                                          static_cast<int32_t>(bytes.size()), nullptr, nullptr);
    // A failed conversion leaves the name empty, which the next test reports as a file not found.
    // A directory fails there too, since only a regular file counts.
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    struct stat info {};
    if (bytes.empty() || ::stat(bytes.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        setLastError(err::kFileNotFound);
        return false;
    }
    return true;
}


}  // namespace

Hwnd createWindowExW(uint32_t exStyle, const char16_t* className, const char16_t* windowName, uint32_t style,
                     int32_t x, int32_t y, int32_t width, int32_t height, Hwnd parent, uint32_t menuOrId,
                     ModuleHandle, void*) {
    if (className == nullptr || className[0] == u'\0') {
        setLastError(err::kCannotFindWndClass);
        return 0;
    }
    const bool child = (style & kWsChild) != 0;
    if (child && parent == 0) {
        setLastError(err::kTlwWithWsChild);
        return 0;
    }
    // For a child the same argument is a control id, so it is checked as a menu only for a
    // top-level window. This runs before the table's lock is taken.
    if (!child && menuOrId != 0 && !isMenu(menuOrId)) {
        setLastError(err::kInvalidMenuHandle);
        return 0;
    }
    WindowState w;
    w.className = canonicalClass(className);
    if (windowName != nullptr) w.text = windowName;
    w.style = style;
    w.exStyle = exStyle;
    if (child) {
        w.parent = parent;
        w.controlId = menuOrId;
    } else {
        w.menu = menuOrId;  // a top-level window's parent argument is its owner, which places nothing here
    }
    // x alone decides for both coordinates, and width for both sizes: with x at kCwUseDefault a y
    // of 50 is ignored and the window goes to (0, 0).
    w.x = x == kCwUseDefault ? 0 : position(x);
    w.y = x == kCwUseDefault ? 0 : position(y);
    w.cx = width == kCwUseDefault ? 640 : extent(width);
    w.cy = width == kCwUseDefault ? 480 : extent(height);
    WindowTable& t = table();
    const Hwnd window = newUiHandle();
    std::lock_guard<std::mutex> guard(t.lock);
    // Checking the parent, linking to it and adding the window happen under one hold of the lock,
    // so the parent cannot be destroyed in between. A top-level window's owner only has to be
    // alive; no link to it is made.
    if (parent != 0) {
        WindowState* p = find(t, parent);
        if (p == nullptr) return 0;
        if (child) p->children.push_back(window);
    }
    t.windows.emplace(window, std::move(w));
    setLastError(0);
    return window;
}

Hwnd createWindowExA(uint32_t exStyle, const char* className, const char* windowName, uint32_t style, int32_t x,
                     int32_t y, int32_t width, int32_t height, Hwnd parent, uint32_t menuOrId,
                     ModuleHandle instance, void* param) {
    const std::u16string wideClass = ansiToWide(className);
    const std::u16string wideName = ansiToWide(windowName);
    // Null is passed on as null, so the wide version makes the decision about a missing class or
    // name.
    return createWindowExW(exStyle, className == nullptr ? nullptr : wideClass.c_str(),
                           windowName == nullptr ? nullptr : wideName.c_str(), style, x, y, width, height, parent,
                           menuOrId, instance, param);
}

// Works in three steps: the whole tree leaves the table under the lock, then the controls' items
// are dropped, then the handlers are told. When a handler runs, isWindow() is already false for
// its window and for the rest of the tree.
bool destroyWindow(Hwnd window) {
    WindowTable& t = table();
    std::vector<std::pair<Hwnd, WindowHandler>> handlers;
    std::vector<Hwnd> removed;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        if (find(t, window) == nullptr) return false;
        removeTree(t, window, &handlers, &removed);
    }
    for (Hwnd gone : removed) {  // the common controls' items go with their windows
        forgetTreeView(gone);
        forgetProgressBar(gone);
    }
    // Children come first: for a window 1 with child 2 and grandchild 3, the handlers run for 3,
    // 2, 1. A window without a handler has no entry.
    for (auto& [hwnd, handler] : handlers) handler(hwnd, kWmNcDestroy, 0, 0);
    return true;
}

// Leaves the last error alone, so callers set it themselves. The answer holds only for the moment
// of the call, as another thread may destroy the window right after.
bool isWindow(Hwnd window) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.windows.count(window) != 0;
}

std::u16string windowText(Hwnd window) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowState* w = find(t, window);
    return w == nullptr ? std::u16string() : w->text;
}

int32_t getWindowTextW(Hwnd window, char16_t* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = u'\0';
    if (!isWindow(window)) {
        setLastError(err::kInvalidWindowHandle);
        return 0;
    }
    // Copied under the lock, so that a password field's text leaves no copy behind.
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowState* w = find(t, window);
    // The window may have been destroyed since the check above, which ran under its own hold of
    // the lock.
    if (w == nullptr) return 0;
    const std::u16string& text = w->text;
    size_t count = std::min(text.size(), static_cast<size_t>(size) - 1);
    // Does not leave half a surrogate pair at a cut. For "a" and one pair (3 units) with size 3,
    // count starts as 2, the last unit is a high surrogate, and only "a" is copied.
    if (count < text.size() && count > 0 && text[count - 1] >= 0xD800 && text[count - 1] <= 0xDBFF) --count;
    std::copy_n(text.data(), count, buffer);
    buffer[count] = u'\0';
    return static_cast<int32_t>(count);
}

int32_t getWindowTextA(Hwnd window, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = '\0';
    if (!isWindow(window)) {
        setLastError(err::kInvalidWindowHandle);
        return 0;
    }
    return copyAsAnsi(windowText(window), buffer, size);
}

int32_t getWindowTextLengthW(Hwnd window) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowState* w = find(t, window);
    // Counts UTF-16 units without the terminator, so a buffer for the whole text needs one more.
    return w == nullptr ? 0 : static_cast<int32_t>(w->text.size());
}

intptr_t getWindowLongPtr(Hwnd window, int32_t index) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowState* w = find(t, window);
    if (w == nullptr) return 0;
    if (index != kGwlpUserData) {
        setLastError(err::kInvalidIndex);
        return 0;
    }
    return w->userData;
}

intptr_t setWindowLongPtr(Hwnd window, int32_t index, intptr_t value) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowState* w = find(t, window);
    if (w == nullptr) return 0;
    if (index != kGwlpUserData) {
        setLastError(err::kInvalidIndex);
        return 0;
    }
    const intptr_t previous = w->userData;
    w->userData = value;
    // The previous value may itself be 0; clearing the last error lets a caller tell that from a
    // failure.
    setLastError(0);
    return previous;
}

bool showWindow(Hwnd window, int32_t command) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowState* w = find(t, window);
    if (w == nullptr) return false;
    // Only the window's own flag counts: hiding a parent leaves its children's flags, and what
    // isWindowVisible says of them, unchanged.
    const bool wasVisible = !w->hidden;
    w->hidden = command == kSwHide;
    return wasVisible;
}

bool isWindowVisible(Hwnd window) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    // Searches the map directly and not through find(), so asking about a dead window does not set
    // the last error.
    auto it = t.windows.find(window);
    return it != t.windows.end() && !it->second.hidden;
}

bool setWindowTextW(Hwnd window, const char16_t* text) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowState* w = find(t, window);
    if (w == nullptr) return false;
    // The text changes without a message to the window's handler.
    replaceText(*w, text);
    return true;
}

bool setWindowTextA(Hwnd window, const char* text) { return setWindowTextW(window, ansiToWide(text).c_str()); }

std::string windowClass(Hwnd window) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowState* w = find(t, window);
    return w == nullptr ? std::string() : w->className;
}

int32_t getClassNameA(Hwnd window, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = '\0';
    if (!isWindow(window)) {
        setLastError(err::kInvalidWindowHandle);
        return 0;
    }
    const std::string name = windowClass(window);
    // The stored name has one byte per character, so it can be cut anywhere: "Button" with size 4
    // gives "But" and 3. If the window died since the check, the name is empty and the count 0.
    const size_t count = std::min(name.size(), static_cast<size_t>(size) - 1);
    std::copy_n(name.data(), count, buffer);
    buffer[count] = '\0';
    return static_cast<int32_t>(count);
}

uint32_t getWindowLong(Hwnd window, int32_t index) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowState* w = find(t, window);
    if (w == nullptr) return 0;
    switch (index) {
        case kGwlStyle: return w->style;
        case kGwlExStyle: return w->exStyle;
        case kGwlId: return w->controlId;
        default: setLastError(err::kInvalidIndex); return 0;
    }
}

uint32_t setWindowLong(Hwnd window, int32_t index, uint32_t value) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowState* w = find(t, window);
    if (w == nullptr) return 0;
    // Picks the field the index stands for; null marks an index that is not supported. Only the
    // word itself changes: a new style alters insets and the menu rules from the next call on, as
    // they read it afresh.
    uint32_t* field = index == kGwlStyle ? &w->style : index == kGwlExStyle ? &w->exStyle
                    : index == kGwlId ? &w->controlId : nullptr;
    if (field == nullptr) {
        setLastError(err::kInvalidIndex);
        return 0;
    }
    const uint32_t previous = *field;
    *field = value;
    setLastError(0);
    return previous;
}

uint32_t getDlgCtrlID(Hwnd window) { return getWindowLong(window, kGwlId); }

// Searches direct children in creation order, so with duplicate ids the oldest child wins, and
// grandchildren are not looked at.
Hwnd getDlgItem(Hwnd dialog, uint32_t controlId) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowState* d = find(t, dialog);
    if (d == nullptr) return 0;
    for (Hwnd child : d->children) {
        if (t.windows.at(child).controlId == controlId) return child;
    }
    return 0;
}

Hwnd getParent(Hwnd window) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowState* w = find(t, window);
    return w == nullptr ? 0 : w->parent;
}

// Replaces any earlier handler. An empty one leaves the window without a handler, and sendMessage
// then answers 0 for what it would have passed on.
bool setWindowHandler(Hwnd window, WindowHandler handler) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowState* w = find(t, window);
    if (w == nullptr) return false;
    w->handler = std::move(handler);
    return true;
}

// Works in two phases: under the lock, simple state messages are answered at once and for the
// others the receiver is chosen; after the lock is released, that receiver is called.
intptr_t sendMessage(Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // A copy of the window's handler, so that the call stays valid even if the handler is replaced
    // or the window destroyed while it runs.
    WindowHandler handler;
    bool animation = false;
    enum class Control { None, TreeView, ProgressBar } control = Control::None;
    {
        WindowTable& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        WindowState* w = find(t, window);
        if (w == nullptr) return 0;
        switch (message) {
            case kWmSetFont: w->font = static_cast<Hfont>(wParam); return 0;
            case kWmGetFont: return static_cast<intptr_t>(w->font);
            case kWmSetText: replaceText(*w, reinterpret_cast<const char16_t*>(lParam)); return 1;
            case kEmLimitText: w->textLimit = static_cast<uint32_t>(wParam); return 0;
            case kEmGetLimitText: return w->textLimit;
            case kEmSetReadOnly:
                w->style = wParam != 0 ? (w->style | kEsReadOnly) : (w->style & ~kEsReadOnly);
                return 1;
            case kEmSetSel:
                w->selectionStart = static_cast<int32_t>(wParam);
                w->selectionEnd = static_cast<int32_t>(lParam);
                return 0;
            case kEmGetSel:
                // Packs the low 16 bits of each end: start 2 and end 5 give 0x00050002. An end of
                // -1 is kept as sent and reads back as 0xFFFF in the upper half.
                return static_cast<intptr_t>((static_cast<uint32_t>(w->selectionStart) & 0xFFFF) |
                                             ((static_cast<uint32_t>(w->selectionEnd) & 0xFFFF) << 16));
            case kBmSetCheck: w->check = static_cast<uint32_t>(wParam); return 0;
            case kBmGetCheck: return w->check;
            // Answered after the lock is released, because getWindowTextW takes it itself.
            case kWmGetText: break;
            case kAcmOpenW:
                // Only an animation control treats this as an open; for another class the message
                // goes to the handler.
                if (isAnimation(*w)) {
                    animation = true;
                    break;
                }
                handler = w->handler;
                break;
            default:
                if (w->className == "SysTreeView32" && isTreeViewMessage(message)) {
                    control = Control::TreeView;
                } else if (w->className == "msctls_progress32" && isProgressBarMessage(message)) {
                    control = Control::ProgressBar;
                } else {
                    handler = w->handler;
                }
                break;
        }
    }
    if (control == Control::TreeView) return treeViewMessage(window, message, wParam, lParam);
    if (control == Control::ProgressBar) return progressBarMessage(window, message, wParam, lParam);
    if (animation) return animationFileExists(reinterpret_cast<const char16_t*>(lParam)) ? 1 : 0;
    if (message == kWmGetText) {
        return getWindowTextW(window, reinterpret_cast<char16_t*>(lParam), static_cast<int32_t>(wParam));
    }
    return handler ? handler(window, message, wParam, lParam) : 0;
}

bool getWindowRect(Hwnd window, Rect* rect) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowState* w = find(t, window);
    if (w == nullptr || rect == nullptr) return false;
    // The far corner is added in 64 bits before saturating, so each edge is limited on its own.
    const Offset p = screenOrigin(t, *w);
    *rect = {saturated(p.x), saturated(p.y), saturated(p.x + w->cx), saturated(p.y + w->cy)};
    return true;
}

bool getClientRect(Hwnd window, Rect* rect) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowState* w = find(t, window);
    if (w == nullptr || rect == nullptr) return false;
    // A captioned window of 640 x 480 has a client area of 634 x 451. One smaller than its frame
    // gets 0, not a negative size.
    const Rect in = insets(*w);
    *rect = {0, 0, std::max(w->cx - in.left - in.right, 0), std::max(w->cy - in.top - in.bottom, 0)};
    return true;
}

bool clientToScreen(Hwnd window, Point* point) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowState* w = find(t, window);
    if (w == nullptr || point == nullptr) return false;
    const Offset origin = clientOrigin(t, *w);
    // The origin is 64-bit, so the sum is formed without overflow and then saturated.
    point->x = saturated(point->x + origin.x);
    point->y = saturated(point->y + origin.y);
    return true;
}

bool screenToClient(Hwnd window, Point* point) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowState* w = find(t, window);
    if (w == nullptr || point == nullptr) return false;
    const Offset origin = clientOrigin(t, *w);
    // Undoes clientToScreen, as long as neither result hit the 32-bit limits.
    point->x = saturated(point->x - origin.x);
    point->y = saturated(point->y - origin.y);
    return true;
}

bool setWindowPos(Hwnd window, Hwnd, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowState* w = find(t, window);
    if (w == nullptr) return false;
    // Children need no update when their parent moves, since their positions are relative to it.
    if ((flags & kSwpNoMove) == 0) {
        w->x = position(x);
        w->y = position(y);
    }
    if ((flags & kSwpNoSize) == 0) {
        w->cx = extent(cx);
        w->cy = extent(cy);
    }
    return true;
}

bool enumChildWindows(Hwnd parent, EnumChildCallback callback, intptr_t lParam) {
    // A snapshot taken under the lock, so the callback may create or destroy windows without
    // disturbing the loop.
    std::vector<Hwnd> descendants;
    {
        WindowTable& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        if (find(t, parent) == nullptr) return false;
        collectDescendants(t, parent, &descendants);
    }
    if (callback == nullptr || descendants.empty()) return false;
    for (Hwnd child : descendants) {
        // Skips a descendant that an earlier callback destroyed. Stopping early still returns
        // true.
        if (isWindow(child) && !callback(child, lParam)) break;
    }
    return true;
}

bool setMenu(Hwnd window, Hmenu menu) {
    // Menu 0 is let through and takes the window's menu away.
    if (menu != 0 && !isMenu(menu)) {
        setLastError(err::kInvalidMenuHandle);
        return false;
    }
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowState* w = find(t, window);
    if (w == nullptr) return false;
    // Goes by the current style bit, as getMenu does, and not by whether the window has a parent.
    if ((w->style & kWsChild) != 0) {
        setLastError(err::kChildWindowMenu);
        return false;
    }
    w->menu = menu;
    return true;
}

Hmenu getMenu(Hwnd window) {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowState* w = find(t, window);
    return w == nullptr || (w->style & kWsChild) != 0 ? 0 : w->menu;
}

size_t liveWindowCountForTest() {
    WindowTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.windows.size();
}

}  // namespace hlx::os::ui
