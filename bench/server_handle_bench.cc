// The calls that programs running their own host conversations use, each beside the work it wraps:
// a send, flush and receive round trip through a server handle to an in-process echo host beside
// the same bytes over a raw socket to the same host, and the SHA-1 password substitute of a system
// object beside PasswordSubstituteSHA called directly with the same user ID and password.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "bench_ratios.h"
#include "comm/pi_co_system.h"
#include "comm/server_slots.h"
#include "hlx/hlxco.h"
#include "security/password_substitute_sha.h"
#include "support/bench_root.h"
#include "support/echo_host.h"
#include "support/security_link_stub.h"
#include "transport/pi_co_server.h"

namespace {

constexpr uint32_t kService = 4;
// Both round trips send these same 32 bytes, and the reply buffers take their size from this
// array, so changing its length keeps the two benchmarks comparable.
constexpr uint8_t kRequest[32] = {0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0xE0, 0x04, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x04, 0x12, 0x34, 0x00, 0x00,
                                  0x00, 0x00, 'd',  'a',  't',  'a',  'd',  'a',  't',  'a'};

// Made on the first call and kept until the program ends, so the benchmarks that call it share one
// root.
hlx::test::BenchRoot& root() {
    static hlx::test::BenchRoot made("srvhandle");
    return made;
}

// The start-server exchange of the connection: one datastream, answered by the echo host.
class EchoExchange : public hlx::test::SecurityLinkStub {
  public:
    // The whole echo is read here so that none of it is left in the stream for the first timed
    // receive. The code from receive is the result, which lets a failed exchange reach the caller.
    uint32_t flowStartServerSecurity(PiCoServer* server) override {
        server->send(kRequest, sizeof kRequest);
        server->flush();
        uint8_t reply[sizeof kRequest];
        return server->receive(reply, sizeof reply);
    }
};

void BM_ServerHandleRoundTrip(benchmark::State& state) {
    root();
    hlx::test::EchoHost host;
    EchoExchange exchange;
    uint32_t h = 0;
    if (hlxCO_CreateSystem("127.0.0.1", &h) != 0 || hlxCO_SetPortLookupMode(h, 2) != 0) {
        state.SkipWithError("no system object");
        return;
    }
    // The service's server, connected to the echo host without a signon.
    PiCoSystem* object = nullptr;
    // The reference taken here is given back by releaseObject once the server is connected. The
    // server pointer is used after that, which relies on the system existing until
    // hlxCO_DeleteSystem at the end.
    PiCoSystem::getObject(h, &object);
    // Set before connect, so that the start-server step goes to the exchange above instead of a
    // real signon.
    hlx::comm::testing::setSecurityLink(*object, &exchange);
    PiCoServer* server = nullptr;
    object->getServer(kService, &server, 0);
    // The echo host's port is known only at run time, so it has to be put in place before connect.
    server->parms().portOverride = static_cast<uint16_t>(host.port());
    // The result is kept and tested only after releaseObject, so the reference is given back on
    // failure too.
    const uint32_t connected = server->connect();
    PiCoSystem::releaseObject(object);
    const uint32_t handle = hlxCO_GetSrvHandle(h, kService);
    if (connected != 0 || handle == 0) {
        state.SkipWithError("connect failed");
        return;
    }
    uint8_t reply[sizeof kRequest];
    for (auto _ : state) {
        hlxCO_ServerSend(handle, kRequest, sizeof kRequest);
        hlxCO_ServerFlush(handle);
        // Passed by address to the receive, so it is set again for each iteration.
        uint32_t length = sizeof reply;
        if (hlxCO_ServerReceive(handle, reply, &length, sizeof reply) != 0) {
            state.SkipWithError("receive failed");
            // Leaves the loop instead of returning, so that the handle, the connection and the
            // system are still cleaned up.
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
    // Undone in reverse order: the handle, then the connection, then the system that both came
    // from.
    hlxCO_ReleaseSrvHandle(h, handle);
    server->disconnect(true);
    hlxCO_DeleteSystem(h);
}
// Much of a round trip is waiting for the host, which this thread's CPU time would leave out.
// UseRealTime also adds "/real_time" to the name, and main relies on that.
BENCHMARK(BM_ServerHandleRoundTrip)->UseRealTime();

void BM_RawSocketRoundTrip(benchmark::State& state) {
    hlx::test::EchoHost host;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(host.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        state.SkipWithError("connect failed");
        return;
    }
    uint8_t reply[sizeof kRequest];
    for (auto _ : state) {
        ::send(fd, kRequest, sizeof kRequest, MSG_NOSIGNAL);
        size_t got = 0;
        // TCP may split the reply: after 20 bytes the next call asks for the other 12. A closed
        // connection or an error ends the wait.
        while (got < sizeof reply) {
            const ssize_t r = ::recv(fd, reply + got, sizeof reply - got, 0);
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        benchmark::DoNotOptimize(reply);
    }
    ::close(fd);
}
BENCHMARK(BM_RawSocketRoundTrip)->UseRealTime();

const uint8_t kClientSeed[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t kServerSeed[8] = {8, 7, 6, 5, 4, 3, 2, 1};
// Only the direct call takes a sequence number as an argument; the call through the system object
// has none.
const uint8_t kSequenceOne[8] = {0, 0, 0, 0, 0, 0, 0, 1};

void BM_GetSubstitutedPwdEx(benchmark::State& state) {
    root();
    uint32_t h = 0;
    if (hlxCO_CreateSystem("SUBSTBENCH", &h) != 0 || hlxCO_SetUserIDEx(h, "QSECOFR") != 0 ||
        hlxCO_SetPassword(h, "Password1") != 0) {
        state.SkipWithError("no system object");
        return;
    }
    // 20 bytes is the size of a SHA-1 digest.
    uint8_t substitute[20], verify[20];
    for (auto _ : state) {
        hlxCO_GetSubstitutedPwdEx(h, kClientSeed, kServerSeed, substitute, verify);
        benchmark::DoNotOptimize(substitute);
    }
    hlxCO_DeleteSystem(h);
}
BENCHMARK(BM_GetSubstitutedPwdEx);

// The user ID, password and seeds must stay the same as in the benchmark above, or the ratio would
// compare different work.
void BM_PasswordSubstituteSHA(benchmark::State& state) {
    root();
    uint8_t substitute[20], verify[20];
    for (auto _ : state) {
        PasswordSubstituteSHA::getSubstitutedPwdEx("QSECOFR", "Password1", kSequenceOne, kClientSeed, kServerSeed,
                                                   substitute, verify);
        benchmark::DoNotOptimize(substitute);
    }
}
BENCHMARK(BM_PasswordSubstituteSHA);

}  // namespace

int main(int argc, char** argv) {
    return hlx::bench::runWithRatios(argc, argv, "ratio to the work done directly (time of the call / time of the peer)",
                                     {{"BM_ServerHandleRoundTrip/real_time", "BM_RawSocketRoundTrip/real_time", 1.2},
                                      {"BM_GetSubstitutedPwdEx", "BM_PasswordSubstituteSHA", 1.2}});
}
