// The security object's flows that a system object runs: signon, a forced new validation, the check
// of a user ID and password, the password changes and profile tokens.
//
// The system object calls them only through this record, so that tests can stand in for the host's
// answers (a signon that fails, one that succeeds without a host) and count the calls. By default
// each member runs the security object's own flow; where the security object offers none yet the
// default answers 8999, and a forced validation only marks the object for a new one. Installed
// records live as long as the library; install before the first connect (at load, or in tests).
#pragma once

#include <cstdint>

class PiSySec;

namespace hlx::comm {

struct SecurityFlows {
    uint32_t (*signon)(PiSySec& sec);
    void (*forceValidate)(PiSySec& sec);
    uint32_t (*verifyUserIDPasswordW)(PiSySec& sec, const char16_t* userId, const char16_t* password);
    uint32_t (*changePasswordW)(PiSySec& sec, const char16_t* userId, const char16_t* oldPassword,
                                const char16_t* newPassword);
    uint32_t (*changePasswordPromptW)(PiSySec& sec, const char16_t* userId);
    uint32_t (*generateProfileToken)(PiSySec& sec, uint8_t type, uint32_t timeout, const uint8_t* existingToken,
                                     uint8_t* token);
};

// Installs the record (null: the default; a null member takes the default's); returns the previous.
const SecurityFlows* setSecurityFlows(const SecurityFlows* flows);
// The flows in force, every member set.
const SecurityFlows& securityFlows();

}  // namespace hlx::comm
