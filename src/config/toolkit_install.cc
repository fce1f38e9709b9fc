/*
 * Writes the toolkit's install data to the machine's registry and reads the default key-database
 * password back. writeToolkitInstall works in a fixed order, first the four toolkit values, then
 * the two installed marks, then the password, and stops at the first failure. What was written
 * before a failure stays, so the marks appear only after all four values were stored.
 */
#include "config/toolkit_install.h"

#include "config/component_table.h"
#include "config/config_words.h"
#include "config/installed_components.h"
#include "config/registry_primitives.h"
#include "os/registry.h"

namespace hlx::config {

namespace {

uint32_t setString(hlx::os::HKEY key, const char* name, const std::string& value) {
    // The size includes the terminating zero, as REG_SZ data should.
    return hlx::os::regSetValueExA(key, name, hlx::os::reg::kSz, reinterpret_cast<const uint8_t*>(value.c_str()),
                                   static_cast<uint32_t>(value.size() + 1));
}

// An existing key is opened rather than refused, so a repeated install overwrites its values.
uint32_t createKey(const char* path, hlx::os::HKEY* key) {
    return hlx::os::regCreateKeyExA(hlx::os::kHkeyLocalMachine, path, nullptr, hlx::os::reg::kOptionNonVolatile,
                                    hlx::os::reg::kAllAccess, nullptr, key, nullptr);
}

// The key itself is the mark: no value is written into it, and the handle is closed at once.
uint32_t markInstalled(uint32_t componentId) {
    const std::u16string path = std::u16string(kInstalledMarkRoot) + componentKeyName(componentId);
    hlx::os::HKEY key = 0;
    const uint32_t rc = hlx::os::regCreateKeyExW(hlx::os::kHkeyLocalMachine, path.c_str(), nullptr,
                                                 hlx::os::reg::kOptionNonVolatile, hlx::os::reg::kAllAccess,
                                                 nullptr, &key, nullptr);
    if (rc == 0) hlx::os::regCloseKey(key);
    return rc;
}

}  // namespace

uint32_t writeToolkitInstall(const ToolkitInstall& install) {
    hlx::os::HKEY key = 0;
    uint32_t rc = createKey(kToolkitKey, &key);
    if (rc != 0) return rc;
    const std::pair<const char*, const std::string*> values[] = {{"InstallPath", &install.installPath},
                                                                 {"LibPath", &install.libPath},
                                                                 {"BinPath", &install.binPath},
                                                                 {"Version", &install.version}};
    for (const auto& [name, value] : values) {
        // After a failure the remaining values are skipped without leaving the loop, so the key is
        // still closed below.
        if (rc == 0) rc = setString(key, name, *value);
    }
    hlx::os::regCloseKey(key);
    if (rc != 0) return rc;
    for (uint32_t component : {kSecureSocketsRuntime, kSecureSocketsLayer}) {
        if ((rc = markInstalled(component)) != 0) return rc;
    }
    // With an empty password the secure-sockets key is not touched, and a password stored earlier
    // remains.
    if (install.defaultKeyDbPassword.empty()) return 0;
    if ((rc = createKey(kSslInstallKey, &key)) != 0) return rc;
    rc = setString(key, kDefaultKeyDbPasswordValue, install.defaultKeyDbPassword);
    hlx::os::regCloseKey(key);
    return rc;
}

bool defaultKeyDbPassword(PiString& password) {
    if (regGetString(kScopeAllUsers, PiString(kSslInstallKey), PiString(kDefaultKeyDbPasswordValue), password) == 0) {
        return true;
    }
    // Cleared so that the caller does not go on with old content of its string.
    password = PiString();
    return false;
}

}  // namespace hlx::config
