/*
 * Switches start-up items off and on by moving one registry value between an active and a parked
 * place. hlxAD_MoveStartupItem looks the item up in a fixed table and picks the direction;
 * moveValue then copies the value and deletes the source.
 */
#include "admin/startup_items.h"

#include "admin/plugin_codes.h"
#include "os/registry.h"

namespace {

struct Place {
    const char16_t* key;
    const char16_t* value;
};

struct StartupItem {
    uint32_t id;
    Place active;
    Place parked;
};

constexpr const char16_t* kInstallKey = u"Software\\VYR\\Velmora\\CurrentVersion\\Install";
constexpr const char16_t* kWelcomeWizardKey =
    u"Software\\VYR\\Velmora\\CurrentVersion\\Selectively_Installable_Components\\Velmora Quenda Base "
    u"Support\\WelcomeWizard";

constexpr StartupItem kItems[] = {
    {hlx::admin::kItemCheckVersion,
     {u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", u"Velmora Check Version"},
     {kInstallKey, u"Velmora Check Version"}},
    {hlx::admin::kItemWelcomeWizard, {kWelcomeWizardKey, u"Display"}, {kWelcomeWizardKey, u"BackupDisplay"}},
    {hlx::admin::kItemMigration,
     {u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", u"VQN Migration"},
     {kInstallKey, u"VQN Migration"}},
};

constexpr uint32_t kMovedDataLimit = 2049;

// Closes a key handle when the move ends.
class OpenKey {
public:
    ~OpenKey() {
        // The initial zero marks a holder without a key, which closes nothing.
        if (handle != 0) hlx::os::regCloseKey(handle);
    }
    hlx::os::HKEY handle = 0;
};

uint32_t moveValue(const Place& source, const Place& target) {
    using namespace hlx::os;
    OpenKey from;
    if (regOpenKeyExW(kHkeyLocalMachine, source.key, 0, reg::kAllAccess, &from.handle) != 0) {
        return kStartupItemNotMoved;
    }
    uint8_t data[kMovedDataLimit];
    uint32_t size = sizeof data;
    uint32_t type = 0;
    // A value that is missing, perhaps because it was already moved, or longer than the buffer
    // ends the move here with both places unchanged.
    if (regQueryValueExW(from.handle, source.value, &type, data, &size) != 0) return kStartupItemNotMoved;
    OpenKey to;
    if (regOpenKeyExW(kHkeyLocalMachine, target.key, 0, reg::kAllAccess, &to.handle) != 0) {
        return kStartupItemNotMoved;
    }
    if (regSetValueExW(to.handle, target.value, type, data, size) != 0) return kStartupItemNotMoved;
    // The source is deleted last, after the target has been stored, so each failure return above
    // leaves the item where it was.
    regDeleteValueW(from.handle, source.value);
    return 0;
}

}  // namespace

extern "C" uint32_t hlxAD_MoveStartupItem(uint32_t itemId, uint32_t park) {
    for (const StartupItem& item : kItems) {
        if (item.id != itemId) continue;
        // Any nonzero park means active to parked; zero runs the same move with the places
        // swapped.
        return park != 0 ? moveValue(item.active, item.parked) : moveValue(item.parked, item.active);
    }
    return hlx::admin::kItemNotServed;
}
