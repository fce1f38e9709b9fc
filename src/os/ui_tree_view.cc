/*
 * Models each tree view as a map from item handle to node plus ordered lists of handles for the
 * top level and for each node's children. treeViewMessage finds or creates the tree of the window,
 * changes or reads it under the table's mutex, and sends a selection notification only after
 * releasing it. Insertions also leave a snapshot in a bounded list that takeNewTreeItems empties.
 * treeViewItems reads the table directly, while treeViewLastChild goes through sendMessage like an
 * outside caller.
 */
#include "os/ui_tree_view.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "os/last_error.h"
#include "os/leak_check.h"
#include "os/ui_handles.h"
#include "os/ui_windows.h"
#include "os/win_errors.h"

namespace hlx::os::ui {

namespace {

constexpr size_t kKeptUnreported = 1024;  // what a host that never looks leaves behind

// An item's own handle is not stored here; it is the key in Tree::nodes.
struct Node {
    Htreeitem parent = kTviRoot;
    std::vector<Htreeitem> children;
    std::u16string text;
    int32_t image = 0;
    int32_t selectedImage = 0;
    // The number the caller claimed through kTvifChildren; it is independent of children.size()
    // and does not change as children are inserted or deleted.
    int32_t childCount = 0;
    intptr_t data = 0;
};

// Each handle in nodes stands in exactly one sibling list: roots, or the children of its parent.
// Code that adds or removes a node must update both, because lookups with at() throw for a handle
// missing from the map.
struct Tree {
    std::map<Htreeitem, Node> nodes;
    std::vector<Htreeitem> roots;
    Htreeitem selected = 0;
    uint32_t imageList = 0;
    // Copies made at insertion, so later changes or deletions of the item do not alter them.
    std::vector<TreeItemView> unreported;
};

struct TreeTable {
    std::mutex lock;
    std::map<Hwnd, Tree> trees;
};

TreeTable& table() {
    static TreeTable* trees = keepForever(new TreeTable());
    return *trees;
}

// The parent must be kTviRoot or a live item. The reference points into the tree, so it must not
// be used after that parent node is erased.
std::vector<Htreeitem>& siblingsOf(Tree& tree, Htreeitem parent) {
    return parent == kTviRoot ? tree.roots : tree.nodes.at(parent).children;
}

// Counts the ancestors up to kTviRoot: a top-level item gives 0, its grandchild 2.
uint32_t depthOf(const Tree& tree, Htreeitem item) {
    uint32_t depth = 0;
    for (Htreeitem p = tree.nodes.at(item).parent; p != kTviRoot; p = tree.nodes.at(p).parent) ++depth;
    return depth;
}

TreeItemView viewOf(const Tree& tree, Htreeitem item) {
    const Node& n = tree.nodes.at(item);
    return {item, n.parent, depthOf(tree, item), n.text, n.image, n.selectedImage, n.childCount, n.data,
            tree.selected == item};
}

// Changes only the fields whose mask bits are set, so insertion and kTvmSetItemW can share it. A
// null text with kTvifText set empties the text, and kTvifState is ignored because selection lives
// in the tree.
void apply(Node& node, const TvItem& item) {
    if ((item.mask & kTvifText) != 0) node.text = item.text != nullptr ? item.text : u"";
    if ((item.mask & kTvifImage) != 0) node.image = item.image;
    if ((item.mask & kTvifSelectedImage) != 0) node.selectedImage = item.selectedImage;
    if ((item.mask & kTvifChildren) != 0) node.childCount = item.children;
    if ((item.mask & kTvifParam) != 0) node.data = item.lParam;
}

Htreeitem insert(Tree& tree, const TvInsertStruct& request) {
    // A parent of 0 means the top level, just as kTviRoot does.
    const Htreeitem parent = request.parent == 0 ? kTviRoot : request.parent;
    if (parent != kTviRoot && tree.nodes.count(parent) == 0) {
        setLastError(err::kInvalidParameter);
        return 0;
    }
    const Htreeitem item = newUiHandle();
    Node node;
    node.parent = parent;
    apply(node, request.item);
    // The node must be in the map before viewOf runs below, since that looks the item up by its
    // handle.
    tree.nodes.emplace(item, std::move(node));
    std::vector<Htreeitem>& siblings = siblingsOf(tree, parent);
    if (request.insertAfter == kTviFirst) {
        siblings.insert(siblings.begin(), item);
    } else {
        siblings.push_back(item);
    }
    // At 1024 waiting entries the oldest is dropped to make room, so the list never grows past
    // that and the newest insertions survive.
    if (tree.unreported.size() == kKeptUnreported) tree.unreported.erase(tree.unreported.begin());
    tree.unreported.push_back(viewOf(tree, item));
    return item;
}

// Removes the item's whole subtree, deepest items first, so a child can still find its parent's
// list when it unlinks itself. The item must exist. Losing the selected item clears the selection
// without a notification.
void erase(Tree& tree, Htreeitem item) {
    // A copy, because each recursive call removes its child from the node's own list and would
    // invalidate the iteration.
    const std::vector<Htreeitem> children = tree.nodes.at(item).children;
    for (Htreeitem child : children) erase(tree, child);
    std::vector<Htreeitem>& siblings = siblingsOf(tree, tree.nodes.at(item).parent);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
    if (tree.selected == item) tree.selected = 0;
    tree.nodes.erase(item);
}

// Returns 0 whenever there is nothing to name: an unknown item, an end of the sibling list, a
// top-level item's parent or an unsupported code.
Htreeitem nextItem(const Tree& tree, uint32_t code, Htreeitem item) {
    auto siblingAt = [&](int step) -> Htreeitem {
        const auto found = tree.nodes.find(item);
        if (found == tree.nodes.end()) return 0;
        const std::vector<Htreeitem>& siblings =
            found->second.parent == kTviRoot ? tree.roots : tree.nodes.at(found->second.parent).children;
        const auto at = std::find(siblings.begin(), siblings.end(), item);
        // Signed, so that stepping back from the first item gives -1 and fails the range test
        // instead of wrapping to a huge index.
        const auto index = static_cast<ptrdiff_t>(at - siblings.begin()) + step;
        return index >= 0 && index < static_cast<ptrdiff_t>(siblings.size()) ? siblings[static_cast<size_t>(index)] : 0;
    };
    switch (code) {
        case kTvgnRoot: return tree.roots.empty() ? 0 : tree.roots.front();
        case kTvgnCaret: return tree.selected;
        case kTvgnNext: return siblingAt(1);
        case kTvgnPrevious: return siblingAt(-1);
        case kTvgnParent: {
            const auto found = tree.nodes.find(item);
            return found == tree.nodes.end() || found->second.parent == kTviRoot ? 0 : found->second.parent;
        }
        case kTvgnChild: {
            // Both 0 and kTviRoot stand for the invisible root, whose first child is the first
            // top-level item.
            if (item == kTviRoot || item == 0) return tree.roots.empty() ? 0 : tree.roots.front();
            const auto found = tree.nodes.find(item);
            return found == tree.nodes.end() || found->second.children.empty() ? 0 : found->second.children.front();
        }
        default: return 0;
    }
}

bool getItem(const Tree& tree, TvItem* item) {
    const auto found = item != nullptr ? tree.nodes.find(item->item) : tree.nodes.end();
    if (found == tree.nodes.end()) return false;
    const Node& n = found->second;
    if ((item->mask & kTvifText) != 0 && item->text != nullptr && item->textMax > 0) {
        // Leaves one unit for the terminator: with textMax 5, "folder" is copied as "fold" plus
        // the null.
        const size_t count = std::min(n.text.size(), static_cast<size_t>(item->textMax) - 1);
        std::copy_n(n.text.data(), count, item->text);
        item->text[count] = u'\0';
    }
    if ((item->mask & kTvifImage) != 0) item->image = n.image;
    if ((item->mask & kTvifSelectedImage) != 0) item->selectedImage = n.selectedImage;
    if ((item->mask & kTvifChildren) != 0) item->children = n.childCount;
    if ((item->mask & kTvifParam) != 0) item->lParam = n.data;
    if ((item->mask & kTvifState) != 0) item->state = tree.selected == item->item ? kTvisSelected : 0;
    return true;
}

// Builds one side of a selection notification. For item 0, meaning no selection, lParam and state
// keep their zero defaults; the text is never filled in, as the mask shows.
TvItem notified(const Tree& tree, Htreeitem item) {
    TvItem out;
    out.mask = kTvifHandle | kTvifState | kTvifParam;
    out.item = item;
    const auto found = tree.nodes.find(item);
    if (found != tree.nodes.end()) {
        out.lParam = found->second.data;
        out.state = tree.selected == item ? kTvisSelected : 0;
    }
    return out;
}

}  // namespace

bool isTreeViewMessage(uint32_t message) { return message >= 0x1100 && message <= 0x11FF; }

// The mutex is not recursive, so nothing inside the locked block may send a message that comes
// back to a tree view. A selection change is therefore saved in selectionChange and sent once the
// block has ended.
intptr_t treeViewMessage(Hwnd tree, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    std::optional<NmTreeView> selectionChange;
    intptr_t result = 0;
    {
        TreeTable& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        Tree& state = t.trees[tree];
        switch (message) {
            case kTvmInsertItemW: {
                const auto* request = reinterpret_cast<const TvInsertStruct*>(lParam);
                result = request == nullptr ? 0 : static_cast<intptr_t>(insert(state, *request));
                break;
            }
            case kTvmDeleteItem: {
                const auto item = static_cast<Htreeitem>(lParam);
                // Deleting the root empties the tree but keeps the image list and the snapshots
                // not yet collected.
                if (item == kTviRoot || item == 0) {
                    state.nodes.clear();
                    state.roots.clear();
                    state.selected = 0;
                    result = 1;
                } else if (state.nodes.count(item) != 0) {
                    erase(state, item);
                    result = 1;
                }
                break;
            }
            case kTvmGetCount: result = static_cast<intptr_t>(state.nodes.size()); break;
            case kTvmGetImageList: result = wParam == kTvsilNormal ? state.imageList : 0; break;
            case kTvmSetImageList:
                if (wParam == kTvsilNormal) {
                    result = state.imageList;
                    state.imageList = static_cast<uint32_t>(lParam);
                }
                break;
            case kTvmGetNextItem:
                result = nextItem(state, static_cast<uint32_t>(wParam), static_cast<Htreeitem>(lParam));
                break;
            case kTvmSelectItem: {
                const auto item = static_cast<Htreeitem>(lParam);
                // Item 0 is accepted and clears the selection; an unknown item or another code
                // leaves the result at 0.
                if (wParam != kTvgnCaret || (item != 0 && state.nodes.count(item) == 0)) break;
                result = 1;
                // Selecting the current item again succeeds but notifies nobody.
                if (item == state.selected) break;
                NmTreeView change;
                change.hdr = {tree, getDlgCtrlID(tree), kTvnSelChangedW};
                // Must come before the assignment below, which overwrites the only record of the
                // old selection.
                change.itemOld = notified(state, state.selected);
                state.selected = item;
                change.itemNew = notified(state, item);
                selectionChange = change;
                break;
            }
            case kTvmGetItemW: result = getItem(state, reinterpret_cast<TvItem*>(lParam)) ? 1 : 0; break;
            case kTvmSetItemW: {
                const auto* item = reinterpret_cast<const TvItem*>(lParam);
                const auto found = item != nullptr ? state.nodes.find(item->item) : state.nodes.end();
                if (found == state.nodes.end()) break;
                apply(found->second, *item);
                result = 1;
                break;
            }
            default: break;
        }
    }
    if (selectionChange) {
        const Hwnd parent = getParent(tree);
        // lParam points at a local of this call, so a handler must copy what it wants to keep.
        if (parent != 0) sendMessage(parent, kWmNotify, selectionChange->hdr.idFrom, reinterpret_cast<intptr_t>(&*selectionChange));
    }
    return result;
}

void forgetTreeView(Hwnd tree) {
    TreeTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.trees.erase(tree);
}

// Walks from the first child through each next sibling, so the cost grows with their number. Every
// step is a separate message that takes the lock anew, so another thread may change the list in
// between.
Htreeitem treeViewLastChild(Hwnd tree, Htreeitem parent) {
    Htreeitem last = 0;
    for (auto item = static_cast<Htreeitem>(sendMessage(tree, kTvmGetNextItem, kTvgnChild, parent)); item != 0;
         item = static_cast<Htreeitem>(sendMessage(tree, kTvmGetNextItem, kTvgnNext, item))) {
        last = item;
    }
    return last;
}

// Sends only the notification, leaving the selection as it is; a tree without a parent has nobody
// to tell, so nothing happens.
void doubleClickTreeView(Hwnd tree) {
    const Hwnd parent = getParent(tree);
    if (parent == 0) return;
    NmHdr click{tree, getDlgCtrlID(tree), kNmDblClk};
    sendMessage(parent, kWmNotify, click.idFrom, reinterpret_cast<intptr_t>(&click));
}

std::vector<TreeItemView> treeViewItems(Hwnd tree) {
    TreeTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    std::vector<TreeItemView> out;
    const auto found = t.trees.find(tree);
    if (found == t.trees.end()) return out;
    const Tree& state = found->second;
    // A lambda cannot name itself, so it receives itself as an argument to recurse. Each item is
    // added before its children, which gives display order, and the lock held throughout makes the
    // result one consistent snapshot.
    auto walk = [&](auto&& self, const std::vector<Htreeitem>& items) -> void {
        for (Htreeitem item : items) {
            out.push_back(viewOf(state, item));
            self(self, state.nodes.at(item).children);
        }
    };
    walk(walk, state.roots);
    return out;
}

std::vector<TreeItemView> takeNewTreeItems(Hwnd tree) {
    TreeTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    const auto found = t.trees.find(tree);
    if (found == t.trees.end()) return {};
    // Hands over the list and leaves an empty one behind in one step under the lock, so no
    // insertion is reported twice.
    return std::exchange(found->second.unreported, {});
}

}  // namespace hlx::os::ui
