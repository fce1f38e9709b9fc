// Access specs: what a Windows security descriptor of the library becomes on Linux.
//
// Windows grants rights to trustees through an access list; here an object (a directory, a registry
// key of the stand-in) has an owner and POSIX permission bits. The library's security descriptors
// (PiSecurityDescriptor) are built into an AccessSpec, which the code that creates directories and
// registry keys applies. Only the owner of an object (or root) may change its access, as POSIX has it:
// applying an access rule to another user's object is refused with 5.
#pragma once

#include <cstdint>
#include <string>

#include "os/registry_roots.h"

namespace hlx::os {

struct AccessSpec {
    uint32_t owner = 0;         // the user that owns what is created (the creating process's user)
    uint32_t mode = 0;          // permission bits: owner, group and other triplets, and kRestrictedDelete
    bool inheritable = false;   // what is created below the object takes the same spec
};

// Set with write access for group or other: a user may remove or rename only his own entries (the
// directory's sticky bit).
inline constexpr uint32_t kRestrictedDelete = 01000;

// The effective user of the process, and whether it is root.
uint32_t effectiveUserId();
bool isSuperUser();

// CreateDirectory with security attributes: creates one directory (its parent must exist: 3
// otherwise; 183 when the name exists) with the access rule's mode, not narrowed by the umask, or,
// without a rule, private to the user (0700). Returns 0 or a Windows error code.
uint32_t createDirectory(const std::string& path, const AccessSpec* spec);

// Gives an existing directory the access rule's mode. Refuses a symbolic link or a file that is not a
// directory (267) and a directory that the calling user does not own (5).
uint32_t applyAccessToDirectory(const std::string& path, const AccessSpec& spec);

// Gives an open registry key the access rule (the registry stand-in applies it by the rules of the
// key's store); a null rule is 87, as a null descriptor is on Windows. Returns 0 or a Windows error code.
uint32_t setRegistryKeyAccess(HKEY key, const AccessSpec* spec);

}  // namespace hlx::os
