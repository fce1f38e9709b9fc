/*
 * Keeps lists of icon handles in a process-wide table, looked up by list handle under one mutex.
 * imageListCreate adds an empty list, imageListReplaceIcon fills it, and the getters read it until
 * imageListDestroy removes the entry. Calls on an existing list go through find, which also sets
 * the last error for an unknown handle.
 */
#include "os/ui_image_lists.h"

#include <map>
#include <mutex>
#include <vector>

#include "os/last_error.h"
#include "os/leak_check.h"
#include "os/ui_handles.h"
#include "os/win_errors.h"

namespace hlx::os::ui {

namespace {

struct ImageList {
    int32_t cx = 0;
    int32_t cy = 0;
    std::vector<Hicon> icons;
};

struct ListTable {
    std::mutex lock;
    std::map<Himagelist, ImageList> lists;
};

ListTable& table() {
    static ListTable* lists = keepForever(new ListTable());
    return *lists;
}

// The caller must hold the lock, and may use the pointer only while it does: another thread could
// erase the list afterwards.
ImageList* find(ListTable& t, Himagelist list) {
    const auto found = t.lists.find(list);
    if (found != t.lists.end()) return &found->second;
    setLastError(err::kInvalidHandle);
    return nullptr;
}

}  // namespace

Himagelist imageListCreate(int32_t cx, int32_t cy, uint32_t, int32_t initial, int32_t) {
    if (cx <= 0 || cy <= 0) {
        setLastError(err::kInvalidParameter);
        return 0;
    }
    ImageList list;
    list.cx = cx;
    list.cy = cy;
    // The initial count only reserves room; the list still starts empty. Values outside 1 to 1023
    // reserve nothing, so a negative or huge count cannot ask for a huge allocation.
    list.icons.reserve(initial > 0 && initial < 1024 ? static_cast<size_t>(initial) : 0);
    ListTable& t = table();
    const Himagelist handle = newUiHandle();
    std::lock_guard<std::mutex> guard(t.lock);
    t.lists.emplace(handle, std::move(list));
    return handle;
}

int32_t imageListReplaceIcon(Himagelist handle, int32_t index, Hicon icon) {
    ListTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    ImageList* list = find(t, handle);
    if (list == nullptr) return -1;
    // With 3 icons, -1 to 2 pass and 3 is refused. The size is cast to signed because an unsigned
    // comparison would turn -1 into a huge index and refuse every append.
    if (icon == 0 || index < -1 || index >= static_cast<int32_t>(list->icons.size())) {
        setLastError(err::kInvalidParameter);
        return -1;
    }
    if (index == -1) {
        list->icons.push_back(icon);
        return static_cast<int32_t>(list->icons.size()) - 1;
    }
    list->icons[static_cast<size_t>(index)] = icon;
    return index;
}

int32_t imageListGetImageCount(Himagelist handle) {
    ListTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    ImageList* list = find(t, handle);
    return list == nullptr ? 0 : static_cast<int32_t>(list->icons.size());
}

Hicon imageListGetIcon(Himagelist handle, int32_t index, uint32_t) {
    ListTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    ImageList* list = find(t, handle);
    // An index out of range gives 0 without touching the last error; only an unknown list sets it,
    // in find.
    if (list == nullptr || index < 0 || index >= static_cast<int32_t>(list->icons.size())) return 0;
    return list->icons[static_cast<size_t>(index)];
}

bool imageListGetIconSize(Himagelist handle, int32_t* cx, int32_t* cy) {
    ListTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    ImageList* list = find(t, handle);
    if (list == nullptr) return false;
    // Either output may be null when the caller wants just one dimension.
    if (cx != nullptr) *cx = list->cx;
    if (cy != nullptr) *cy = list->cy;
    return true;
}

bool imageListDestroy(Himagelist handle) {
    ListTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (find(t, handle) == nullptr) return false;
    t.lists.erase(handle);
    return true;
}

}  // namespace hlx::os::ui
