// The usage counts of the three service logs, raised when the runtime block switches a log's service
// type on and lowered when it switches it off.
//
// The counts belong to the service settings (ServiceUsageKey, log index 0 history log, 1 detail
// trace, 2 entry/exit trace). Until the service settings are built into the library no count is kept:
// the change goes to the installed recorder, which is none by default; tests install one.
#pragma once

#include <cstdint>

namespace hlx::service {

// The log index of service type 1, 2 or 3 (0, 1, 2); false for other types.
inline constexpr bool usageLogIndex(uint32_t serviceType, uint32_t* logIndex) {
    if (serviceType < 1 || serviceType > 3) return false;
    *logIndex = serviceType - 1;
    return true;
}

using UsageCountRecorder = void (*)(uint32_t logIndex, bool raise);

// Installs the recorder (null: none) and returns the previous one.
UsageCountRecorder setUsageCountRecorder(UsageCountRecorder recorder);

// Raises (or lowers) the usage count of the log.
void changeUsageCount(uint32_t logIndex, bool raise);

}  // namespace hlx::service
