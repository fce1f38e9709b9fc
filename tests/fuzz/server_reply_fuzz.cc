// Arbitrary bytes as the replies on a host connection, read by the server object for work orders of
// both kinds, with and without the receive thread: nothing is written past a reply buffer, every
// wait ends, and the connection closes.
//
// Input: byte 0 picks the service (even: no receive thread, odd: receive thread), bytes 1 to 8 the
// sizes of the orders' reply buffers and pieces; the rest is what the host sends before it closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "support/security_link_stub.h"
#include "transport/pi_co_server.h"
#include "transport/pi_co_system_attrs.h"
#include "transport/work_orders.h"

namespace {

class NoExchange : public hlx::test::SecurityLinkStub {
public:
    uint32_t flowStartServerSecurity(PiCoServer*) override { return 0; }
};

struct Listener {
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(fd, 4);
        socklen_t length = sizeof(address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    int fd;
    uint16_t port;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) return 0;
    static Listener listener;
    static NoExchange exchange;
    PiCoServer::setUnmatchedReplyWaitForTesting(1);
    PiCoSystemAttrs attrs;
    attrs.systemName = "127.0.0.1";
    attrs.portLookupMode = 2;
    attrs.pSecurity = &exchange;
    PiCoServer server((data[0] & 1) != 0 ? 6 : 13, &attrs);
    server.parms().portOverride = listener.port;
    if (server.connect() != 0) return 0;
    int host = ::accept(listener.fd, nullptr, nullptr);
    if (host < 0) return 0;

    std::vector<std::unique_ptr<hlx::test::BufferOrder>> lists;
    std::vector<std::unique_ptr<hlx::test::StreamOrder>> streams;
    for (uint32_t id = 1; id <= 2; ++id) {
        lists.push_back(std::make_unique<hlx::test::BufferOrder>(
            id, "q", std::vector<uint32_t>{data[id], data[id + 2], data[id + 4]}, 1 + data[id] % 2));
        streams.push_back(std::make_unique<hlx::test::StreamOrder>(id + 2, "s", std::vector<uint32_t>{data[id + 6], data[id]}));
        server.enq(lists.back().get());
        server.enq(streams.back().get());
    }
    size_t sent = 0;
    while (sent < size - 9) {
        ssize_t w = ::send(host, data + 9 + sent, size - 9 - sent, MSG_NOSIGNAL);
        if (w <= 0) break;
        sent += static_cast<size_t>(w);
    }
    ::shutdown(host, SHUT_WR);
    for (size_t i = 0; i < lists.size(); ++i) {
        server.deqWait(lists[i].get());
        server.deqWait(streams[i].get());
        if (!lists[i]->guardsIntact() || !streams[i]->reply.guardsIntact()) std::abort();
    }
    server.disconnect(true);
    ::close(host);
    return 0;
}
