/*
 * Turns a component id into its key name, its registry paths and open registry keys. The path
 * calls end in copyPath and the opening calls in openComponentKey; both build the path with
 * componentPath, so the path reported for a root with prefix 1 is the one that gets opened under
 * it. The name calls skip this and go straight to the component table, which is why they return
 * the unknown-id code itself. Clearing the Volatile trees uses two fixed paths that must match
 * what the builders produce.
 */
#include "admin/components.h"

#include <cstring>
#include <string>
#include <string_view>

#include "admin/admin_text.h"
#include "config/component_table.h"
#include "config/installed_components.h"
#include "config/config_words.h"
#include "config/registry_primitives.h"
#include "os/last_error.h"
#include "os/registry.h"
#include "os/win_errors.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"

namespace hlx::admin {

using hlx::config::componentKeyName;

namespace {

// These two paths must stay equal to productTree(root, 1) plus "Volatile" for their root. If one
// side changes alone, hlxAD_ClearVolatileKeys deletes a different tree from the one
// openComponentKey fills.
constexpr char16_t kMachineVolatileTree[] = u"Software\\VYR\\Velmora\\CurrentVersion\\Volatile";
constexpr char16_t kUserVolatileTree[] = u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Volatile";
constexpr uint32_t kComponentWithInstallTree = 25;

// The names are ASCII (component_table.h), so every ANSI code page narrows them unit by unit.
std::string narrowAscii(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// A prefix of exactly 1 adds "Software\"; 0, 2 or another value leaves it out. HKEY_LOCAL_MACHINE
// with 1 gives "Software\VYR\Velmora\CurrentVersion\", HKEY_CURRENT_USER with 0 gives "VYR\Velmora
// Quenda\CurrentVersion\". The result ends in a backslash, so callers append the next key name
// directly.
std::u16string productTree(hlx::os::HKEY root, uint32_t prefix) {
    std::u16string path = prefix == 1 ? u"Software\\VYR\\" : u"VYR\\";
    path += root == hlx::os::kHkeyLocalMachine ? u"Velmora" : u"Velmora Quenda";
    return path + u"\\CurrentVersion\\";
}

// The path of the component key or of its Volatile key; false (with the lookup's code as the last
// error) for an id without a name.
bool componentPath(hlx::os::HKEY root, uint32_t componentId, uint32_t prefix, bool volatileKey, std::u16string* path) {
    // The lookup comes first, so *path keeps its old content when the id has no name.
    const char16_t* name = componentKeyName(componentId);
    if (name == nullptr) {
        hlx::os::setLastError(kUnknownComponent);
        return false;
    }
    *path = productTree(root, prefix);
    // The Volatile test has to come first: the extra level for id 25 belongs to its ordinary key,
    // while its volatile key sits directly below "Volatile" like the others.
    if (volatileKey) {
        *path += u"Volatile\\";
    } else if (componentId == kComponentWithInstallTree) {
        *path += u"Selectively_Installable_Components\\";
    }
    *path += name;
    return true;
}

// Char picks the output form. Any root is accepted here, and one other than HKEY_LOCAL_MACHINE
// gets the per-user product name, whereas openComponentKey refuses roots it does not know.
template <class Char>
uint32_t copyPath(hlx::os::HKEY root, uint32_t componentId, Char* buffer, uint32_t* size, uint32_t prefix,
                  bool volatileKey) {
    if (buffer == nullptr || size == nullptr) return kNullPointer;
    std::u16string path;
    if (!componentPath(root, componentId, prefix, volatileKey, &path)) return kGeneralFailure;
    // The path is built wide in both cases and narrowed at the end. Being ASCII, it has the same
    // number of characters in both forms, so the reported size agrees too.
    if constexpr (sizeof(Char) == 1) {
        const std::string narrow = narrowAscii(path);
        return copyOut<char>(narrow, buffer, size, SizeReport::kAlways);
    } else {
        return copyOut<char16_t>(path, buffer, size, SizeReport::kAlways);
    }
}

// The two roots behave differently: a machine key must already exist, while a per-user key is
// created when it is missing. On success the caller owns *key and has to close it.
uint32_t openComponentKey(hlx::os::HKEY root, uint32_t componentId, uint32_t access, hlx::os::HKEY* key,
                          bool volatileKey) {
    // Checked before the id, so a wrong root gives the invalid-handle code and leaves the thread's
    // last error alone, even when the id is unknown as well.
    if (root != hlx::os::kHkeyCurrentUser && root != hlx::os::kHkeyLocalMachine) return hlx::os::err::kInvalidHandle;
    std::u16string path;
    if (!componentPath(root, componentId, 1, volatileKey, &path)) return kGeneralFailure;
    if (root == hlx::os::kHkeyLocalMachine) return hlx::os::regOpenKeyExW(root, path.c_str(), 0, access, key);
    if (volatileKey) {
        // Missing keys take the options of the key that is created: the product tree above "Volatile"
        // is made an ordinary key first, or it would be volatile (lost at a restart) and every ordinary
        // key below it refused.
        hlx::os::HKEY tree = 0;
        const std::u16string parent = productTree(root, 1);
        uint32_t rc = hlx::os::regCreateKeyExW(root, parent.c_str(), nullptr, hlx::os::reg::kOptionNonVolatile,
                                               hlx::os::reg::kCreateSubKey, nullptr, &tree, nullptr);
        if (rc != 0) return rc;
        // The ordinary tree merely has to exist; this handle is not used for the creation below,
        // which starts again from the root.
        hlx::os::regCloseKey(tree);
    }
    // An existing key is simply opened, and the option then has no effect on it. When "Volatile"
    // itself is missing, it is created here along with the component's key and is volatile too.
    return hlx::os::regCreateKeyExW(root, path.c_str(), nullptr,
                                    volatileKey ? hlx::os::reg::kOptionVolatile : hlx::os::reg::kOptionNonVolatile,
                                    access, nullptr, key, nullptr);
}

}  // namespace

uint32_t getComponentNameW(uint32_t componentId, char16_t* buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr) return kNullPointer;
    const char16_t* name = componentKeyName(componentId);
    if (name == nullptr) return kUnknownComponent;
    return copyOut<char16_t>(name, buffer, size, SizeReport::kAlways);
}

uint32_t getComponentVolatileKeyPathW(hlx::os::HKEY root, uint32_t componentId, char16_t* buffer, uint32_t* size,
                                      uint32_t prefix) {
    return copyPath(root, componentId, buffer, size, prefix, true);
}

}  // namespace hlx::admin

using namespace hlx::admin;

extern "C" {

uint32_t hlxAD_GetComponentName(uint32_t componentId, char* buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr) return kNullPointer;
    const char16_t* name = componentKeyName(componentId);
    if (name == nullptr) return kUnknownComponent;
    const std::string narrow = narrowAscii(name);
    return copyOut<char>(narrow, buffer, size, SizeReport::kAlways);
}

uint32_t hlxAD_IsComponentInstalled(uint32_t componentId, uint32_t* installed) {
    hlx::service::CallFrameRc frame(dTraceConfig, "IsComponentInstalled");
    return traced(frame, [&]() -> uint32_t {
        return hlx::config::isComponentInstalled(componentId, installed);
    });
}

uint32_t hlxAD_GetComponentKeyPath(hlx::os::HKEY root, uint32_t componentId, char* buffer, uint32_t* size,
                                   uint32_t prefix) {
    return copyPath(root, componentId, buffer, size, prefix, false);
}

uint32_t hlxAD_GetComponentKeyPathW(hlx::os::HKEY root, uint32_t componentId, char16_t* buffer, uint32_t* size,
                                    uint32_t prefix) {
    return copyPath(root, componentId, buffer, size, prefix, false);
}

uint32_t hlxAD_GetComponentVolatileKeyPath(hlx::os::HKEY root, uint32_t componentId, char* buffer, uint32_t* size,
                                           uint32_t prefix) {
    return copyPath(root, componentId, buffer, size, prefix, true);
}

// The unnamed third argument is ignored; the access mask goes to the registry call unchanged.
uint32_t hlxAD_OpenComponentKey(hlx::os::HKEY root, uint32_t componentId, uint32_t, uint32_t access,
                                hlx::os::HKEY* key) {
    return openComponentKey(root, componentId, access, key, false);
}

uint32_t hlxAD_OpenComponentVolatileKeyW(hlx::os::HKEY root, uint32_t componentId, uint32_t, uint32_t access,
                                         hlx::os::HKEY* key) {
    return openComponentKey(root, componentId, access, key, true);
}

// The result is the code of the per-user tree; the machine tree is cleared first and its code is
// not part of the answer.
uint32_t hlxAD_ClearVolatileKeys() {
    deleteKeyTreeW(hlx::os::kHkeyLocalMachine, kMachineVolatileTree);
    return deleteKeyTreeW(hlx::os::kHkeyCurrentUser, kUserVolatileTree);
}

}  // extern "C"
