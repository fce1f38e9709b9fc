#include "config/config_providers.h"

#include <string>

#include "config/pi_co_comm_cfg.h"
#include "config/product_config.h"
#include "config/product_paths.h"
#include "nls/convert/nl_convert_providers.h"
#include "os/places.h"
#include "service/core_providers.h"

namespace {

class ProductLevel final : public hlx::service::ProductLevelSource {
  public:
    PiString versionReleaseModification() const override { return theProductConfig.getVRM(); }
    PiString fixLevel() const override { return theProductConfig.getCurrentFixLevel(); }
};

class LogonUser final : public hlx::service::LogonUserSource {
  public:
    static_assert(kCapacity == PiCoCommCfg::kUserNameCapacity);
    uint32_t logonUserId(char* user) const override { return PiCoCommCfg().getWindowsLogonUserID(user); }
};

// The directories of the conversion-table files: the common writable directory (where tables are read
// and saved) and the install directory (whose "Shared" folder holds the shipped copies).
std::string commonWritablePath() {
    // The writable-path calls write at most 260 characters of the form (and their terminator).
    char buffer[1024] = {};
    getCommonWritablePath(buffer, nullptr);
    return buffer;
}

std::string installPath() {
    char buffer[1024] = {};
    uint32_t size = sizeof(buffer);
    if (getProductInstallPath(buffer, &size) == 0 && buffer[0] != '\0') return buffer;
    // No recorded install path: the install tree of the places, where the build installs the tables.
    return hlx::os::currentPlaces().install;
}

constinit const ProductLevel productLevel;
constinit const LogonUser logonUser;

}  // namespace

void registerConfigProviders() {
    hlx::service::registerProductLevelSource(&productLevel);
    hlx::service::registerLogonUserSource(&logonUser);
    nlSetPathsProvider({&commonWritablePath, &installPath});
}
