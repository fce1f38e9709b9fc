// Arbitrary bytes as a reply to every signon-client request: each parser reads only inside the
// reply, and a reply that enters is exactly as long as its header says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "security/sock.h"
#include "service/sv_message.h"

namespace {

class NoLink : public hlx::transport::ServerLink {
public:
    uint8_t seed[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t* clientSeed() const override { return seed; }
    void setServerSeed(const uint8_t s[8]) override {
        for (int i = 0; i < 8; ++i) seed[i] = s[i];
    }
    const uint8_t* serverSeed() const override { return seed; }
    uint32_t send(const uint8_t*, uint32_t) override { return 0; }
    uint32_t flush() override { return 0; }
    uint32_t receive(uint8_t*, uint32_t) override { return 10054; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SignonReply reply;
    if (reply.fromBytes(std::span<const uint8_t>(data, size)) != 0) return 0;
    if (reply.totalLength() != size || 20 + reply.templateLength() + reply.dataLength() != size) std::abort();
    NoLink link;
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
