// Host messages of signon-server replies: each 0x112B code point becomes a message of the history
// log. The code point is outside input: its seven length-prefixed fields are checked against it
// before any is taken, and a code point whose fields run past it is refused whole.
#include <array>
#include <span>

#include "nls/convert/ebcdic_us_table.h"
#include "nls/convert/nl_ccsids.h"
#include "os/code_pages.h"
#include "platform/byte_order.h"
#include "security/signon_codes.h"
#include "security/signon_layout.h"
#include "security/sock.h"
#include "service/sv_message.h"
#include "service/trace_stream.h"

using hlx::platform::get16be;
using hlx::platform::get32be;
namespace so = hlx::signon;

namespace {

// A field as text in the process's ANSI code page: converted from its CCSID when it has one, else
// as received. CCSID 37 converts through its own table (the code-page layer knows only the client's
// pages); a conversion that fails keeps the bytes as received.
PiString fieldText(std::span<const uint8_t> field, uint32_t ccsid) {
    PiString text(reinterpret_cast<const char*>(field.data()), field.size());
    if (ccsid == 0) return text;
    if (ccsid == hlx::nls::kCcsidEbcdicUs) {
        PiWString wide;
        for (uint8_t b : field) wide.push_back(hlx::nls::kEbcdicUsCharacters[b]);
        return wide.toNarrow();
    }
    text.codePage = ccsid;
    PiString converted = text.convert(hlx::os::getACP());
    if (converted.empty() && !text.empty()) {
        converted = PiString(reinterpret_cast<const char*>(field.data()), field.size());
    }
    return converted;
}

}  // namespace

void sock::setSeverity(SvMessage& message, uint16_t severity) {
    const bool known = (severity % 10 == 0 && severity >= 10 && severity <= 90) || severity == 99;
    message.setClass(known ? severity : 0);
}

uint32_t sock::logHostMessages(std::span<const uint8_t> cp) {
    if (cp.size() < so::kMsgFields) return so::kRcInvalidReply;
    const uint32_t ccsidA = get32be(cp.data() + so::kMsgCcsidA);
    const uint32_t ccsidB = get32be(cp.data() + so::kMsgCcsidB);
    const uint16_t severity = get16be(cp.data() + so::kMsgSeverity);
    std::array<std::span<const uint8_t>, so::kMsgFieldCount> fields;
    size_t offset = so::kMsgFields;
    for (auto& field : fields) {
        if (cp.size() - offset < 4) return so::kRcInvalidReply;
        const uint32_t n = get32be(cp.data() + offset);
        offset += 4;
        if (n > cp.size() - offset) return so::kRcInvalidReply;
        field = cp.subspan(offset, n);
        offset += n;
    }
    const uint32_t hostCcsid = ccsidReturned_ ? serverCCSID_ : 0;
    const uint32_t ccsids[so::kMsgFieldCount] = {hostCcsid, hostCcsid, hostCcsid, hostCcsid, ccsidA, ccsidB, ccsidA};
    std::array<PiString, so::kMsgFieldCount> text;
    for (size_t i = 0; i < so::kMsgFieldCount; ++i) text[i] = fieldText(fields[i], ccsids[i]);

    SvMessage message("Velmora", "Security", 0u);
    if (!fields[4].empty()) {
        message.setText(std::string(text[1].c_str()) + " - " + text[4].c_str());
        message.setSubstData(fields[5].data(), static_cast<uint32_t>(fields[5].size()));
    } else {
        message.setText(std::string(text[5].c_str()));
    }
    setSeverity(message, severity);
    message.setFileName(text[2].toWide());
    message.setLibName(text[3].toWide());
    message.setExtraText(text[6].c_str());
    message.log(0);
    return 0;
}

void sock::logDeferredMessages() {
    for (const DeferredHostMessage& cp : hostMessages_) logHostMessages(cp);
    hostMessages_.clear();
}
