/*
 * Gives every loaded icon a lasting handle and keeps a record of drawings where real code would
 * paint. loadIcon fills two maps, from resource to handle and back, and iconResourceId reads the
 * second. drawIcon writes a drawing to its device context's record and to a shared one, and
 * drawnIcons hands out copies of either. One mutex guards all four containers.
 */
#include "os/ui_icons.h"

#include <map>
#include <mutex>
#include <utility>

#include "os/last_error.h"
#include "os/ui_handles.h"

namespace hlx::os::ui {

namespace {

constexpr uint32_t kResourceTypeNotFound = 1813;
constexpr uint32_t kInvalidCursorHandle = 1402;
constexpr size_t kKeptDrawings = 256;

struct IconTable {
    std::mutex lock;
    std::map<std::pair<MessageLibrary, uint32_t>, Hicon> byResource;
    std::map<Hicon, uint32_t> resourceOf;
    std::map<Hdc, std::vector<DrawnIcon>> drawn;
    std::vector<DrawnIcon> everywhere;
};

IconTable& table() {
    static IconTable* instance = new IconTable;  // outlives every static destructor that may draw
    return *instance;
}

}  // namespace

Hicon loadIcon(MessageLibrary module, uint32_t resourceId) {
    if (module == 0 && (resourceId < kIdiApplication || resourceId > kIdiAsterisk)) {
        setLastError(kResourceTypeNotFound);
        return 0;
    }
    IconTable& icons = table();
    std::lock_guard<std::mutex> guard(icons.lock);
    // try_emplace adds a 0 placeholder only for a new pair, so a repeated load skips the block
    // below and returns the first handle.
    auto [it, added] = icons.byResource.try_emplace({module, resourceId}, 0);
    if (added) {
        it->second = newUiHandle();
        icons.resourceOf[it->second] = resourceId;
    }
    return it->second;
}

uint32_t iconResourceId(Hicon icon) {
    IconTable& icons = table();
    std::lock_guard<std::mutex> guard(icons.lock);
    auto it = icons.resourceOf.find(icon);
    return it == icons.resourceOf.end() ? 0 : it->second;
}

BOOL drawIcon(Hdc dc, int32_t x, int32_t y, Hicon icon) {
    if (icon == 0) {
        setLastError(kInvalidCursorHandle);
        return 0;
    }
    IconTable& icons = table();
    std::lock_guard<std::mutex> guard(icons.lock);
    std::vector<DrawnIcon>& drawn = icons.drawn[dc];
    // With 256 entries the oldest goes before the new one is added, so a record never grows past
    // 256.
    if (drawn.size() == kKeptDrawings) drawn.erase(drawn.begin());
    drawn.push_back({dc, icon, x, y});
    if (icons.everywhere.size() == kKeptDrawings) icons.everywhere.erase(icons.everywhere.begin());
    icons.everywhere.push_back({dc, icon, x, y});
    return 1;
}

std::vector<DrawnIcon> drawnIcons(Hdc dc) {
    IconTable& icons = table();
    std::lock_guard<std::mutex> guard(icons.lock);
    // The shared record has its own limit, so it may have dropped a drawing that a context's own
    // record still holds.
    if (dc == 0) return icons.everywhere;
    auto it = icons.drawn.find(dc);
    return it == icons.drawn.end() ? std::vector<DrawnIcon>() : it->second;
}

}  // namespace hlx::os::ui
