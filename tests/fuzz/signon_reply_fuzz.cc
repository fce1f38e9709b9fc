// Arbitrary bytes as a reply to every signon-client request: each parser reads only inside the
// reply, and a reply that enters is exactly as long as its header says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "security/fake_server_link.h"
#include "security/sock.h"
#include "service/sv_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SignonReply reply;
    if (reply.fromBytes(std::span<const uint8_t>(data, size)) != 0) return 0;
    if (reply.totalLength() != size || 20 + reply.templateLength() + reply.dataLength() != size) std::abort();
    hlx::test::FakeServerLink link;
    sock s;
    s.setServer(&link);
    s.parseExchangeAttrSignonRP(reply);
    s.parseExchangeAttrCentralRP(reply);
    s.parseExchangeSeedRP(reply);
    s.parseStartServerRP(reply);
    s.parseGetSignonRP(reply);
    s.parseChangePwdRP(reply);
    s.parseGenProfileTokenRP(reply);
    s.logDeferredMessages();
    SvMessage::clearMessageList();
    char text[11];
    if (s.getUserID(text) == 0 && std::char_traits<char>::length(text) > 10) std::abort();
    return 0;
}
