#include "platform/pi_security_descriptor.h"

namespace {

// Permission triplets (read 4, write 2, execute or enter 1).
constexpr uint32_t kTripletRead = 4;
constexpr uint32_t kTripletWrite = 2;
constexpr uint32_t kTripletAll = 7;

// The permission triplet that a trustee's access class grants. Changing permissions (write DAC) is no
// bit: POSIX lets only the owner and root change a mode, whoever the bits name. A registry key has no
// execute right: read is reading values and sub-keys, write is setting values, creating sub-keys and
// deleting.
uint32_t tripletOf(uint32_t objectKind, uint32_t accessClass) {
    if (objectKind == PiSecurityDescriptor::kRegistryKey) {
        if (accessClass == PiSecurityDescriptor::kRead) return kTripletRead;
        if (accessClass == PiSecurityDescriptor::kFullControl) return kTripletRead | kTripletWrite;
    } else if (objectKind == PiSecurityDescriptor::kFileOrDirectory) {
        if (accessClass == PiSecurityDescriptor::kRead) return kTripletRead | 1;
        if (accessClass == PiSecurityDescriptor::kFullControl) return kTripletAll;
    }
    return 0;
}

}  // namespace

namespace hlx::platform {

bool accessSpecFor(uint32_t objectKind, uint32_t inheritFlag, uint32_t administrators, uint32_t authenticatedUsers,
                   uint32_t everyone, uint32_t localSystem, uint32_t creator, bool creatorIsRoot,
                   hlx::os::AccessSpec* spec) {
    constexpr uint32_t kNoEntry = PiSecurityDescriptor::kNoEntry;
    if (administrators == kNoEntry && authenticatedUsers == kNoEntry && everyone == kNoEntry &&
        localSystem == kNoEntry) {
        return false;  // no access list: the default access
    }
    // Every other local user is an authenticated user and one of everyone.
    uint32_t others = tripletOf(objectKind, everyone) | tripletOf(objectKind, authenticatedUsers);
    // The creating user is one of them too, and an administrator and the local system when it is root.
    uint32_t owner = others;
    if (creatorIsRoot) owner |= tripletOf(objectKind, administrators) | tripletOf(objectKind, localSystem);
    spec->owner = creator;
    spec->mode = (owner << 6) | (others << 3) | others;
    if ((others & kTripletWrite) != 0) spec->mode |= hlx::os::kRestrictedDelete;
    spec->inheritable = inheritFlag == 1;
    return true;
}

}  // namespace hlx::platform

PiSecurityDescriptor::PiSecurityDescriptor(uint32_t objectKind, uint32_t inheritFlag, uint32_t administrators,
                                           uint32_t authenticatedUsers, uint32_t everyone, uint32_t localSystem)
    : built_(hlx::platform::accessSpecFor(objectKind, inheritFlag, administrators, authenticatedUsers, everyone,
                                          localSystem, hlx::os::effectiveUserId(), hlx::os::isSuperUser(),
                                          &spec_)) {}

PiSecurityDescriptor::~PiSecurityDescriptor() = default;

uint32_t PiSecurityDescriptor::applyToKey(hlx::os::HKEY key) {
    return hlx::os::setRegistryKeyAccess(key, built_ ? &spec_ : nullptr);
}

const hlx::os::AccessSpec* PiSecurityDescriptor::securityAttributes() const { return built_ ? &spec_ : nullptr; }

