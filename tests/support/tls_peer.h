// What the tests of secure connections share: keys and certificates made with OpenSSL, and a TLS
// server on one end of a connected socket pair that does one handshake and then echoes what it reads.
#pragma once

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>
#include <thread>
#include <vector>

namespace hlx::test {

// A key and its certificate.
struct Credential {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    Credential() = default;
    Credential(const Credential&) = delete;
    Credential& operator=(const Credential&) = delete;
    ~Credential();
    std::vector<unsigned char> der() const;
};

// A P-256 certificate for `name` (a CA, or a server certificate naming it as DNS name), signed by
// `issuer` (itself when null), valid from `notBefore` to `notAfter` seconds from now.
void makeCredential(Credential* out, const char* name, const Credential* issuer, bool ca, long notBefore = -3600,
                    long notAfter = 86400L * 365);

class TlsEchoServer {
public:
    // With `requestFrom`, the server asks for a client certificate naming that authority, and goes on
    // without one.
    explicit TlsEchoServer(const Credential& credential, const Credential* requestFrom = nullptr);
    ~TlsEchoServer();
    TlsEchoServer(const TlsEchoServer&) = delete;
    TlsEchoServer& operator=(const TlsEchoServer&) = delete;

    // Serves the descriptor on a thread of its own and closes it at the end.
    void start(int fd);
    // After the thread ended (the destructor joins it).
    void join();

    bool handshaken = false;
    std::string cipher;
    std::string version;

private:
    SSL_CTX* ctx_ = nullptr;
    std::thread thread_;
};

}  // namespace hlx::test
