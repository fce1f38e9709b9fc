/*
 * Carries the trace configuration into the process's trace-control block. readCommTraceSettings
 * first collects every value into locals, switching the key's scope as it goes, then stores them
 * in the block and finally moves the change counter. The scope left on the key by one step decides
 * where the following reads look, so the order of the reads matters.
 */
#include "service/settings/comm_trace_settings.h"

#include <bit>
#include <cstring>
#include <cwctype>
#include <string>

#include "platform/byte_order.h"
#include "platform/pi_co_process.h"
#include "service/comm_trace_file.h"
#include "service/settings/comm_trace_cfg.h"
#include "service/trace_components.h"

namespace ct = hlx::service::commtrace;

PiWString& toUpperString(PiWString& text) {
    for (char16_t& unit : text) unit = static_cast<char16_t>(std::towupper(static_cast<wint_t>(unit)));
    return text;
}

void parseTraceFilter(const std::vector<PiWString>& names, uint8_t flags[ct::kFilterSize]) {
    std::memset(flags, 0, ct::kFilterSize);
    for (const PiWString& name : names) {
        PiWString upperName = name;
        toUpperString(upperName);
        // Row 0 doubles as the answer for no match. A name equal to row 5 sets flags[5], an
        // unknown one sets flags[0]. The row number indexes the flags, so the table must not have
        // more rows than kFilterSize.
        uint32_t matched = 0;
        for (uint32_t row = 0; row < hlx::service::kTraceComponentCount; ++row) {
            const char16_t* rowName = hlx::service::traceComponentTable[row].wideName;
            if (rowName == nullptr) continue;
            PiWString upperRow(rowName);
            if (toUpperString(upperRow) == upperName) {
                matched = row;
                break;
            }
        }
        flags[matched] = 1;
    }
}

namespace hlx::service {

void bumpChangeCounter(uint8_t* block) {
    static_assert(std::endian::native == std::endian::little, "the counter is a little-endian word");
    using Word32 __attribute__((may_alias)) = uint32_t;
    // The release half keeps the field stores before the increment for a reader that loads the
    // counter with acquire. The may_alias type permits word access to a byte block.
    __atomic_add_fetch(reinterpret_cast<Word32*>(block + ct::kChangeCounter), 1u, __ATOMIC_ACQ_REL);
}

}  // namespace hlx::service

namespace {

bool isExemptProcess() {
    char name[261] = {};
    PiCoProcess().exename(name, sizeof name);
    std::string lower(name);
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower.find("hlxcotrc") != std::string::npos;
}

}  // namespace

void readCommTraceSettings(CommTraceFile& file) {
    uint8_t* block = file.block();
    if (block == nullptr) return;
    CommTraceCfg cfg;
    cfg.key().setScope(2);
    uint32_t on = cfg.getDword("HLXCoTrace", 0);
    if (on == 0) {
        cfg.key().setScope(0);
        on = cfg.getDword("HLXCoTrace", 0);
    }
    // Only the switch is forced off; the other options are still read and stored.
    if (isExemptProcess()) on = 0;

    uint8_t filter[ct::kFilterSize];
    parseTraceFilter(cfg.getFilter(), filter);
    uint32_t wrapSize = cfg.getDword("HLXCoTraceWrapSize", 100);
    uint8_t ssl = cfg.getDword("HLXCoTraceSSL", 0) != 0 ? 1 : 0;
    // The folder comes from the user's own tree whatever tree gave the switch.
    cfg.key().setScope(0);
    // Must come after the scope is set back to 0, because the folder and its default both depend
    // on the key's scope at this moment.
    PiWString path = cfg.getFilePath();
    if (path.size() > ct::kPathUnits - 1) path.resize(ct::kPathUnits - 1);

    block[ct::kOnFlag] = on != 0 ? 1 : 0;
    hlx::platform::put32le(block + ct::kWrapSize, wrapSize);
    std::memcpy(block + ct::kFilter, filter, ct::kFilterSize);
    block[ct::kSslFlag] = ssl;
    // Units past the path's end are zeroed, which wipes a longer earlier path and, thanks to the
    // cut above, leaves at least one terminator.
    for (uint32_t unit = 0; unit < ct::kPathUnits; ++unit) {
        uint16_t value = unit < path.size() ? static_cast<uint16_t>(path[unit]) : 0;
        hlx::platform::put16le(block + ct::kPath + 2 * unit, value);
    }
    hlx::service::bumpChangeCounter(block);
}

namespace hlx::platform {

void loadCommTraceSettings() { readCommTraceSettings(commTraceFile); }

}  // namespace hlx::platform
