// The public codes of the hlxSY_ calls: mapSecurityRC folds an internal security code into the code
// those calls return. The messages of the codes are the security object's (PiSySec::setError).
#pragma once

#include <cstdint>

namespace hlx::security {

// Codes below 8000 unchanged; the public code of a security code; 4019 for every other code.
uint32_t mapSecurityRC(uint32_t code);

}  // namespace hlx::security
