// Image lists of the user-interface stand-in (ImageList_Create, ImageList_ReplaceIcon and its
// ImageList_AddIcon form, ImageList_GetImageCount, ImageList_GetIcon, ImageList_Destroy): a list of
// icons of one size, as a tree view shows beside its items.
//
// A list is a 32-bit handle from the stand-in's one counter. It keeps the icon handles themselves
// (os/ui_icons.h; nothing is drawn), so the icon of an index is the one that was added. Safe from any
// thread.
#pragma once

#include <cstdint>

#include "os/ui_icons.h"
#include "os/ui_types.h"

namespace hlx::os::ui {

using Himagelist = uint32_t;

inline constexpr uint32_t kIlcMask = 0x0001;
inline constexpr uint32_t kIlcColor32 = 0x0020;

// The list, or 0 with 87 for a size that is not positive.
Himagelist imageListCreate(int32_t cx, int32_t cy, uint32_t flags, int32_t initial, int32_t grow);
// Replaces the icon at index, or adds it for index -1; the index it has, -1 with 6 for a list that
// is not live or 87 for icon 0 or an index beyond the list.
int32_t imageListReplaceIcon(Himagelist list, int32_t index, Hicon icon);
inline int32_t imageListAddIcon(Himagelist list, Hicon icon) { return imageListReplaceIcon(list, -1, icon); }
// The number of icons; 0 for a list that is not live.
int32_t imageListGetImageCount(Himagelist list);
// The icon at index, 0 for none.
Hicon imageListGetIcon(Himagelist list, int32_t index, uint32_t flags);
// The size of the list's icons (false for a list that is not live).
bool imageListGetIconSize(Himagelist list, int32_t* cx, int32_t* cy);
// False with 6 for a list that is not live.
bool imageListDestroy(Himagelist list);

}  // namespace hlx::os::ui
