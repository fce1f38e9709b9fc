// Host messages of signon-server replies: each 0x112B code point becomes a message of the history
// log. The code point is outside input: its seven length-prefixed fields are checked against it
// before any is taken, and a code point whose fields run past it is dropped whole (with a trace
// line): the reply it came in still stands.
#include <array>
#include <span>
#include <vector>

#include "nls/convert/nl_convert_codes.h"
#include "nls/convert/nl_convert_result.h"
#include "nls/convert/nl_pad_record.h"
#include "nls/convert/pi_nl_converter.h"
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

constexpr uint32_t kCcsidUcs2 = 13488;

// A field as text in the process's ANSI code page: converted from its CCSID to UCS-2 by the
// converter of that pair, then to the ANSI code page; as received when it has no CCSID, or when no
// converter can take it.
PiString fieldText(std::span<const uint8_t> field, uint32_t ccsid) {
    PiString raw(reinterpret_cast<const char*>(field.data()), field.size());
    if (ccsid == 0 || field.empty()) return raw;
    const PiNlConverter* converter =
        PiNlConverter::getConverter(ccsid, kCcsidUcs2, 0, nlPadRecords[0], nullptr, kNlOptNoSystemObject);
    if (converter == nullptr || !converter->isValid()) return raw;
    // A single-byte source gives two bytes a character; room for a double-byte one as well.
    std::vector<uint8_t> ucs2(2 * field.size() + 2);
    NlConvertResult result{};
    const uint32_t rc = converter->convert(field.data(), ucs2.data(), static_cast<uint32_t>(field.size()),
                                           static_cast<uint32_t>(ucs2.size()), &result);
    if (rc != 0 && rc != kNlSubstituted) return raw;
    PiWString wide;
    const uint32_t length = std::min<uint32_t>(result.targetLength, static_cast<uint32_t>(ucs2.size()));
    for (uint32_t i = 0; i + 1 < length; i += 2) wide.push_back(static_cast<char16_t>(get16be(ucs2.data() + i)));
    return wide.toNarrow();
}

}  // namespace

void sock::setSeverity(SvMessage& message, uint16_t severity) {
    const bool known = (severity % 10 == 0 && severity >= 10 && severity <= 90) || severity == 99;
    message.setClass(known ? severity : 0);
}

uint32_t sock::logHostMessages(std::span<const uint8_t> cp) {
    auto dropped = [&] {
        if (dTraceSecurity.isActive())
            dTraceSecurity << traceLabel_ << ": sock::logHostMessages malformed message dropped" << std::endl;
        return 0u;
    };
    if (cp.size() < so::kMsgFields) return dropped();
    const uint32_t ccsidA = get32be(cp.data() + so::kMsgCcsidA);
    const uint32_t ccsidB = get32be(cp.data() + so::kMsgCcsidB);
    const uint16_t severity = get16be(cp.data() + so::kMsgSeverity);
    std::array<std::span<const uint8_t>, so::kMsgFieldCount> fields;
    size_t offset = so::kMsgFields;
    for (auto& field : fields) {
        if (cp.size() - offset < 4) return dropped();
        const uint32_t n = get32be(cp.data() + offset);
        offset += 4;
        if (n > cp.size() - offset) return dropped();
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
