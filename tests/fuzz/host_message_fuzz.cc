// Arbitrary bytes as one host-message code point: its seven fields are taken only from inside it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "security/sock.h"
#include "service/sv_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sock s;
    s.logHostMessages(std::span<const uint8_t>(data, size));
    SvMessage::clearMessageList();
    return 0;
}
