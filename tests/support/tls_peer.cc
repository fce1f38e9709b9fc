/*
 * Makes certificates for tests and runs a TLS echo server for one connection. makeCredential fills
 * a Credential that signs itself or is signed by an earlier one, so an authority has to be made
 * before what it signs. TlsEchoServer loads a credential into its context, and start gives a
 * connected descriptor to a thread that does the handshake, records the outcome in the public
 * members and echoes until reading fails. Those members have no lock, so call join before reading
 * them.
 */
#include "support/tls_peer.h"

#include <openssl/evp.h>
#include <openssl/x509v3.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace hlx::test {
namespace {

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    // The certificate takes a copy (-1 appends it), so the extension is still freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

}  // namespace

Credential::~Credential() {
    EVP_PKEY_free(key);
    X509_free(cert);
}

std::vector<unsigned char> Credential::der() const {
    unsigned char* out = nullptr;
    // With a null output pointer OpenSSL allocates the buffer itself; a failed encoding gives a
    // negative length and so an empty vector.
    const int n = i2d_X509(cert, &out);
    std::vector<unsigned char> bytes(out, out + (n > 0 ? n : 0));
    OPENSSL_free(out);
    return bytes;
}

void makeCredential(Credential* out, const char* name, const Credential* issuer, bool ca, long notBefore,
                    long notAfter) {
    // Shared by all calls, so certificates of one issuer get different serial numbers, also when
    // made on several threads.
    static std::atomic<long> serial{1};
    out->key = EVP_EC_gen("P-256");
    out->cert = X509_new();
    // The version field counts from zero: 2 means X.509 v3, the version that has extensions.
    X509_set_version(out->cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(out->cert), serial++);
    X509_gmtime_adj(X509_getm_notBefore(out->cert), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(out->cert), notAfter);
    X509_set_pubkey(out->cert, out->key);
    X509_NAME* subject = X509_get_subject_name(out->cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    // A self-signed certificate copies its issuer name from its own subject, so the subject has to
    // be filled in before this.
    X509* issuerCert = issuer != nullptr ? issuer->cert : out->cert;
    X509_set_issuer_name(out->cert, X509_get_subject_name(issuerCert));
    if (ca) {
        addExtension(out->cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(out->cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(out->cert, issuerCert, NID_subject_alt_name, (std::string("DNS:") + name).c_str());
    }
    // Signed last, because the signature covers all the fields and extensions set above.
    X509_sign(out->cert, issuer != nullptr ? issuer->key : out->key, EVP_sha256());
}

TlsEchoServer::TlsEchoServer(const Credential& credential, const Credential* requestFrom) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx_, credential.cert);
    SSL_CTX_use_PrivateKey(ctx_, credential.key);
    if (requestFrom != nullptr) {
        STACK_OF(X509_NAME)* names = sk_X509_NAME_new_null();
        sk_X509_NAME_push(names, X509_NAME_dup(X509_get_subject_name(requestFrom->cert)));
        // The context takes ownership of the list, which is why it holds a duplicate of the name.
        SSL_CTX_set_client_CA_list(ctx_, names);
        // SSL_VERIFY_PEER alone asks for a certificate without requiring one, and the callback
        // returning 1 lets the handshake go on whatever the chain check found.
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });
    }
}

TlsEchoServer::~TlsEchoServer() {
    // The thread uses ctx_ and the public members, so it has to end before they go.
    join();
    SSL_CTX_free(ctx_);
}

void TlsEchoServer::join() {
    if (thread_.joinable()) thread_.join();
}

void TlsEchoServer::start(int fd) {
    thread_ = std::thread([this, fd] {
        // A client that has gone makes writes fail with EPIPE in this thread instead of a signal.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        // After a failed handshake the three result members keep their initial values.
        if (SSL_accept(ssl) == 1) {
            handshaken = true;
            cipher = SSL_CIPHER_standard_name(SSL_get_current_cipher(ssl));
            version = SSL_get_version(ssl);
            char buffer[16384];
            int n;
            while ((n = SSL_read(ssl, buffer, sizeof buffer)) > 0) SSL_write(ssl, buffer, n);
        }
        // SSL_set_fd leaves the descriptor with the caller, so SSL_free does not close it.
        SSL_free(ssl);
        ::close(fd);
    });
}

}  // namespace hlx::test
