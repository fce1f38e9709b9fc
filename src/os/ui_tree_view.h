// The tree view control of the user-interface stand-in (class "SysTreeView32"): items with a text,
// an image, a selected image, a child count and a data word, inserted under a parent, walked,
// read, changed and selected through SendMessage, as the common control answers them.
//
// The control answers the messages below itself (os/ui_windows.h sendMessage hands them here);
// its items go with the window. Item handles are 32-bit ids from the stand-in's one counter, never
// addresses. Insertion keeps only kTviLast and kTviFirst as positions (any other "insert after"
// is taken as kTviLast). Selecting an item (TVM_SELECTITEM with kTvgnCaret) sends the parent
// kWmNotify with kTvnSelChangedW and an NmTreeView; a double click (doubleClickTreeView, what a
// user does) sends kWmNotify with kNmDblClk and an NmHdr. Notifications are the wide forms.
// Nothing is drawn: hosts and tests read the items (treeViewItems) and the ones inserted since they
// last looked (takeNewTreeItems, for a host that shows them as they come). Safe from any thread; no
// lock is held while a notification runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/ui_types.h"

namespace hlx::os::ui {

using Htreeitem = uint32_t;
inline constexpr Htreeitem kTviRoot = 0xFFFF0000u;
inline constexpr Htreeitem kTviFirst = 0xFFFF0001u;
inline constexpr Htreeitem kTviLast = 0xFFFF0002u;

// TVITEM's mask bits.
inline constexpr uint32_t kTvifText = 0x01;
inline constexpr uint32_t kTvifImage = 0x02;
inline constexpr uint32_t kTvifParam = 0x04;
inline constexpr uint32_t kTvifState = 0x08;
inline constexpr uint32_t kTvifHandle = 0x10;
inline constexpr uint32_t kTvifSelectedImage = 0x20;
inline constexpr uint32_t kTvifChildren = 0x40;
inline constexpr uint32_t kTvisSelected = 0x02;

struct TvItem {
    uint32_t mask = 0;
    Htreeitem item = 0;
    uint32_t state = 0;
    uint32_t stateMask = 0;
    char16_t* text = nullptr;  // insert and set: the text; get: the caller's buffer of textMax units
    int32_t textMax = 0;
    int32_t image = 0;
    int32_t selectedImage = 0;
    int32_t children = 0;  // the child count the item claims (a "+" before any child exists)
    intptr_t lParam = 0;
};

struct TvInsertStruct {
    Htreeitem parent = kTviRoot;
    Htreeitem insertAfter = kTviLast;
    TvItem item;
};

// Messages (wParam, lParam -> result).
inline constexpr uint32_t kTvmInsertItemW = 0x1132;   // 0, TvInsertStruct* -> the new item, 0 on failure
inline constexpr uint32_t kTvmDeleteItem = 0x1101;    // 0, the item (kTviRoot: all) -> TRUE
inline constexpr uint32_t kTvmGetCount = 0x1105;      // -> the number of items
inline constexpr uint32_t kTvmGetImageList = 0x1108;  // kTvsilNormal -> the image list
inline constexpr uint32_t kTvmSetImageList = 0x1109;  // kTvsilNormal, the list -> the previous one
inline constexpr uint32_t kTvmGetNextItem = 0x110A;   // a kTvgn code, the item -> the item found, 0 for none
inline constexpr uint32_t kTvmSelectItem = 0x110B;    // kTvgnCaret, the item (0: none) -> TRUE
inline constexpr uint32_t kTvmGetItemW = 0x113E;      // 0, TvItem* (item set) -> TRUE
inline constexpr uint32_t kTvmSetItemW = 0x113F;      // 0, TvItem* (item set) -> TRUE
inline constexpr uint32_t kTvsilNormal = 0;

inline constexpr uint32_t kTvgnRoot = 0x0;
inline constexpr uint32_t kTvgnNext = 0x1;
inline constexpr uint32_t kTvgnPrevious = 0x2;
inline constexpr uint32_t kTvgnParent = 0x3;
inline constexpr uint32_t kTvgnChild = 0x4;
inline constexpr uint32_t kTvgnCaret = 0x9;

// Notifications (kWmNotify, wParam the control id, lParam an NmHdr or NmTreeView).
inline constexpr uint32_t kWmNotify = 0x004E;
inline constexpr int32_t kNmDblClk = -3;
inline constexpr int32_t kTvnSelChangedW = -451;

struct NmHdr {
    Hwnd from = 0;
    uintptr_t idFrom = 0;
    int32_t code = 0;
};

struct NmTreeView {
    NmHdr hdr;
    uint32_t action = 0;  // TVC_BYMOUSE 1, TVC_BYKEYBOARD 2, TVC_UNKNOWN 0
    TvItem itemOld;       // handle, state and data of the item that was selected (item 0: none)
    TvItem itemNew;       // ... of the item selected now
    Point drag;
};

// The last child of an item (kTviRoot: the last top-level item), 0 when it has none.
Htreeitem treeViewLastChild(Hwnd tree, Htreeitem parent);

// What a user does: a double click on the tree (its parent gets kNmDblClk).
void doubleClickTreeView(Hwnd tree);

struct TreeItemView {
    Htreeitem item = 0;
    Htreeitem parent = kTviRoot;
    uint32_t depth = 0;  // 0 for a top-level item
    std::u16string text;
    int32_t image = 0;
    int32_t selectedImage = 0;
    int32_t children = 0;
    intptr_t data = 0;
    bool selected = false;
};

// Every item of the tree, depth first in display order (empty for a window that is no tree view).
std::vector<TreeItemView> treeViewItems(Hwnd tree);
// The items inserted since the last call (as they were when inserted), oldest first.
std::vector<TreeItemView> takeNewTreeItems(Hwnd tree);

// For os/ui_windows.cc: the messages the control answers, the answer, and its end with the window.
bool isTreeViewMessage(uint32_t message);
intptr_t treeViewMessage(Hwnd tree, uint32_t message, uintptr_t wParam, intptr_t lParam);
void forgetTreeView(Hwnd tree);

}  // namespace hlx::os::ui
