// The provider interfaces of the layers, registered when the library loads.
//
// A lower layer reaches a higher one only through a small interface that the higher layer implements
// and registers (docs/ARCHITECTURE.md, "Layers"). The entry, which sits above every layer, makes the
// registrations, in layer order, before any other static object of the library is built; each
// registration only stores a pointer.
#include "admin/admin_providers.h"
#include "comm/comm_providers.h"
#include "config/config_providers.h"
#include "nls/nls_providers.h"
#include "os/init_order.h"
#include "service/settings/settings_providers.h"

namespace {

struct ProviderRegistrations {
    ProviderRegistrations() {
        registerConfigProviders();
        registerServiceSettingsProviders();
        registerCommProviders();
        registerNlsProviders();
        registerAdminProviders();
    }
};

ProviderRegistrations registrations __attribute__((init_priority(hlx::init::kProviderRegistrations)));

}  // namespace
