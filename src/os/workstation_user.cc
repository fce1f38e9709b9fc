/*
 * Asks the Kerberos library for its default realm and widens it unit by unit, leaving the domain
 * empty on failure.
 */
#include "os/workstation_user.h"

#include <krb5.h>

namespace hlx::os {

uint32_t workstationLogonDomain(std::u16string* domain) {
    constexpr uint32_t kNoSuchDomain = 1355;
    constexpr uint32_t kNotEnoughMemory = 8;
    domain->clear();
    krb5_context context = nullptr;
    if (krb5_init_context(&context) != 0) return kNotEnoughMemory;
    char* realm = nullptr;
    uint32_t rc = kNoSuchDomain;
    if (krb5_get_default_realm(context, &realm) == 0 && realm != nullptr && realm[0] != '\0') {
        // Realm names are ASCII text.
        for (const char* c = realm; *c != '\0'; ++c) domain->push_back(static_cast<unsigned char>(*c));
        rc = 0;
    }
    // The realm is released before the context, because the release call still needs that context.
    if (realm != nullptr) krb5_free_default_realm(context, realm);
    krb5_free_context(context);
    return rc;
}

}  // namespace hlx::os
