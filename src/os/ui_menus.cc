/*
 * Holds menus as a flat table from handle to item list, where a pop-up item names its sub-menu by
 * handle, so a menu tree is spread over several entries. Public calls take the table's lock once
 * and then use the helpers above them, which expect it to be held. Items enter through makeItem,
 * or through build for a registered template, and are found again by position or command id.
 * Removing or replacing a pop-up item also destroys the tree below it. The helpers recurse through
 * sub-menus and rely on no menu ever opening itself.
 */
#include "os/ui_menus.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "os/ansi_text.h"
#include "os/last_error.h"
#include "os/leak_check.h"
#include "os/ui_handles.h"
#include "os/win_errors.h"

namespace hlx::os::ui {

namespace {

// A nonzero subMenu marks a stored item as a pop-up; lookups test it rather than kMfPopup. A
// pop-up's id stays 0.
struct Item {
    uint32_t flags = 0;
    uint32_t id = 0;
    Hmenu subMenu = 0;
    std::u16string text;
};

struct MenuTable {
    std::mutex lock;
    std::map<Hmenu, std::vector<Item>> menus;
    std::map<std::pair<uint32_t, uint16_t>, std::vector<MenuTemplateItem>> resources;
};

MenuTable& table() {
    static MenuTable* menus = keepForever(new MenuTable());
    return *menus;
}

// The lock must be held. The pointer survives the adding of other menus, since std::map does not
// move its entries, but not the erasing of this one.
std::vector<Item>* find(MenuTable& t, Hmenu menu) {
    auto it = t.menus.find(menu);
    if (it == t.menus.end()) {
        setLastError(err::kInvalidMenuHandle);
        return nullptr;
    }
    return &it->second;
}

// The item named by position or command id (searched through sub-menus too); null when none.
Item* findItem(MenuTable& t, Hmenu menu, uint32_t item, uint32_t flags, Hmenu* owner = nullptr) {
    std::vector<Item>* items = find(t, menu);
    if (items == nullptr) return nullptr;
    // A position counts only within this menu; sub-menus are not entered. One past the end gives
    // null without setting an error.
    if ((flags & kMfByPosition) != 0) {
        if (item >= items->size()) return nullptr;
        if (owner != nullptr) *owner = menu;
        return &(*items)[item];
    }
    for (Item& i : *items) {
        if (i.subMenu != 0) {
            // A pop-up is never matched by its own id, and its sub-menu is searched before the
            // items after it. In a menu of a pop-up holding id 5 followed by a plain item 5, the
            // nested one is found, and owner names the sub-menu.
            if (Item* found = findItem(t, i.subMenu, item, flags, owner)) return found;
        } else if (i.id == item) {
            if (owner != nullptr) *owner = menu;
            return &i;
        }
    }
    return nullptr;
}

void destroyTree(MenuTable& t, Hmenu menu) {
    auto it = t.menus.find(menu);
    if (it == t.menus.end()) return;
    // The items are moved out and the entry erased before descending, so the loop does not depend
    // on the table while it shrinks. A sub-menu that two items share is destroyed at the first
    // visit, and the second returns at the lookup.
    std::vector<Item> items = std::move(it->second);
    t.menus.erase(it);
    for (const Item& i : items) {
        if (i.subMenu != 0) destroyTree(t, i.subMenu);
    }
}

// Whether `menu` is `target` or opens it through its sub-menus.
bool reaches(MenuTable& t, Hmenu menu, Hmenu target) {
    if (menu == target) return true;
    auto it = t.menus.find(menu);
    if (it == t.menus.end()) return false;
    for (const Item& i : it->second) {
        if (i.subMenu != 0 && reaches(t, i.subMenu, target)) return true;
    }
    return false;
}

// The item to store in `menu`; false (1401) when a pop-up names no live menu, or one that would
// open `menu` itself.
bool makeItem(MenuTable& t, Hmenu menu, uint32_t flags, uintptr_t item, const char16_t* text, Item* out) {
    // kMfByPosition says how an item is looked up, not what state it has, so it is not stored.
    out->flags = flags & ~kMfByPosition;
    out->text = text == nullptr ? std::u16string() : std::u16string(text);
    if ((flags & kMfPopup) != 0) {
        out->subMenu = static_cast<Hmenu>(item);
        out->id = 0;
        if (find(t, out->subMenu) == nullptr) return false;
        // If A opens B, adding A to B is refused, because A already reaches B. Such a cycle would
        // make findItem and reaches recurse without end. Adding a menu to itself is caught the
        // same way.
        if (reaches(t, out->subMenu, menu)) {
            setLastError(err::kInvalidMenuHandle);
            return false;
        }
        return true;
    }
    out->subMenu = 0;
    out->id = static_cast<uint32_t>(item);
    return true;
}

// Creates new handles at every level, so two menus built from one template share nothing.
// Sub-menus are stored before the menu that opens them, and the caller holds the lock.
Hmenu build(MenuTable& t, const std::vector<MenuTemplateItem>& items) {
    const Hmenu menu = newUiHandle();
    std::vector<Item> built;
    for (const MenuTemplateItem& m : items) {
        Item i;
        i.flags = m.flags & ~kMfByPosition;
        i.text = m.text;
        if ((m.flags & kMfPopup) != 0) i.subMenu = build(t, m.items); else i.id = m.id;
        built.push_back(std::move(i));
    }
    t.menus[menu] = std::move(built);
    return menu;
}

}  // namespace

Hmenu createMenu() {
    MenuTable& t = table();
    const Hmenu menu = newUiHandle();
    std::lock_guard<std::mutex> guard(t.lock);
    // Indexing the map creates the empty item list, which is what makes the handle live.
    t.menus[menu];
    return menu;
}

Hmenu createPopupMenu() { return createMenu(); }

bool destroyMenu(Hmenu menu) {
    MenuTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    // destroyTree ignores unknown handles, so the check that sets the error has to come first.
    if (find(t, menu) == nullptr) return false;
    destroyTree(t, menu);
    return true;
}

bool isMenu(Hmenu menu) {
    MenuTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.menus.count(menu) != 0;
}

bool appendMenuW(Hmenu menu, uint32_t flags, uintptr_t item, const char16_t* text) {
    MenuTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    std::vector<Item>* items = find(t, menu);
    Item i;
    // The item is completed before it is added, so a refused sub-menu leaves the menu unchanged.
    if (items == nullptr || !makeItem(t, menu, flags, item, text, &i)) return false;
    items->push_back(std::move(i));
    return true;
}

bool appendMenuA(Hmenu menu, uint32_t flags, uintptr_t item, const char* text) {
    const std::u16string wide = ansiToWide(text);
    return appendMenuW(menu, flags, item, text == nullptr ? nullptr : wide.c_str());
}

int32_t getMenuItemCount(Hmenu menu) {
    MenuTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    std::vector<Item>* items = find(t, menu);
    return items == nullptr ? -1 : static_cast<int32_t>(items->size());
}

uint32_t getMenuState(Hmenu menu, uint32_t item, uint32_t flags) {
    MenuTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    const Item* i = findItem(t, menu, item, flags);
    if (i == nullptr) return kMenuItemMissing;
    if (i->subMenu == 0) return i->flags;
    // The count is capped at 255 to stay within bits 8 to 15. A pop-up with flags 0x10 and 3 items
    // gives 0x310.
    const auto count = static_cast<uint32_t>(std::min<size_t>(t.menus.at(i->subMenu).size(), 0xFF));
    return (count << 8) | (i->flags & 0xFF);
}

uint32_t getMenuItemID(Hmenu menu, int32_t position) {
    MenuTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    // A negative position counts as no item without a lookup, so the last error is left alone.
    const Item* i = position < 0 ? nullptr : findItem(t, menu, static_cast<uint32_t>(position), kMfByPosition);
    return i == nullptr || i->subMenu != 0 ? kMenuItemMissing : i->id;
}

Hmenu getSubMenu(Hmenu menu, int32_t position) {
    MenuTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    const Item* i = position < 0 ? nullptr : findItem(t, menu, static_cast<uint32_t>(position), kMfByPosition);
    return i == nullptr ? 0 : i->subMenu;
}

std::u16string menuItemText(Hmenu menu, int32_t position) {
    MenuTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    const Item* i = position < 0 ? nullptr : findItem(t, menu, static_cast<uint32_t>(position), kMfByPosition);
    return i == nullptr ? std::u16string() : i->text;
}

uint32_t menuItemFlags(Hmenu menu, int32_t position) {
    MenuTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    const Item* i = position < 0 ? nullptr : findItem(t, menu, static_cast<uint32_t>(position), kMfByPosition);
    return i == nullptr ? kMenuItemMissing : i->flags;
}

bool modifyMenuW(Hmenu menu, uint32_t item, uint32_t flags, uintptr_t newItem, const char16_t* text) {
    MenuTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    Hmenu owner = 0;
    // The flags serve twice: here they choose the lookup, and in makeItem they become the new
    // item's state. The owner may be a nested menu, and the cycle check must run against that one,
    // not the menu passed in.
    Item* i = findItem(t, menu, item, flags, &owner);
    Item replacement;
    if (i == nullptr || !makeItem(t, owner, flags, newItem, text, &replacement)) return false;
    // A sub-menu that the new item opens again must survive. Otherwise the old handle is copied
    // first, because the assignment overwrites it, and its tree is destroyed once the item no
    // longer names it.
    if (i->subMenu != 0 && i->subMenu != replacement.subMenu) {
        const Hmenu old = i->subMenu;
        *i = std::move(replacement);
        destroyTree(t, old);
        return true;
    }
    *i = std::move(replacement);
    return true;
}

bool modifyMenuA(Hmenu menu, uint32_t item, uint32_t flags, uintptr_t newItem, const char* text) {
    const std::u16string wide = ansiToWide(text);
    return modifyMenuW(menu, item, flags, newItem, text == nullptr ? nullptr : wide.c_str());
}

bool deleteMenu(Hmenu menu, uint32_t item, uint32_t flags) {
    MenuTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    Hmenu owner = 0;
    Item* i = findItem(t, menu, item, flags, &owner);
    if (i == nullptr) return false;
    // Copied now, because i no longer points at this item after the erase.
    const Hmenu subMenu = i->subMenu;
    std::vector<Item>& items = t.menus.at(owner);
    // The items lie contiguously, so the distance from data() is the item's index in its owner.
    items.erase(items.begin() + (i - items.data()));
    if (subMenu != 0) destroyTree(t, subMenu);
    return true;
}

void registerMenuResource(uint32_t module, uint16_t id, std::vector<MenuTemplateItem> items) {
    MenuTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    // Menus already loaded from an earlier registration keep their items, since build copies them.
    t.resources[{module, id}] = std::move(items);
}

Hmenu loadMenu(uint32_t module, uint16_t id) {
    MenuTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.resources.find({module, id});
    if (it == t.resources.end()) {
        setLastError(err::kResourceNameNotFound);
        return 0;
    }
    return build(t, it->second);
}

size_t liveMenuCountForTest() {
    MenuTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    // Sub-menus count too: a loaded menu with one pop-up adds 2.
    return t.menus.size();
}

}  // namespace hlx::os::ui
