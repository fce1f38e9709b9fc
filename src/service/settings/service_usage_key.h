// ServiceUsageKey: how many switches of the shared runtime block have the three service files' service
// types on ("Usage count" below "Service\HistoryLog", "...\DetailTrace", "...\EntryExitTrace" of the
// all-users tree, in its "\Volatile" section, so that the counts vanish at a restart).
//
// The file index is 0 for the history log, 1 for the detail trace, 2 for the entry/exit trace; any
// other index does nothing. The machine's tree is written by its owner only: for an ordinary user the
// writes fail (5) and the counts stay as they are, as for a Windows user without administrator rights;
// the callers do not look at the result. The count is read, changed and written back without a lock.
#pragma once

#include <cstdint>

#include "config/pi_config_key_base.h"
#include "os/win_types.h"

class HLX_EXPORT ServiceUsageKey : public PiConfigKeyBase {
public:
    ServiceUsageKey();
    ~ServiceUsageKey() override;

    // A negative count counts as 0; the result is the write's code (0 when nothing was written).
    uint32_t incrementUsageCount(uint32_t fileIndex);
    // A count of 1 or more is lowered by 1, a negative one written as 0, 0 left alone.
    uint32_t decrementUsageCount(uint32_t fileIndex);
    // The count, 0 when it is negative or missing.
    uint32_t getUsageCount(uint32_t fileIndex);

private:
    bool selectFile(uint32_t fileIndex);
    int32_t storedCount() const;
};
