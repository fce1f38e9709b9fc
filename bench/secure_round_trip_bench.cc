// One 256-byte round trip through a secure socket of the toolkit stand-in against a TLS echo server on
// a socket pair, beside the same round trip through a plain OpenSSL client on the same kind of
// connection: the ratio is the cost of the stand-in's memory buffers and handle tables.
#include <benchmark/benchmark.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "os/module.h"
#include "os/toolkit/tsq_toolkit.h"
#include "support/bench_root.h"
#include "support/tls_peer.h"

namespace {

constexpr int kMessage = 256;

template <typename F>
F entry(void* library, const char* name) {
    void* symbol = hlx::os::getProcAddress(library, name);
    if (symbol == nullptr) std::abort();
    return reinterpret_cast<F>(symbol);
}

struct Peers {
    hlx::test::Credential ca;
    hlx::test::Credential server;
    Peers() {
        hlx::test::makeCredential(&ca, "Bench CA", nullptr, true);
        hlx::test::makeCredential(&server, "bench.test", &ca, false);
    }
};

void BM_ToolkitSecureRoundTrip(benchmark::State& state) {
    hlx::test::BenchRoot root("toolkit");
    Peers peers;
    void* km = hlx::os::loadLibraryFile(HLX_BINARY_DIR "/toolkit/libtsq7km.so");
    void* ssl = hlx::os::loadLibraryFile(HLX_BINARY_DIR "/toolkit/libtsq7ssl.so");
    if (km == nullptr || ssl == nullptr) std::abort();
    const std::string kdb = root.path() + "/bench.kdb";
    tsq_handle db = 0;
    entry<decltype(&TSQKM_CreateKeyDb)>(km, "TSQKM_CreateKeyDb")(kdb.c_str(), "bench-pw", 0, &db);
    const std::vector<unsigned char> der = peers.ca.der();
    entry<decltype(&TSQKM_StoreCACert)>(km, "TSQKM_StoreCACert")(db, der.data(), static_cast<int32_t>(der.size()), "CA");
    entry<decltype(&TSQKM_CloseKeyDb)>(km, "TSQKM_CloseKeyDb")(db);
    entry<decltype(&TSQKM_StashKeyDbPwd)>(km, "TSQKM_StashKeyDbPwd")(kdb.c_str(), "bench-pw");

    tsq_handle env = 0;
    entry<decltype(&tsq_environment_open)>(ssl, "tsq_environment_open")(&env);
    auto setBuffer = entry<decltype(&tsq_attribute_set_buffer)>(ssl, "tsq_attribute_set_buffer");
    setBuffer(env, TSQ_KEYRING_FILE, kdb.c_str(), 0);
    if (entry<decltype(&tsq_environment_init)>(ssl, "tsq_environment_init")(env) != 0) std::abort();
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    hlx::test::TlsEchoServer server(peers.server);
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
        for (int got = 0; got < kMessage; got += count) {
            if (read(socket, buffer, kMessage - got, &count) != 0) std::abort();
        }
    }
    entry<decltype(&tsq_secure_soc_close)>(ssl, "tsq_secure_soc_close")(&socket);
    ::close(fds[0]);
    server.join();
    entry<decltype(&tsq_environment_close)>(ssl, "tsq_environment_close")(&env);
    hlx::os::freeLibrary(ssl);
    hlx::os::freeLibrary(km);
}
BENCHMARK(BM_ToolkitSecureRoundTrip);

void BM_PlainOpenSslRoundTrip(benchmark::State& state) {
    Peers peers;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx), peers.ca.cert);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    hlx::test::TlsEchoServer server(peers.server);
    server.start(fds[1]);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fds[0]);
    SSL_set1_host(ssl, "bench.test");
    if (SSL_connect(ssl) != 1) std::abort();
    char message[kMessage] = {};
    char buffer[kMessage];
    for (auto _ : state) {
        SSL_write(ssl, message, kMessage);
        for (int got = 0; got < kMessage;) {
            const int n = SSL_read(ssl, buffer, kMessage - got);
            if (n <= 0) std::abort();
            got += n;
        }
    }
    SSL_free(ssl);
    ::close(fds[0]);
    server.join();
    SSL_CTX_free(ctx);
}
BENCHMARK(BM_PlainOpenSslRoundTrip);

}  // namespace
