// The component filter as the all-users writable tree may hold it (any user can write it): any
// UTF-16 text, split at its commas and parsed, sets only flags of 0 or 1, and a list with a name sets
// at least one row.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/pi_config_key_base.h"
#include "service/settings/comm_trace_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PiWString text;
    for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    std::vector<PiWString> names;
    PiConfigKeyBase::splitListW(text, names);
    uint8_t flags[hlx::service::commtrace::kFilterSize];
    parseTraceFilter(names, flags);
    uint32_t set = 0;
    for (uint8_t flag : flags) {
        if (flag > 1) __builtin_trap();
        set += flag;
    }
    if (!names.empty() && set == 0) __builtin_trap();
    return 0;
}
