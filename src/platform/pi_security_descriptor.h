// PiSecurityDescriptor: the access that the library gives to the registry keys and directories it
// creates, stated per trustee as an access class.
//
// On Linux the descriptor is built into an access spec (os/access_spec.h): the creating user owns the
// object, and the trustees' rights become POSIX permission bits. Administrators and the local system
// are root, which POSIX never checks against the bits; Everyone and Authenticated Users are every local
// user. The constructor never fails: when nothing is built (every class 1), securityAttributes() is
// null and objects are created with the default (private) access.
#pragma once

#include <cstdint>

#include "os/access_spec.h"
#include "os/registry_roots.h"
#include "os/win_types.h"

class HLX_EXPORT PiSecurityDescriptor {
public:
    // Object kinds.
    static constexpr uint32_t kRegistryKey = 0;
    static constexpr uint32_t kFileOrDirectory = 1;
    // Access classes.
    static constexpr uint32_t kGrantsNothing = 0;
    static constexpr uint32_t kNoEntry = 1;
    static constexpr uint32_t kRead = 2;
    static constexpr uint32_t kFullControl = 3;
    static constexpr uint32_t kChangePermissions = 4;

    // inheritFlag 1: what is created below the object takes the same access.
    PiSecurityDescriptor(uint32_t objectKind, uint32_t inheritFlag, uint32_t administrators,
                         uint32_t authenticatedUsers, uint32_t everyone, uint32_t localSystem);
    ~PiSecurityDescriptor();
    PiSecurityDescriptor(const PiSecurityDescriptor&) = delete;
    PiSecurityDescriptor& operator=(const PiSecurityDescriptor&) = delete;

    // Gives the open key the built access; 87 when nothing was built, else the registry's result.
    uint32_t applyToKey(hlx::os::HKEY key);

    // The access to create a key or a directory with, or null when nothing was built.
    const hlx::os::AccessSpec* securityAttributes() const;

private:
    hlx::os::AccessSpec spec_;  // before built_, which the constructor computes into spec_
    bool built_;
};

namespace hlx::platform {

// The access spec of a descriptor's classes for objects created by `creator` (root or not). Every
// class 1 gives nothing (false).
bool accessSpecFor(uint32_t objectKind, uint32_t inheritFlag, uint32_t administrators, uint32_t authenticatedUsers,
                   uint32_t everyone, uint32_t localSystem, uint32_t creator, bool creatorIsRoot,
                   hlx::os::AccessSpec* spec);

}  // namespace hlx::platform
