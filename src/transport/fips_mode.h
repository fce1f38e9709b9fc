// The process-wide FIPS mode word: 99 not yet fixed, 0 off, 1 on, 2 on but unavailable.
//
// Fixed once from the "FIPS Mode" security setting (requests 0 and 3) or from the request itself;
// afterwards it changes only from 1 to 2 (request 3) or back to 99 (fipsModeReset). Concurrent first
// requests agree on one value.
#pragma once

#include <cstdint>

#include "os/win_types.h"

HLX_EXPORT uint32_t fipsModeGetAndLock(uint32_t request);
HLX_EXPORT uint32_t fipsModeGet();
HLX_EXPORT void fipsModeReset();
