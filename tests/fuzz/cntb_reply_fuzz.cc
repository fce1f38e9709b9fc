// Arbitrary bytes as the reply of a conversion-table request: the first 20 are the header, the rest
// the data. What check and checkRc accept is read whole (the table parameter included), so that a
// length taken from the reply could not point outside the received data unseen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "nls/convert/pi_nl_cntb_datastreams.h"
#include "service/sv_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t header[20] = {};
    std::memcpy(header, data, size < 20 ? size : 20);
    PiNlCntbReply reply;
    PiByteBuffer body;
    if (reply.check(header, body) == 0) {
        const size_t rest = size > 20 ? size - 20 : 0;
        const size_t n = rest < body.length() ? rest : body.length();
        if (n != 0) std::memcpy(body.data(), data + 20, n);
        reply.checkRc(body);
        if (reply.tableLength() != 0) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < reply.tableLength(); ++i) sum += reply.tableParameter()[i];
            if (sum == 0xFFFFFFFF) abort();
        }
    }
    SvMessage::clearMessageList();
    return 0;
}
