// Round trips through secure connections against the TLS echo server of the tests:
// - 64 bytes and 16 KiB through PiCoSslSocket (the toolkit stand-in under the TCP socket's I/O
//   routines and send buffer) over loopback TCP, beside a plain OpenSSL client (SSL_set_fd) on the same
//   kind of peer and connection: the ratio is the cost of the library's secure transport;
// - 256 bytes through a secure socket of the toolkit on its own descriptor over a socket pair, beside
//   the plain client there: the cost of the stand-in's memory buffers and handle tables.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_ratios.h"
#include "os/module.h"
#include "os/toolkit/tsq_toolkit.h"
#include "service/trace_stream.h"
#include "support/bench_root.h"
#include "support/secure_client.h"
#include "support/tls_peer.h"
#include "support/toolkit_install.h"
#include "transport/fips_mode.h"
#include "transport/pi_co_parms.h"
#include "transport/pi_co_ssl_socket.h"
#include "transport/pi_co_system_attrs.h"
#include "transport/ssl_library.h"

namespace {

constexpr int kMessage = 256;

// Callers pass decltype(&function) as F, so the toolkit header's own declaration supplies the
// signature the raw symbol is cast to. A name that the library does not export ends the program
// here instead of becoming a call through a null pointer.
template <typename F>
F entry(void* library, const char* name) {
    void* symbol = hlx::os::getProcAddress(library, name);
    if (symbol == nullptr) std::abort();
    return reinterpret_cast<F>(symbol);
}

// The CA is made first because the server's credential is made from it. The name "bench.test" has
// to stay equal to the one the clients give as the expected host name, since both the toolkit
// socket and the plain client name it before their handshake.
struct Peers {
    hlx::test::Credential ca;
    hlx::test::Credential server;
    Peers() {
        hlx::test::makeCredential(&ca, "Bench CA", nullptr, true);
        hlx::test::makeCredential(&server, "bench.test", &ca, false);
    }
};

// Everything up to the handshake is setup outside the timed loop: a key database that holds the
// CA, an environment opened on that database, and a secure socket on one end of a socket pair.
// Only the write and the reads of the echo are measured.
void BM_ToolkitSecureRoundTrip(benchmark::State& state) {
    hlx::test::BenchRoot root("toolkit");
    Peers peers;
    void* km = hlx::os::loadLibraryFile(HLX_BINARY_DIR "/toolkit/libtsq7km.so");
    void* ssl = hlx::os::loadLibraryFile(HLX_BINARY_DIR "/toolkit/libtsq7ssl.so");
    if (km == nullptr || ssl == nullptr) std::abort();
    const std::string kdb = root.path() + "/bench.kdb";
    tsq_handle db = 0;
    entry<decltype(&TSQKM_CreateKeyDb)>(km, "TSQKM_CreateKeyDb")(kdb.c_str(), "bench-pw", 0, &db);
    // Storing the CA's certificate in the key database is the counterpart of X509_STORE_add_cert
    // in the plain client.
    const std::vector<unsigned char> der = peers.ca.der();
    entry<decltype(&TSQKM_StoreCACert)>(km, "TSQKM_StoreCACert")(db, der.data(), static_cast<int32_t>(der.size()), "CA");
    entry<decltype(&TSQKM_CloseKeyDb)>(km, "TSQKM_CloseKeyDb")(db);
    // The environment below is given the database's path but no password, so the password is
    // stashed before tsq_environment_init runs.
    entry<decltype(&TSQKM_StashKeyDbPwd)>(km, "TSQKM_StashKeyDbPwd")(kdb.c_str(), "bench-pw");

    tsq_handle env = 0;
    entry<decltype(&tsq_environment_open)>(ssl, "tsq_environment_open")(&env);
    auto setBuffer = entry<decltype(&tsq_attribute_set_buffer)>(ssl, "tsq_attribute_set_buffer");
    setBuffer(env, TSQ_KEYRING_FILE, kdb.c_str(), 0);
    if (entry<decltype(&tsq_environment_init)>(ssl, "tsq_environment_init")(env) != 0) std::abort();
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    hlx::test::TlsEchoServer server(peers.server);
    // The echo side has to be running before tsq_secure_soc_init, because a handshake waits for
    // the peer's answers.
    server.start(fds[1]);
    tsq_handle socket = 0;
    entry<decltype(&tsq_secure_soc_open)>(ssl, "tsq_secure_soc_open")(env, &socket);
    entry<decltype(&tsq_attribute_set_numeric_value)>(ssl, "tsq_attribute_set_numeric_value")(socket, TSQ_FD, fds[0]);
    setBuffer(socket, TSQ_PEER_HOST_NAME, "bench.test", 0);
    if (entry<decltype(&tsq_secure_soc_init)>(ssl, "tsq_secure_soc_init")(socket) != 0) std::abort();
    auto write = entry<decltype(&tsq_secure_soc_write)>(ssl, "tsq_secure_soc_write");
    auto read = entry<decltype(&tsq_secure_soc_read)>(ssl, "tsq_secure_soc_read");
    char message[kMessage] = {};
    char buffer[kMessage];
    for (auto _ : state) {
        int32_t count = 0;
        write(socket, message, kMessage, &count);
        // The echo may arrive in pieces, and count holds the size of the latest one. If the first
        // read gives 100 bytes, got becomes 100 and the next read asks for 156. Each piece
        // overwrites the start of the buffer, which is enough here because the content is not
        // looked at. The count left by the write is replaced by the first read before it is added.
        for (int got = 0; got < kMessage; got += count) {
            if (read(socket, buffer, kMessage - got, &count) != 0) std::abort();
        }
    }
    // The secure socket goes before its descriptor, and the descriptor before the join, so that
    // the echo side meets the end of the stream instead of waiting for more data. The environment
    // is closed after the socket that was opened in it.
    entry<decltype(&tsq_secure_soc_close)>(ssl, "tsq_secure_soc_close")(&socket);
    ::close(fds[0]);
    server.join();
    entry<decltype(&tsq_environment_close)>(ssl, "tsq_environment_close")(&env);
    // The function pointers taken from the libraries must not be called from here on.
    hlx::os::freeLibrary(ssl);
    hlx::os::freeLibrary(km);
}
BENCHMARK(BM_ToolkitSecureRoundTrip);

void BM_PlainOpenSslRoundTrip(benchmark::State& state) {
    Peers peers;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx), peers.ca.cert);
    // With SSL_VERIFY_PEER the handshake fails unless the server's certificate chains to the CA
    // added above, so the client does real verification work.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    hlx::test::TlsEchoServer server(peers.server);
    server.start(fds[1]);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fds[0]);
    // The expected name is checked during the handshake, so it is set before SSL_connect. It is
    // compared with the certificate and not looked up as an address.
    SSL_set1_host(ssl, "bench.test");
    if (SSL_connect(ssl) != 1) std::abort();
    char message[kMessage] = {};
    char buffer[kMessage];
    for (auto _ : state) {
        SSL_write(ssl, message, kMessage);
        // SSL_read may return less than was asked for, so the loop runs until all 256 bytes are
        // back. A result of 0 or below aborts, since adding it would never finish the loop.
        for (int got = 0; got < kMessage;) {
            const int n = SSL_read(ssl, buffer, kMessage - got);
            if (n <= 0) std::abort();
            got += n;
        }
    }
    // SSL_set_fd leaves the descriptor with the caller, so SSL_free does not close it and the
    // close below is needed.
    SSL_free(ssl);
    ::close(fds[0]);
    server.join();
    SSL_CTX_free(ctx);
}
BENCHMARK(BM_PlainOpenSslRoundTrip);

// A loopback listener whose one connection is served by a TLS echo server.
class EchoPeer {
public:
    // The port is left at 0, so the system picks a free one and getsockname reads it back.
    // Listening starts before the constructor returns, which lets a client connect at once: the
    // connection waits in the backlog until the thread accepts it.
    explicit EchoPeer(const hlx::test::Credential& credential) : server_(credential) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 1) != 0) {
            std::abort();
        }
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            // Without TCP_NODELAY a small echo could be held back until earlier data is
            // acknowledged, and the delay would hide the cost being measured.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
            server_.start(fd);
        });
    }
    // The acceptor is joined first because it is the thread that starts the server. It ends only
    // after accept returns, so one client has to connect during the object's life, and that client
    // should be closed before this destructor runs.
    ~EchoPeer() {
        acceptor_.join();
        server_.join();
        ::close(listener_);
    }
    uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    hlx::test::TlsEchoServer server_;
    std::thread acceptor_;
};

void BM_SslSocketRoundTrip(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    hlx::test::BenchRoot root("sslsocket");
    Peers peers;
    if (hlx::config::writeToolkitInstall(hlx::test::buildTreeToolkit()) != 0) {
        state.SkipWithError("the build's toolkit could not be recorded");
        return;
    }
    std::string why;
    if (!hlx::test::makeClientKeyDatabase(root.path() + "/bench.kdb", {peers.ca.der()}, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    fipsModeGetAndLock(2);
    EchoPeer peer(peers.server);
    PiCoSystemAttrs attrs;
    attrs.sslEnabled = 1;
    attrs.portLookupMode = 2;
    attrs.ipAddressLookupMode = 4;
    // The address override leads to the loopback listener, while the system name below is the one
    // in the server's certificate.
    std::snprintf(attrs.ipAddrOverride, sizeof(attrs.ipAddrOverride), "127.0.0.1");
    attrs.systemName = "bench.test";
    PiCoParms parms(13, &attrs);
    parms.portOverride = peer.port();
    TraceStream trace("Comm-Base", 0);
    {
        // The inner block destroys the socket before sslLibraryUnload and before the peer's
        // destructor, which waits for the server to finish.
        PiCoSslSocket socket(&trace, &parms);
        if (socket.connect() != 0) {
            state.SkipWithError("the secure connect failed");
            return;
        }
        std::vector<uint8_t> message(size, 0x5A);
        std::vector<uint8_t> buffer(size);
        for (auto _ : state) {
            // The socket has a send buffer, so the flush must come before the receive loop: a
            // message still in the buffer would get no echo to wait for.
            if (socket.send(message.data(), size) != 0 || socket.flush() != 0) std::abort();
            // Each piece is stored after the previous ones. With size 16384 and a first piece of
            // 4096, the next call writes at offset 4096 and asks for 12288. A successful call that
            // delivers 0 bytes just leads to another try.
            for (uint32_t got = 0; got < size;) {
                uint32_t count = 0;
                if (socket.receiveNow(buffer.data() + got, &count, size - got) != 0) std::abort();
                got += count;
            }
        }
        // Counts one direction only: an iteration of 16384 bytes adds 16384, although the echo
        // moves the same amount back.
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
        socket.disconnect(0);
    }
    sslLibraryUnload();
}
// 16384 bytes is the most plaintext that one TLS record can carry, so the two sizes compare the
// per-message cost with the per-byte cost.
BENCHMARK(BM_SslSocketRoundTrip)->Arg(64)->Arg(16384);

void BM_PlainClientRoundTrip(benchmark::State& state) {
    const auto size = static_cast<int>(state.range(0));
    Peers peers;
    // Declared after peers, so it is destroyed first and the credentials outlive the server that
    // was given them.
    EchoPeer peer(peers.server);
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx), peers.ca.cert);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(peer.port());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) std::abort();
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    SSL_set1_host(ssl, "bench.test");
    if (SSL_connect(ssl) != 1) std::abort();
    std::vector<char> message(static_cast<size_t>(size), 0x5A);
    std::vector<char> buffer(static_cast<size_t>(size));
    for (auto _ : state) {
        // On a blocking socket without partial writes enabled, SSL_write reports success only for
        // the whole message, so a different count is a failure.
        if (SSL_write(ssl, message.data(), size) != size) std::abort();
        for (int got = 0; got < size;) {
            const int n = SSL_read(ssl, buffer.data() + got, size - got);
            if (n <= 0) std::abort();
            got += n;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
    SSL_free(ssl);
    ::close(fd);
    SSL_CTX_free(ctx);
}
BENCHMARK(BM_PlainClientRoundTrip)->Arg(64)->Arg(16384);

}  // namespace

int main(int argc, char** argv) {
    // The names must match the reported ones, where Arg(64) adds "/64". The first time is divided
    // by the second, so 13 us against 10 us gives 1.3.
    return hlx::bench::runWithRatios(argc, argv, "ratio to a plain OpenSSL client on the same peer (time / peer's time)",
                                     {{"BM_SslSocketRoundTrip/64", "BM_PlainClientRoundTrip/64", 1.3},
                                      {"BM_SslSocketRoundTrip/16384", "BM_PlainClientRoundTrip/16384", 1.3},
                                      {"BM_ToolkitSecureRoundTrip", "BM_PlainOpenSslRoundTrip", 0}});
}
