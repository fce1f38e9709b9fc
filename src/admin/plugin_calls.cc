/*
 * Checks the arguments of the exported plug-in and install-state calls and passes the work to a
 * key object that lives for one call. Plug-in values go through PluginKey, install-state values
 * through PiInstallKey. The item calls on a plug-in test null pointers first, then registration,
 * then the item id, so an unregistered plug-in is reported even when the id is wrong too. Reads
 * fetch into a local first and fill the caller's value or buffer afterwards.
 */
#include "admin/plugin_calls.h"

#include <memory>
#include <string_view>

#include "admin/admin_text.h"
#include "admin/plugin_codes.h"
#include "admin/plugin_key.h"
#include "config/config_words.h"
#include "config/pi_install_settings.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"

using namespace hlx::admin;

namespace {

// As an unsigned number this is 4294967197. It is a possible registry value too, so a caller that
// stores exactly this number gets the missing code when reading it back.
constexpr uint32_t kMissingNumber = static_cast<uint32_t>(-99);
// As an unsigned number this is 4294966297. Because "ProcessJreg" has its own marker, a stored -99
// is an ordinary value there and is returned.
constexpr uint32_t kMissingProcessJreg = static_cast<uint32_t>(-999);

// Ties an item id to its value name and to the number that stands for "not there". The getter uses
// `missing` twice, as the default of the read and as the mark it compares with.
struct InstallNumber {
    uint32_t itemId;
    const char* name;
    uint32_t missing;
};

constexpr InstallNumber kInstallNumbers[] = {
    {kItemPluginsInstalled, "Plugins Installed", kMissingNumber},
    {kItemRebootRequired, "Reboot Required", kMissingNumber},
    {kItemProcessJreg, "ProcessJreg", kMissingProcessJreg},
};

// Returns a row of the static table, so the pointer stays valid, or null for an id that is not a
// number item. The "Plugin Failed" id is text, has no row here and is handled by the string calls.
const InstallNumber* installNumber(uint32_t itemId) {
    for (const InstallNumber& row : kInstallNumbers) {
        if (row.itemId == itemId) return &row;
    }
    return nullptr;
}

// There is no registration test here: a plug-in without an "Installed" value reads as the default
// 0, so the answer is "not installed" with code 0 rather than an error.
uint32_t isPluginInstalled(const char* plugin, uint32_t* installed) {
    if (plugin == nullptr || installed == nullptr) return kNullPointer;
    *installed = static_cast<uint32_t>(PluginKey().isInstalled(plugin));
    return kOk;
}

}  // namespace

extern "C" {

uint32_t hlxAD_IsDalvexPluginInstalled(const char* plugin, uint32_t* installed) {
    hlx::service::CallFrameRc frame(dTraceConfig, "IsDalvexPluginInstalled");
    return traced(frame, [&]() -> uint32_t {
        return isPluginInstalled(plugin, installed);
    });
}

// Converts the name to an OEM copy and hands it to the unsuffixed call, which opens a call frame
// of its own inside this one. The copy belongs to the lambda and outlives the inner call. When the
// conversion fails, its code is returned and *installed is not written.
uint32_t hlxAD_IsDalvexPluginInstalledA(const char* plugin, uint32_t* installed) {
    hlx::service::CallFrameRc frame(dTraceConfig, "IsDalvexPluginInstalledA");
    return traced(frame, [&]() -> uint32_t {
        uint32_t rc = 0;
        if (plugin == nullptr || installed == nullptr) return kNullPointer;
        std::unique_ptr<char[]> oem;
        rc = toOemCopy(plugin, &oem, 0);
        if (rc == kOk) rc = hlxAD_IsDalvexPluginInstalled(oem.get(), installed);
        return rc;
    });
}

// Works like the A form, but starts from wide text and makes a multi-byte copy.
uint32_t hlxAD_IsDalvexPluginInstalledW(const char16_t* plugin, uint32_t* installed) {
    hlx::service::CallFrameRc frame(dTraceConfig, "IsDalvexPluginInstalledW");
    return traced(frame, [&]() -> uint32_t {
        uint32_t rc = 0;
        if (plugin == nullptr || installed == nullptr) return kNullPointer;
        std::unique_ptr<char[]> narrow;
        rc = toMultiByteCopy(plugin, &narrow, 0);
        if (rc == kOk) rc = hlxAD_IsDalvexPluginInstalled(narrow.get(), installed);
        return rc;
    });
}

uint32_t hlxAD_GetPluginCount(uint32_t* count) {
    if (count == nullptr) return kNullPointer;
    return PluginKey().getPluginCount(count);
}

// The index counts from 1. The names are listed afresh on each call, so an index taken from an
// earlier hlxAD_GetPluginCount can mean another plug-in once keys have been added or removed.
uint32_t hlxAD_GetPluginName(uint32_t index, char* buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr) return kNullPointer;
    PiString name;
    const uint32_t rc = PluginKey().getPluginName(index, name);
    if (rc != kOk) return rc;
    return copyOut<char>(name, buffer, size, SizeReport::kOnlyTooSmall);
}

uint32_t hlxAD_SetPluginInfoDword(const char* plugin, uint32_t itemId, uint32_t value) {
    if (plugin == nullptr) return kNullPointer;
    PluginKey key;
    if (key.exists(plugin) == 0) return kPluginNotRegistered;
    if (itemId != kItemUsesKestrane) return kItemNotServed;
    return key.setDword(plugin, "Uses Kestrane", value);
}

uint32_t hlxAD_GetPluginInfoDword(const char* plugin, uint32_t itemId, uint32_t* value) {
    if (plugin == nullptr || value == nullptr) return kNullPointer;
    PluginKey key;
    if (key.exists(plugin) == 0) return kPluginNotRegistered;
    if (itemId != kItemUsesKestrane) return kItemNotServed;
    const uint32_t read = key.getDword(plugin, "Uses Kestrane", kLookupConfigured, kMissingNumber);
    // *value is written after this test, so a missing value leaves the caller's variable as it
    // was.
    if (read == kMissingNumber) return kValueMissing;
    *value = read;
    return kOk;
}

uint32_t hlxAD_SetPluginInfoString(const char* plugin, uint32_t itemId, const char* text) {
    if (plugin == nullptr || text == nullptr) return kNullPointer;
    PluginKey key;
    if (key.exists(plugin) == 0) return kPluginNotRegistered;
    if (itemId != kItemInstallSource) return kItemNotServed;
    return key.setString(plugin, "InstallSource", text);
}

uint32_t hlxAD_SetPluginInfoStringW(const char16_t* plugin, uint32_t itemId, const char16_t* text) {
    if (plugin == nullptr || text == nullptr) return kNullPointer;
    PluginKey key;
    if (key.existsW(plugin) == 0) return kPluginNotRegistered;
    if (itemId != kItemInstallSource) return kItemNotServed;
    return key.setStringW(plugin, u"InstallSource", text);
}

uint32_t hlxAD_GetPluginInfoString(const char* plugin, uint32_t itemId, char* buffer, uint32_t* size) {
    if (plugin == nullptr || buffer == nullptr || size == nullptr) return kNullPointer;
    PluginKey key;
    if (key.exists(plugin) == 0) return kPluginNotRegistered;
    if (itemId != kItemInstallSource) return kItemNotServed;
    PiString text;
    // With an empty default, a plug-in without an install source yields success and an empty text.
    // hlxAD_GetInstallStateString differs: it reports an empty text as missing.
    key.getString(text, plugin, "InstallSource", kLookupAll, "");
    return copyOut<char>(text, buffer, size, SizeReport::kOnlyTooSmall);
}

uint32_t hlxAD_GetPluginInfoStringW(const char16_t* plugin, uint32_t itemId, char16_t* buffer, uint32_t* size) {
    if (plugin == nullptr || buffer == nullptr || size == nullptr) return kNullPointer;
    PluginKey key;
    if (key.existsW(plugin) == 0) return kPluginNotRegistered;
    if (itemId != kItemInstallSource) return kItemNotServed;
    PiWString text;
    key.getStringW(text, plugin, u"InstallSource", kLookupAll, u"");
    // The size counts bytes: the text fits when its units and the terminator fit in *size / 2 units.
    uint32_t units = *size / 2;
    const uint32_t rc = copyOut<char16_t>(text, buffer, &units, SizeReport::kOnlyTooSmall);
    // Converts the needed units back to bytes. A text of 10 units needs 11 with its terminator:
    // with *size 20, units is 10, the copy is refused, units becomes 11 and *size 22. An odd size
    // is rounded down, so 21 also counts as 10 units.
    if (rc == kBufferTooSmall) *size = units * 2;
    return rc;
}

uint32_t hlxAD_SetInstallStateDword(uint32_t itemId, uint32_t value) {
    const InstallNumber* row = installNumber(itemId);
    if (row == nullptr) return kItemNotServed;
    return PiInstallKey().setAttributeDword(row->name, value);
}

uint32_t hlxAD_GetInstallStateDword(uint32_t itemId, uint32_t* value) {
    if (value == nullptr) return kNullPointer;
    const InstallNumber* row = installNumber(itemId);
    if (row == nullptr) return kItemNotServed;
    // The default passed in and the number compared below must come from the same row; a different
    // default would be returned as if it had been stored.
    const uint32_t read = PiInstallKey().getAttributeDword(row->name, kLookupConfigured, row->missing);
    if (read == row->missing) return kValueMissing;
    *value = read;
    return kOk;
}

uint32_t hlxAD_SetInstallStateString(uint32_t itemId, const char* text) {
    if (text == nullptr) return kNullPointer;
    if (itemId != kItemPluginFailed) return kItemNotServed;
    return PiInstallKey().setAttribute("Plugin Failed", text);
}

uint32_t hlxAD_GetInstallStateString(uint32_t itemId, char* buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr) return kNullPointer;
    if (itemId != kItemPluginFailed) return kItemNotServed;
    PiString text;
    PiInstallKey().getAttribute(text, "Plugin Failed", kLookupConfigured, "");
    // Storing an empty text with hlxAD_SetInstallStateString therefore makes later reads report
    // the value as missing.
    if (text.empty()) return kValueMissing;
    return copyOut<char>(text, buffer, size, SizeReport::kOnlyTooSmall);
}

}  // extern "C"
