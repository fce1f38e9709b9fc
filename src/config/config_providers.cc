#include "config/config_providers.h"

#include "config/pi_co_comm_cfg.h"
#include "config/product_config.h"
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

constinit const ProductLevel productLevel;
constinit const LogonUser logonUser;

}  // namespace

void registerConfigProviders() {
    hlx::service::registerProductLevelSource(&productLevel);
    hlx::service::registerLogonUserSource(&logonUser);
}
