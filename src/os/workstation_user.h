// The logon domain of the workstation's user (NetWkstaUserGetInfo, level 1).
//
// On Linux the user's domain for Kerberos is the default realm of the Kerberos configuration
// (KRB5_CONFIG, else the system's): that is what a Windows logon domain names for the Kerberos
// package.
#pragma once

#include <cstdint>
#include <string>

namespace hlx::os {

// 0 with the domain; 1355 (no such domain) when no default realm is configured, 8 when the Kerberos
// library cannot start.
uint32_t workstationLogonDomain(std::u16string* domain);

}  // namespace hlx::os
