// The trace component table: the names and numbers of every trace component.
//
// Row n is component n; each row holds the name as narrow and as wide text. Row 0 "ALL" stands for
// every component in the communications trace filter; row 15 has no name and never matches.
#pragma once

#include <cstdint>

#include "platform/pi_string.h"

namespace hlx::service {

inline constexpr uint32_t kTraceComponentCount = 40;

struct TraceComponentRow {
    const char* name;
    const char16_t* wideName;
};

extern const TraceComponentRow traceComponentTable[kTraceComponentCount];

// The row whose narrow name equals the text ignoring ASCII case; no match and null give 0.
uint32_t traceComponentIndex(const char* component);

}  // namespace hlx::service

// The filter as text: "ALL" when flag 0 is set, else the names of the set rows joined with ", ".
PiWString componentFilterText(const uint8_t flags[hlx::service::kTraceComponentCount]);
