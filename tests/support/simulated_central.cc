/*
 * Connects to a server through the real transport object and runs the signon from a security link
 * supplied here. The constructor wires link, attributes and server together and connects, keeping
 * the return code; the link's flowStartServerSecurity carries out the two request and reply
 * exchanges. Afterwards sends are flushed at once and receives are cut to the caller's maximum.
 * Zero means success throughout.
 */
#include "support/simulated_central.h"

#include "platform/byte_order.h"
#include "platform/pi_byte_buffer.h"
#include "security/signon_reply.h"
#include "security/sock.h"
#include "support/security_link_stub.h"
#include "transport/pi_co_server.h"
#include "transport/pi_co_system_attrs.h"

namespace hlx::test {

namespace {

constexpr uint32_t kCentral = 1;
constexpr uint32_t kHeader = 20;

class SignonLink final : public SecurityLinkStub {
  public:
    SignonLink(const char16_t* userID, const char16_t* password) : userID_(userID), password_(password) {}

    // One sock object serves both exchanges, since the start request is built after it has parsed
    // the seed reply. The builders report failure by returning 0, which becomes code 8 here, while
    // send, receive and parse return non-zero codes that are passed on unchanged.
    uint32_t flowStartServerSecurity(PiCoServer* server) override {
        sock signon;
        signon.setServer(server);
        PiByteBuffer request;
        if (!request.allocate(1024)) return 8;
        const auto serverId = static_cast<uint16_t>(server->serverId());
        SignonReply seeds;
        if (signon.buildExchangeSeedRQ(request, serverId) == 0) return 8;
        if (const uint32_t rc = signon.sendRequest(request); rc != 0) return rc;
        if (const uint32_t rc = signon.receiveReply(seeds); rc != 0) return rc;
        if (const uint32_t rc = signon.parseExchangeSeedRP(seeds); rc != 0) return rc;
        // A built request is not enough: the password substitute has its own return code, and a
        // failure there must also keep the request from being sent.
        if (signon.buildStartServerRQ(request, serverId, userID_.c_str(), password_.c_str()) == 0 ||
            signon.substituteRc() != 0) {
            return 8;
        }
        if (const uint32_t rc = signon.sendRequest(request); rc != 0) return rc;
        SignonReply started;
        if (const uint32_t rc = signon.receiveReply(started); rc != 0) return rc;
        return signon.parseStartServerRP(started);
    }

  private:
    std::u16string userID_;
    std::u16string password_;
};

}  // namespace

// The server is given the address of attrs, so attrs is declared before it: members are
// constructed in this order and destroyed in reverse, and the server never outlives its
// attributes.
struct SimulatedCentral::Parts {
    Parts(const char16_t* userID, const char16_t* password) : link(userID, password), server(kCentral, &attrs) {}
    SignonLink link;
    PiCoSystemAttrs attrs;
    PiCoServer server;
};

SimulatedCentral::SimulatedCentral(uint16_t port, const char16_t* userID, const char16_t* password)
    : parts_(std::make_unique<Parts>(userID, password)) {
    // The link, lookup mode and port are all set before connect() is called.
    parts_->attrs.pSecurity = &parts_->link;
    parts_->attrs.portLookupMode = 2;
    parts_->server.parms().portOverride = port;
    connectRc_ = parts_->server.connect();
}

SimulatedCentral::~SimulatedCentral() {
    // Only a connection that was established is disconnected.
    if (connectRc_ == 0) parts_->server.disconnect(false);
}

uint32_t SimulatedCentral::nextCorrelationId() { return parts_->server.nextCorrelationId(); }

uint32_t SimulatedCentral::send(const uint8_t* data, uint32_t length) {
    if (const uint32_t rc = parts_->server.send(data, length); rc != 0) return rc;
    return parts_->server.flush();
}

uint32_t SimulatedCentral::receive(uint8_t* buffer, uint32_t minimum, uint32_t maximum, uint32_t* received) {
    *received = 0;
    // Equal bounds ask for an exact number of bytes, so no length word is interpreted.
    if (minimum == maximum) {
        const uint32_t rc = parts_->server.receive(buffer, minimum);
        if (rc == 0) *received = minimum;
        return rc;
    }
    if (const uint32_t rc = parts_->server.receive(buffer, kHeader); rc != 0) return rc;
    *received = kHeader;
    // The length word counts the header too. With a length of 100 and a maximum of 64, total is 64
    // and 44 bytes follow the 20 already read; the other 36 are not read by this call.
    const uint32_t total = hlx::platform::get32be(buffer) < maximum ? hlx::platform::get32be(buffer) : maximum;
    // A reply that is only a header ends here, with 20 bytes reported.
    if (total <= kHeader) return 0;
    const uint32_t rc = parts_->server.receive(buffer + kHeader, total - kHeader);
    if (rc == 0) *received = total;
    return rc;
}

uint32_t SimulatedCentral::serverDataLength() const {
    uint32_t length = 0;
    parts_->server.getServerData(&length);
    return length;
}

void SimulatedCentral::setServerData(const uint8_t* data, uint32_t length) {
    parts_->server.setServerData(data, length);
}

}  // namespace hlx::test
