// The access of a registry key, until the registry stand-in exists: no key can be open yet.
#include "os/access_spec.h"
#include "os/win_errors.h"

namespace hlx::os {

uint32_t setRegistryKeyAccess(HKEY, const AccessSpec* spec) {
    return spec == nullptr ? err::kInvalidParameter : err::kInvalidHandle;
}

}  // namespace hlx::os
