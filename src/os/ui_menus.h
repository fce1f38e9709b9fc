// Menus of the user-interface stand-in: menu bars and pop-up menus, their items, and menu resources.
//
// An item is a text, a command id and state flags, or a pop-up that opens a sub-menu. As on Windows,
// GetMenuState of a pop-up item gives its flags in the low byte and the number of items of its
// sub-menu in bits 8 to 15. A menu resource is a template registered under a module and a 16-bit id
// (what a resource script would hold); LoadMenu builds a new menu from it each time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/ui_types.h"

namespace hlx::os::ui {

// Item flags.
inline constexpr uint32_t kMfByCommand = 0x0000;
inline constexpr uint32_t kMfString = 0x0000;
inline constexpr uint32_t kMfGrayed = 0x0001;
inline constexpr uint32_t kMfDisabled = 0x0002;
inline constexpr uint32_t kMfChecked = 0x0008;
inline constexpr uint32_t kMfPopup = 0x0010;
inline constexpr uint32_t kMfByPosition = 0x0400;
inline constexpr uint32_t kMfSeparator = 0x0800;
inline constexpr uint32_t kMenuItemMissing = 0xFFFFFFFF;  // GetMenuState/GetMenuItemID of no item

Hmenu createMenu();
Hmenu createPopupMenu();
// Destroys the menu and its sub-menus; false with 1401 for a handle that names none.
bool destroyMenu(Hmenu menu);
bool isMenu(Hmenu menu);

// AppendMenuW/A: with kMfPopup, item is the sub-menu's handle (it must be a live menu, 1401), else the
// command id. The flags kept are those of the item's state; kMfByPosition is not one of them.
bool appendMenuW(Hmenu menu, uint32_t flags, uintptr_t item, const char16_t* text);
bool appendMenuA(Hmenu menu, uint32_t flags, uintptr_t item, const char* text);

// The item is a position with kMfByPosition in flags, else a command id (searched depth first).
int32_t getMenuItemCount(Hmenu menu);  // -1 with 1401
uint32_t getMenuState(Hmenu menu, uint32_t item, uint32_t flags);
uint32_t getMenuItemID(Hmenu menu, int32_t position);  // kMenuItemMissing for a pop-up or no item
Hmenu getSubMenu(Hmenu menu, int32_t position);        // 0 when the item opens none
std::u16string menuItemText(Hmenu menu, int32_t position);
// The flags an item keeps (a pop-up's without its count), for hosts and tests; kMenuItemMissing for none.
uint32_t menuItemFlags(Hmenu menu, int32_t position);

// ModifyMenuW/A: replaces the item's text, flags and command id or sub-menu. A sub-menu it replaces
// is destroyed unless the new item opens the same one.
bool modifyMenuW(Hmenu menu, uint32_t item, uint32_t flags, uintptr_t newItem, const char16_t* text);
bool modifyMenuA(Hmenu menu, uint32_t item, uint32_t flags, uintptr_t newItem, const char* text);
// DeleteMenu: removes the item and destroys the sub-menu it opens.
bool deleteMenu(Hmenu menu, uint32_t item, uint32_t flags);

struct MenuTemplateItem {
    uint32_t flags = 0;  // kMfPopup for a pop-up (then `items` are its sub-menu's), kMfSeparator, ...
    uint32_t id = 0;
    std::u16string text;
    std::vector<MenuTemplateItem> items;
};

// Registers (or replaces) the menu resource `id` of `module`.
void registerMenuResource(uint32_t module, uint16_t id, std::vector<MenuTemplateItem> items);
// LoadMenuA/W by id: a new menu built from the template; 0 with 1814 when the module has none.
Hmenu loadMenu(uint32_t module, uint16_t id);

size_t liveMenuCountForTest();

}  // namespace hlx::os::ui
