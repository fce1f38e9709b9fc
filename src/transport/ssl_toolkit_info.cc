#include "transport/ssl_toolkit_info.h"

#include "os/registry.h"
#include "transport/pi_co_ssl_cfg.h"
#include "transport/transport_codes.h"

namespace hlx::transport {

namespace {

constexpr uint32_t kLibPathCapacity = 261;

// Opens the toolkit's key for reading; false when it is not there.
bool openToolkitKey(hlx::os::HKEY* key) {
    return hlx::os::regOpenKeyExA(hlx::os::kHkeyLocalMachine, kToolkitKey, 0, hlx::os::reg::kRead, key) == 0;
}

}  // namespace

uint32_t sslLibraryDirectory(PiString& directory) {
    directory.clear();
    hlx::os::HKEY key = 0;
    if (!openToolkitKey(&key)) return kSslNotInstalled;
    char buffer[kLibPathCapacity] = {};
    uint32_t size = sizeof(buffer);
    uint32_t type = 0;
    uint32_t rc = hlx::os::regQueryValueExA(key, "LibPath", &type, reinterpret_cast<uint8_t*>(buffer), &size);
    hlx::os::regCloseKey(key);
    if (rc != 0 || type != hlx::os::reg::kSz) return kSslNotInstalled;
    buffer[sizeof(buffer) - 1] = '\0';
    directory = buffer;
    return 0;
}

uint32_t sslKeyDatabaseFiles(PiString& keyDatabase, PiString& stashFile) {
    keyDatabase.clear();
    stashFile.clear();
    hlx::os::HKEY key = 0;
    if (!openToolkitKey(&key)) return kSslNotInstalled;
    hlx::os::regCloseKey(key);
    PiCoSslCfg config;
    config.getKeyDatabaseFiles(keyDatabase, stashFile);
    return 0;
}

}  // namespace hlx::transport
