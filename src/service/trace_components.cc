/*
 * Gives the trace components their numbers and names: a table maps row numbers to narrow and wide
 * names, traceComponentIndex searches the narrow ones for a caller's text, and componentFilterText
 * joins the wide ones whose flags are set. Both functions take the row number as the component
 * number, so inserting or moving a row renumbers the components after it.
 */
#include "service/trace_components.h"

namespace hlx::service {

const TraceComponentRow traceComponentTable[kTraceComponentCount] = {
    {"ALL", u"ALL"},
    {"Unknown", u"Unknown"},
    {"Administration", u"Administration"},
    {"Incoming Remote Command", u"Incoming Remote Command"},
    {"File Systems", u"File Systems"},
    {"Configuration", u"Configuration"},
    {"Communication", u"Communication"},
    {"Comm-API", u"Comm-API"},
    {"Comm-SPI", u"Comm-SPI"},
    {"Comm-System", u"Comm-System"},
    {"Comm-Base", u"Comm-Base"},
    {"Data Access", u"Data Access"},
    {"Data Queues", u"Data Queues"},
    {"Data Transforms", u"Data Transforms"},
    {"Install", u"Install"},
    {nullptr, nullptr},
    {"Migration", u"Migration"},
    {"NLS", u"NLS"},
    {"Network Print", u"Network Print"},
    {"Net2 Print", u"Net2 Print"},
    {"Network Provider", u"Network Provider"},
    {"ODBC", u"ODBC"},
    {"ODBC-Driver Manager", u"ODBC-Driver Manager"},
    {"ODBC-Error", u"ODBC-Error"},
    {"Emulator", u"Emulator"},
    {"Remote Command", u"Remote Command"},
    {"Service", u"Service"},
    {"Security", u"Security"},
    {"Data Transfer", u"Data Transfer"},
    {"User Interface", u"User Interface"},
    {"Update", u"Update"},
    {"Kestrane", u"Kestrane"},
    {"Reserved1", u"Reserved1"},
    {"Reserved2", u"Reserved2"},
    {"Reserved3", u"Reserved3"},
    {"Reserved4", u"Reserved4"},
    {"Reserved5", u"Reserved5"},
    {"Reserved6", u"Reserved6"},
    {"Reserved7", u"Reserved7"},
    {"Reserved8", u"Reserved8"},
};

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringAsciiCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (asciiLower(*a) != asciiLower(*b)) return false;
    }
    // The loop ends when either text does; the two are equal only if both ended here, so "Comm"
    // does not match "Comm-API".
    return *a == *b;
}

}  // namespace

uint32_t traceComponentIndex(const char* component) {
    if (component == nullptr) return 0;
    for (uint32_t row = 0; row < kTraceComponentCount; ++row) {
        const char* name = traceComponentTable[row].name;
        if (name != nullptr && equalIgnoringAsciiCase(component, name)) return row;
    }
    // 0 is also the row of "ALL", so a caller cannot tell an unknown name from that one by the
    // result.
    return 0;
}

}  // namespace hlx::service

PiWString componentFilterText(const uint8_t flags[hlx::service::kTraceComponentCount]) {
    using hlx::service::traceComponentTable;
    if (flags[0] != 0) return PiWString(traceComponentTable[0].wideName);
    PiWString text;
    for (uint32_t row = 1; row < hlx::service::kTraceComponentCount; ++row) {
        // Row 15 has no name: a set flag there adds nothing, not even a separator. Flags 7 and 17
        // give "Comm-API, NLS".
        if (flags[row] == 0 || traceComponentTable[row].wideName == nullptr) continue;
        if (!text.empty()) text += u", ";
        text += traceComponentTable[row].wideName;
    }
    return text;
}
