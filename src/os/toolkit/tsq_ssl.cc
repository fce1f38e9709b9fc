// The secure-socket library: environments (key database, protocol, FIPS and cipher settings, I/O and
// client-certificate routines) and secure sockets that run TLS through memory buffers over the
// caller's I/O routines or a connected descriptor.
//
// The peer's certificate chain is always verified against the certificate authorities of the key
// database, and its host name when the socket was given one. Reads and writes of one socket may run on
// two threads at once: the TLS state is guarded by one lock that no thread holds while it waits for
// the peer, and the bytes leave in the order the TLS state made them under a second lock.
#include <openssl/err.h>
#include <openssl/provider.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "os/toolkit/handle_registry.h"
#include "os/toolkit/key_database.h"
#include "os/toolkit/tsq_toolkit.h"

namespace {

// Runs TLS client connections for callers that hold only integer handles. An Environment collects
// settings until tsq_environment_init turns them into an SSL_CTX; from then on its setters refuse
// changes, which is why sockets read its I/O and certificate routines without its lock. Sockets
// can be opened only from an initialised environment, and they must complete tsq_secure_soc_init
// before reading or writing. The handshake, reads and writes all go through drive(), which repeats
// an OpenSSL call and moves bytes between its two memory BIOs and the peer as that call asks.
struct Environment {
    std::mutex lock;
    bool initialised = false;
    std::string keyringFile;
    std::string stashFile;
    std::string cipherSpecs;
    std::string fipsCipherSpecs;
    int32_t tlsEnum = TSQ_PROTOCOL_TLSV1_ON;
    int32_t sslv2Enum = TSQ_PROTOCOL_SSLV2_OFF;
    int32_t fipsEnum = TSQ_FIPS_MODE_PROCESSING_OFF;
    int32_t socMutexEnum = TSQ_USE_SOC_MUTEX_ON;
    TsqIoRoutines io{};
    bool haveIo = false;
    TsqClientCertRoutine clientCert = nullptr;
    OSSL_LIB_CTX* fipsContext = nullptr;
    OSSL_PROVIDER* fipsProviders[2] = {};  // loaded into fipsContext: the FIPS one (or its stand-in), base
    bool fipsStandIn = false;  // fipsContext holds the test switch's provider
    // Null until buildContext has succeeded in full, so a failed initialisation leaves no
    // half-configured context behind.
    SSL_CTX* context = nullptr;

    // The context may have been made from fipsContext, so it has to be freed before that library
    // context goes.
    ~Environment() {
        SSL_CTX_free(context);
        releaseFipsContext();
    }
    void releaseFipsContext();
};

// The providers' own references are given back before the context goes, else they outlive it.
void Environment::releaseFipsContext() {
    // Works on a partly loaded set too, as after a failed load: null slots are skipped, and each
    // pointer is cleared so that the destructor can call this again without a double unload.
    for (OSSL_PROVIDER*& provider : fipsProviders) {
        if (provider != nullptr) OSSL_PROVIDER_unload(provider);
        provider = nullptr;
    }
    OSSL_LIB_CTX_free(fipsContext);
    fipsContext = nullptr;
}

// One TLS connection. The handle table and the calls in progress share ownership, so the object
// outlives a close made during another call. OpenSSL holds only a plain pointer back to it, which
// is valid because the SSL object is freed with it.
struct Socket {
    std::recursive_mutex tls;    // the TLS state; the client-certificate routine re-enters it
    std::mutex output;           // bytes on their way to the peer, in order
    // Keeps the SSL_CTX, the FIPS library context and the caller's routines alive even when the
    // environment's handle is closed before the socket's.
    std::shared_ptr<Environment> environment;
    tsq_handle handle = 0;
    SSL* ssl = nullptr;
    // Named from the side of the TLS state: fillInput writes the peer's bytes into `in`, and
    // flushOutput takes the bytes for the peer out of `out`.
    BIO* in = nullptr;   // owned by ssl
    BIO* out = nullptr;  // owned by ssl
    // A private copy of the caller's bytes; each I/O routine gets a pointer to this copy and not
    // to the caller's buffer.
    std::vector<unsigned char> userData;
    std::string hostName;
    int32_t fd = -1;
    bool handshaken = false;
    bool closed = false;
    int32_t verifyResult = X509_V_OK;
    std::string cipher;
    std::string protocol;
    // Owns the text that the elements of caList point to, so the two have to be rebuilt together.
    std::vector<std::string> caNames;
    std::vector<TsqDataList> caList;

    // Also frees both BIOs, which belong to the SSL object once SSL_set_bio has been called.
    ~Socket() { SSL_free(ssl); }
};

// The tables outlive the module's destructor step for callers that close their handles later (see
// ModuleRegistry); they are freed when the module is unloaded.
tsq::ModuleRegistry<Environment> gEnvironments;
tsq::ModuleRegistry<Socket> gSockets;

tsq::HandleRegistry<Environment>& environments() { return gEnvironments.get(); }
tsq::HandleRegistry<Socket>& sockets() { return gSockets.get(); }

__attribute__((destructor)) void releaseTables() {
    // Sockets go first because each of them holds a reference to its environment.
    gSockets.release();
    gEnvironments.release();
}

int gSocketIndex = -1;
std::once_flag gSocketIndexOnce;

// The slot number under which an SSL object stores its Socket. OpenSSL hands out a new number on
// each request, so it is asked for once per process and shared by all sockets.
int socketIndex() {
    std::call_once(gSocketIndexOnce, [] { gSocketIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr); });
    return gSocketIndex;
}

// Raw I/O with the peer, through the routines or the descriptor.
int32_t rawRead(Socket& s, unsigned char* buffer, int32_t size) {
    // The caller's routines take precedence over the descriptor and get `fd` as it stands, even -1
    // when none was set. Without routines a descriptor is required.
    if (s.environment->haveIo) return s.environment->io.read(s.fd, buffer, size, s.userData.data());
    if (s.fd < 0) return -1;
    for (;;) {
        const ssize_t n = ::recv(s.fd, buffer, static_cast<size_t>(size), 0);
        // A signal that interrupts the wait is no failure, so the call is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? -1 : static_cast<int32_t>(n);
    }
}

int32_t rawWrite(Socket& s, const unsigned char* buffer, int32_t size) {
    // The routine's parameter is not const, hence the cast.
    if (s.environment->haveIo) return s.environment->io.write(s.fd, const_cast<unsigned char*>(buffer), size, s.userData.data());
    if (s.fd < 0) return -1;
    for (;;) {
        // MSG_NOSIGNAL turns a write to a connection the peer has closed into an error return;
        // otherwise SIGPIPE could end the host process.
        const ssize_t n = ::send(s.fd, buffer, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? -1 : static_cast<int32_t>(n);
    }
}

// Sends what the TLS state has produced. Called with the TLS lock held; it takes the output lock
// before releasing the TLS lock (through `tls`), so that bytes leave in order.
int32_t flushOutput(Socket& s, std::unique_lock<std::recursive_mutex>& tls) {
    // The waiting bytes are moved into a local buffer while the TLS lock is still held, so no
    // other thread can pick up the same records from the BIO.
    std::vector<unsigned char> pending(static_cast<size_t>(BIO_ctrl_pending(s.out)));
    if (!pending.empty()) BIO_read(s.out, pending.data(), static_cast<int>(pending.size()));
    std::lock_guard<std::mutex> output(s.output);
    tls.unlock();
    size_t done = 0;
    int32_t code = TSQ_OK;
    // A write may take only part of the data: of 1000 bytes, a first result of 600 leaves 400,
    // sent from offset 600 on the next turn.
    while (done < pending.size()) {
        const int32_t n = rawWrite(s, pending.data() + done, static_cast<int32_t>(pending.size() - done));
        // Zero counts as a failure as well, since a routine that keeps accepting nothing would
        // make this loop endless.
        if (n <= 0) {
            code = TSQ_ERROR_IO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    tls.lock();  // the bytes are TLS records: nothing in them is in the clear
    return code;
}

// Reads what the peer sent into the TLS state; the TLS lock is not held while it waits.
int32_t fillInput(Socket& s, std::unique_lock<std::recursive_mutex>& tls) {
    // The size is only a limit per read. When a record is longer or arrives in pieces, the TLS
    // step asks for input again and drive() comes back here.
    unsigned char buffer[16384];
    tls.unlock();
    const int32_t n = rawRead(s, buffer, sizeof buffer);
    tls.lock();
    // The upper bound matters for a caller's routine: a count larger than the buffer would make
    // BIO_write read past its end.
    if (n < 0 || n > static_cast<int32_t>(sizeof buffer)) return TSQ_ERROR_IO;
    if (n == 0) return TSQ_SOCKET_CLOSED;
    BIO_write(s.in, buffer, n);
    return TSQ_OK;
}

// OpenSSL calls this during the handshake when the server asks for a client certificate. It
// publishes the server's list of accepted authorities, then tells the caller's routine, which can
// fetch the list with tsq_attribute_get_data. The TLS lock is held throughout, which is why that
// lock must be recursive.
int clientCertCallback(SSL* ssl, X509**, EVP_PKEY**) {
    auto* s = static_cast<Socket*>(SSL_get_ex_data(ssl, socketIndex()));
    if (s == nullptr || s->environment->clientCert == nullptr) return 0;
    // Names of an earlier request are dropped first; a server that sends no list leaves both
    // vectors empty.
    s->caNames.clear();
    if (const STACK_OF(X509_NAME)* names = SSL_get0_peer_CA_list(ssl); names != nullptr) {
        for (int i = 0; i < sk_X509_NAME_num(names); ++i) {
            BIO* text = BIO_new(BIO_s_mem());
            X509_NAME_print_ex(text, sk_X509_NAME_value(names, i), 0, XN_FLAG_RFC2253);
            char* data = nullptr;
            const long length = BIO_get_mem_data(text, &data);
            // The text is copied with its length, as the memory BIO does not end it with a null
            // byte and frees it just below.
            s->caNames.emplace_back(data, static_cast<size_t>(length));
            BIO_free(text);
        }
    }
    // Linking starts only when caNames is complete, because a growing vector moves its strings and
    // would leave c_str() pointers dangling. caList gets its full size first for the same reason,
    // as its elements point to one another.
    s->caList.assign(s->caNames.size(), TsqDataList{});
    for (size_t i = 0; i < s->caNames.size(); ++i) {
        s->caList[i].text = s->caNames[i].c_str();
        s->caList[i].next = i + 1 < s->caNames.size() ? &s->caList[i + 1] : nullptr;
    }
    // The routine gets the socket's handle and has no return value that is used here; its purpose
    // is to learn of the request.
    s->environment->clientCert(s->handle);
    return 0;  // no client certificate is offered
}

// The cipher names for specifications of 4-hex-digit suite numbers: TLS 1.2 names into `list`, TLS 1.3
// names into `suites`. False when the text is not such a list.
bool cipherNames(SSL* probe, const std::string& specs, std::string* list, std::string* suites) {
    // Each suite takes exactly four digits, so an empty text or a length such as 6 fails before
    // any digit is read.
    if (specs.empty() || specs.size() % 4 != 0) return false;
    for (size_t i = 0; i < specs.size(); i += 4) {
        unsigned char id[2];
        for (int b = 0; b < 2; ++b) {
            unsigned value = 0;
            for (int d = 0; d < 2; ++d) {
                const char c = specs[i + 2 * b + d];
                const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
                if (digit < 0) return false;
                // Two hex digits make one byte: in "C02F" the digits 12 and 0 give 12 * 16 + 0 =
                // 0xC0, and 2 and 15 give 0x2F, so `id` is {0xC0, 0x2F}.
                value = value * 16 + static_cast<unsigned>(digit);
            }
            id[b] = static_cast<unsigned char>(value);
        }
        // Without a probe only the syntax is checked, and the output pointers are not touched and
        // may be null. The attribute setter uses it this way, before any context exists.
        if (probe == nullptr) continue;
        const SSL_CIPHER* cipher = SSL_CIPHER_find(probe, id);
        // A well-formed number that this OpenSSL does not know is left out and does not fail the
        // list; buildContext reports an error only when no suite remains.
        if (cipher == nullptr) continue;
        // The TLS 1.3 suites have 0x13 as their first byte: "1301" goes to `suites`, "C02F" to
        // `list`. OpenSSL configures the two kinds through separate calls.
        std::string& target = id[0] == 0x13 ? *suites : *list;
        if (!target.empty()) target += ':';
        target += SSL_CIPHER_get_name(cipher);
    }
    return true;
}

// The key database and its stash are taken only when trusted (key_database.h), never through a link.
bool trustedFile(const std::string& path) {
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0 && tsq::isTrustedFile(info);
}

// Does the work of tsq_environment_init with the environment's lock held by the caller. It opens
// the key database with the key from the stash, then builds the context step by step, and stores
// it in `env` only at the end.
int32_t buildContext(Environment& env) {
    if (env.keyringFile.empty()) return TSQ_KEYRING_OPEN_ERROR;
    // Without a stash attribute the path is derived from the key database's own, the same place
    // where TSQKM_StashKeyDbPwd writes it.
    const std::string stash = env.stashFile.empty() ? tsq::KeyDatabase::stashPathFor(env.keyringFile) : env.stashFile;
    if (!trustedFile(env.keyringFile)) return TSQ_KEYRING_OPEN_ERROR;
    if (!trustedFile(stash)) return TSQ_NO_KEYFILE_PASSWORD;
    tsq::DatabaseKey key{};
    tsq::KdbStatus status = tsq::KeyDatabase::readStash(stash, &key);
    if (status != tsq::KdbStatus::Ok) return TSQ_NO_KEYFILE_PASSWORD;
    std::unique_ptr<tsq::KeyDatabase> db;
    status = tsq::KeyDatabase::openWithKey(env.keyringFile, key, &db);
    // The key is wiped before any result is examined, so each of the returns below leaves no copy
    // in this buffer.
    OPENSSL_cleanse(key.data(), key.size());
    if (status == tsq::KdbStatus::BadPassword) return TSQ_ERROR_BAD_KEYFILE_PASSWORD;
    if (status != tsq::KdbStatus::Ok) return TSQ_KEYRING_OPEN_ERROR;

    const bool fips = env.fipsEnum == TSQ_FIPS_MODE_PROCESSING_ON;
    SSL_CTX* ctx = SSL_CTX_new_ex(fips ? env.fipsContext : nullptr, fips && !env.fipsStandIn ? "fips=yes" : nullptr,
                                  TLS_client_method());
    if (ctx == nullptr) return fips ? TSQ_FIPS_MODE_UNAVAILABLE : TSQ_INTERNAL_ERROR;
    // SSL 2 and 3 and TLS before 1.2 are never offered: the TLS enumeration only turns TLS off.
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // On the client side this makes the handshake fail when the server's chain does not verify; no
    // callback is set that could overrule the result.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    for (const tsq::KeyEntry& entry : db->entries()) {
        // Only entries without a private key become trust anchors; a personal certificate in the
        // database does not make its holder an authority. The store takes its own reference, so
        // `db` may go away on return.
        if (!entry.privateKey) X509_STORE_add_cert(store, entry.certificate.get());
    }
    SSL_CTX_set_client_cert_cb(ctx, clientCertCallback);
    const std::string& specs = fips ? env.fipsCipherSpecs : env.cipherSpecs;
    if (!specs.empty()) {
        // SSL_CIPHER_find needs an SSL object to look up a suite number, so one is made just for
        // the translation.
        SSL* probe = SSL_new(ctx);
        std::string list;
        std::string suites;
        cipherNames(probe, specs, &list, &suites);
        SSL_free(probe);
        // At least one known suite must remain, or the environment is refused instead of falling
        // back to OpenSSL's default list.
        bool ok = !list.empty() || !suites.empty();
        // A list of one kind only leaves the other protocol's ciphers empty.
        if (ok) ok = SSL_CTX_set_cipher_list(ctx, list.empty() ? "-ALL" : list.c_str()) == 1 || list.empty();
        // An empty string is passed on purpose: it removes the default TLS 1.3 suites, which would
        // otherwise stay enabled beside a list of TLS 1.2 ciphers.
        if (ok) ok = SSL_CTX_set_ciphersuites(ctx, suites.c_str()) == 1;
        // The version range follows the kinds of suites found. "1301" alone sets the minimum to
        // TLS 1.3, "C02F" alone sets the maximum to TLS 1.2, and "1301C02F" leaves both versions
        // open.
        if (list.empty()) SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
        if (suites.empty()) SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
        if (!ok) {
            SSL_CTX_free(ctx);
            ERR_clear_error();
            return TSQ_ERROR_NO_CIPHERS;
        }
    }
    env.context = ctx;
    return TSQ_OK;
}

// True for an IPv4 or IPv6 address in numeric form.
bool isAddress(const std::string& name) {
    // Large enough for either family: an IPv4 address fills 4 bytes and an IPv6 address all 16.
    // The value itself is not used, only whether it could be parsed.
    unsigned char address[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, name.c_str(), address) == 1 || ::inet_pton(AF_INET6, name.c_str(), address) == 1;
}

// A length of 0 means that the text ends at its null byte; a positive length is taken exactly,
// without looking for one. "abcd" gives all four characters with length 0 and "ab" with length 2.
int32_t setText(std::string* target, const void* data, int32_t length) {
    if (data == nullptr || length < 0) return TSQ_ATTRIBUTE_INVALID_LENGTH;
    const char* text = static_cast<const char*>(data);
    *target = length == 0 ? std::string(text) : std::string(text, static_cast<size_t>(length));
    return TSQ_OK;
}

// Runs TLS until `step` stops asking for I/O; the step's result or a code.
template <typename Step>
int32_t drive(Socket& s, std::unique_lock<std::recursive_mutex>& tls, Step step, int* result) {
    for (;;) {
        // SSL_get_error also looks at this thread's error queue, so an old entry from other work
        // could turn a plain wish for input into a failure.
        ERR_clear_error();
        *result = step();
        const int error = *result > 0 ? SSL_ERROR_NONE : SSL_get_error(s.ssl, *result);
        // Output is sent before the result is acted on: a handshake step leaves its message in the
        // BIO and then asks for input, and the peer would not answer a message it never got. An
        // alert made by a failing step leaves the same way.
        if (BIO_ctrl_pending(s.out) > 0) {
            const int32_t code = flushOutput(s, tls);
            // When the step is waiting for input, a failed send does not end the loop, so that
            // what the peer has already sent, such as an alert giving its reason, can still be
            // read and processed.
            if (code != TSQ_OK && error != SSL_ERROR_WANT_READ) return code;
        }
        switch (error) {
            case SSL_ERROR_NONE: return TSQ_OK;
            case SSL_ERROR_WANT_WRITE: continue;
            case SSL_ERROR_WANT_READ: {
                // The step is run again once there is more input. It must therefore be repeatable
                // with the same arguments, as the lambdas for SSL_read and SSL_write are.
                const int32_t code = fillInput(s, tls);
                if (code != TSQ_OK) return code;
                continue;
            }
            case SSL_ERROR_ZERO_RETURN: return TSQ_SOCKET_CLOSED;
            // The same kind of failure gets a different code before and after the handshake;
            // tsq_secure_soc_init may then refine it to a certificate error.
            default: return s.handshaken ? TSQ_ERROR_IO : TSQ_ERROR_HANDSHAKE;
        }
    }
}

}  // namespace

TSQ_API int32_t tsq_environment_open(tsq_handle* environment) {
    if (environment == nullptr) return TSQ_INVALID_HANDLE;
    *environment = environments().add(std::make_shared<Environment>());
    return TSQ_OK;
}

TSQ_API int32_t tsq_environment_init(tsq_handle environment) {
    std::shared_ptr<Environment> env = environments().get(environment);
    if (!env) return TSQ_INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(env->lock);
    // Initialisation happens once. The flag is set only on success and is not cleared again, so
    // after a failure the attributes can be corrected and the call repeated.
    if (env->initialised) return TSQ_INVALID_STATE;
    const int32_t code = buildContext(*env);
    if (code == TSQ_OK) env->initialised = true;
    return code;
}

TSQ_API int32_t tsq_environment_close(tsq_handle* environment) {
    if (environment == nullptr) return TSQ_INVALID_HANDLE;
    // Only the handle dies here. Open sockets keep the environment through their shared pointers,
    // and it is destroyed with the last of them.
    const bool found = environments().remove(*environment) != nullptr;
    *environment = 0;
    return found ? TSQ_OK : TSQ_INVALID_HANDLE;
}

TSQ_API int32_t tsq_secure_soc_open(tsq_handle environment, tsq_handle* socket) {
    if (socket == nullptr) return TSQ_INVALID_HANDLE;
    *socket = 0;
    std::shared_ptr<Environment> env = environments().get(environment);
    if (!env) return TSQ_INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(env->lock);
    // The context exists only after a successful initialisation, and SSL_new below depends on it.
    if (!env->initialised) return TSQ_INVALID_STATE;
    auto s = std::make_shared<Socket>();
    s->environment = env;
    s->ssl = SSL_new(env->context);
    // An empty memory BIO answers a read with "try again" and not with end of file, which is what
    // makes OpenSSL report that it wants input and lets drive() fetch some.
    s->in = BIO_new(BIO_s_mem());
    s->out = BIO_new(BIO_s_mem());
    if (s->ssl == nullptr || s->in == nullptr || s->out == nullptr) {
        // Until SSL_set_bio has run, the BIOs have no other owner and must be freed by hand. The
        // SSL object, if there is one, goes with the Socket.
        BIO_free(s->in);
        BIO_free(s->out);
        return TSQ_INTERNAL_ERROR;
    }
    SSL_set_bio(s->ssl, s->in, s->out);
    SSL_set_connect_state(s->ssl);
    // Lets clientCertCallback get from the SSL object to its Socket.
    SSL_set_ex_data(s->ssl, socketIndex(), s.get());
    // The plain pointer is kept because the shared pointer is moved into the table on the next
    // line, while the handle it returns still has to be stored in the object.
    Socket* raw = s.get();
    raw->handle = sockets().add(std::move(s));
    *socket = raw->handle;
    return TSQ_OK;
}

TSQ_API int32_t tsq_secure_soc_init(tsq_handle socket) {
    std::shared_ptr<Socket> s = sockets().get(socket);
    if (!s) return TSQ_INVALID_HANDLE;
    std::unique_lock<std::recursive_mutex> tls(s->tls);
    if (s->handshaken || s->closed) return TSQ_INVALID_STATE;
    if (!s->hostName.empty() && isAddress(s->hostName)) {
        // A numeric name is checked against the certificate's addresses (the host check matches DNS
        // names only) and, as the protocol asks, never sent as the server name.
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(s->ssl), s->hostName.c_str()) != 1) {
            return TSQ_ATTRIBUTE_INVALID_PARAMETER_VALUE;
        }
    } else if (!s->hostName.empty()) {
        // Two separate settings: the first sends the name so that the server can choose its
        // certificate, the second makes verification compare the name with that certificate.
        // Without a host name, only the chain is checked.
        SSL_set_tlsext_host_name(s->ssl, s->hostName.c_str());
        if (SSL_set1_host(s->ssl, s->hostName.c_str()) != 1) return TSQ_ATTRIBUTE_INVALID_PARAMETER_VALUE;
    }
    // The state routine is optional, unlike read and write, so it is tested before each use. It is
    // told "open" before the first handshake byte moves and "established" only after success.
    if (s->environment->haveIo && s->environment->io.setState != nullptr) {
        s->environment->io.setState(s->fd, kTsqSocketStateOpen, s->userData.data());
    }
    int result = 0;
    int32_t code = drive(*s, tls, [&] { return SSL_do_handshake(s->ssl); }, &result);
    // Read on failure as well as on success, so that TSQ_PEER_VERIFY_RESULT can explain why a
    // handshake was refused.
    s->verifyResult = static_cast<int32_t>(SSL_get_verify_result(s->ssl));
    if (code != TSQ_OK) {
        // A rejected certificate shows up in drive() as a general handshake failure, so the
        // verification result takes precedence over its code.
        if (s->verifyResult != X509_V_OK) code = TSQ_ERROR_BAD_CERTIFICATE;
        ERR_clear_error();
        return code;
    }
    s->handshaken = true;
    // Name and protocol are copied once into the Socket, which gives tsq_attribute_get_buffer
    // stable strings to point at.
    s->cipher = SSL_CIPHER_standard_name(SSL_get_current_cipher(s->ssl));
    s->protocol = SSL_get_version(s->ssl);
    if (s->environment->haveIo && s->environment->io.setState != nullptr) {
        s->environment->io.setState(s->fd, kTsqSocketStateEstablished, s->userData.data());
    }
    return TSQ_OK;
}

TSQ_API int32_t tsq_secure_soc_read(tsq_handle socket, void* buffer, int32_t length, int32_t* count) {
    // The count is cleared before the other checks, so every failure with a valid count pointer
    // reports 0 bytes.
    if (count != nullptr) *count = 0;
    if (buffer == nullptr || count == nullptr || length <= 0) return TSQ_ATTRIBUTE_INVALID_LENGTH;
    std::shared_ptr<Socket> s = sockets().get(socket);
    if (!s) return TSQ_INVALID_HANDLE;
    std::unique_lock<std::recursive_mutex> tls(s->tls);
    if (!s->handshaken || s->closed) return TSQ_INVALID_STATE;
    int result = 0;
    // SSL_read may return fewer bytes than asked for, since it hands out data from one record at a
    // time; callers that need a fixed amount have to loop.
    const int32_t code = drive(*s, tls, [&] { return SSL_read(s->ssl, buffer, length); }, &result);
    if (code == TSQ_OK) *count = result;
    ERR_clear_error();
    return code;
}

TSQ_API int32_t tsq_secure_soc_write(tsq_handle socket, const void* buffer, int32_t length, int32_t* count) {
    if (count != nullptr) *count = 0;
    if (buffer == nullptr || count == nullptr || length < 0) return TSQ_ATTRIBUTE_INVALID_LENGTH;
    // Nothing to send is a success, decided before the handle is even looked up. It also keeps
    // SSL_write from being called with a length of 0.
    if (length == 0) return TSQ_OK;
    std::shared_ptr<Socket> s = sockets().get(socket);
    if (!s) return TSQ_INVALID_HANDLE;
    std::unique_lock<std::recursive_mutex> tls(s->tls);
    if (!s->handshaken || s->closed) return TSQ_INVALID_STATE;
    int result = 0;
    const int32_t code = drive(*s, tls, [&] { return SSL_write(s->ssl, buffer, length); }, &result);
    // SSL_write succeeds here only when the whole buffer has been taken, as partial writes are not
    // enabled. The count stays 0 if sending the resulting records failed, even though the TLS
    // state had accepted the data.
    if (code == TSQ_OK) *count = result;
    ERR_clear_error();
    return code;
}

// The socket's descriptor may already be closed (the caller ends TCP first), so no closing alert is
// sent: the bytes could reach whatever reuses the descriptor.
TSQ_API int32_t tsq_secure_soc_close(tsq_handle* socket) {
    if (socket == nullptr) return TSQ_INVALID_HANDLE;
    // Once the handle is out of the table no new call can find the socket, while calls already
    // running keep the object alive through their own pointers.
    std::shared_ptr<Socket> s = sockets().remove(*socket);
    *socket = 0;
    if (!s) return TSQ_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> tls(s->tls);
    // Seen by a call that looked the socket up before the removal but gets the TLS lock only after
    // this one; it then returns TSQ_INVALID_STATE.
    s->closed = true;
    return TSQ_OK;
}

TSQ_API int32_t tsq_attribute_set_buffer(tsq_handle handle, int32_t id, const void* data, int32_t length) {
    // A handle is tried as a socket first and then as an environment, and the two accept different
    // attributes.
    if (std::shared_ptr<Socket> s = sockets().get(handle)) {
        std::lock_guard<std::recursive_mutex> tls(s->tls);
        switch (id) {
            case TSQ_USER_DATA:
                if (data == nullptr || length <= 0) return TSQ_ATTRIBUTE_INVALID_LENGTH;
                s->userData.assign(static_cast<const unsigned char*>(data),
                                   static_cast<const unsigned char*>(data) + length);
                return TSQ_OK;
            case TSQ_PEER_HOST_NAME:
                // The name is used when the handshake starts, so a change after it could no longer
                // affect the check.
                if (s->handshaken) return TSQ_INVALID_STATE;
                return setText(&s->hostName, data, length);
            default: return TSQ_ATTRIBUTE_INVALID_ID;
        }
    }
    std::shared_ptr<Environment> env = environments().get(handle);
    if (!env) return TSQ_INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(env->lock);
    // From here on sockets may be using the settings without this lock, so they stay fixed.
    if (env->initialised) return TSQ_INVALID_STATE;
    std::string* target = nullptr;
    switch (id) {
        case TSQ_KEYRING_FILE: target = &env->keyringFile; break;
        case TSQ_KEYRING_STASH_FILE: target = &env->stashFile; break;
        case TSQ_V3_CIPHER_SPECS: target = &env->cipherSpecs; break;
        case TSQ_TLS_CIPHER_SPECS: target = &env->fipsCipherSpecs; break;
        default: return TSQ_ATTRIBUTE_INVALID_ID;
    }
    // The new value is built aside and moved into place after all checks, so a refused value
    // leaves the old setting unchanged.
    std::string text;
    const int32_t code = setText(&text, data, length);
    if (code != TSQ_OK) return code;
    // Only the form of the cipher text is tested here; whether the suites are known is settled
    // when the environment is initialised.
    if ((id == TSQ_V3_CIPHER_SPECS || id == TSQ_TLS_CIPHER_SPECS) && !cipherNames(nullptr, text, nullptr, nullptr)) {
        return TSQ_ATTRIBUTE_INVALID_PARAMETER_VALUE;
    }
    *target = std::move(text);
    return TSQ_OK;
}

TSQ_API int32_t tsq_attribute_set_enum(tsq_handle handle, int32_t id, int32_t value) {
    std::shared_ptr<Environment> env = environments().get(handle);
    // A valid socket handle gets "invalid attribute" and an unknown one "invalid handle", so the
    // caller learns which of the two was wrong. The other environment-only and socket-only calls
    // do the same.
    if (!env) return sockets().get(handle) ? TSQ_ATTRIBUTE_INVALID_ID : TSQ_INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(env->lock);
    if (env->initialised) return TSQ_INVALID_STATE;
    switch (id) {
        case TSQ_PROTOCOL_TLSV1:
            if (value != TSQ_PROTOCOL_TLSV1_ON && value != TSQ_PROTOCOL_TLSV1_OFF) return TSQ_ATTRIBUTE_INVALID_ENUMERATION;
            env->tlsEnum = value;
            return TSQ_OK;
        case TSQ_PROTOCOL_SSLV2:
            // SSL 2 is never spoken: only "off" is taken.
            if (value != TSQ_PROTOCOL_SSLV2_OFF) return TSQ_ATTRIBUTE_INVALID_ENUMERATION;
            env->sslv2Enum = value;
            return TSQ_OK;
        case TSQ_USE_SOC_MUTEX:
            // Older toolkit levels do not know the attribute; a test switch makes this one answer as they do.
            if (std::getenv("TSQ_TEST_UNKNOWN_SOC_MUTEX") != nullptr) return TSQ_ATTRIBUTE_INVALID_ID;
            if (value != TSQ_USE_SOC_MUTEX_ON && value != TSQ_USE_SOC_MUTEX_OFF) return TSQ_ATTRIBUTE_INVALID_ENUMERATION;
            env->socMutexEnum = value;
            return TSQ_OK;
        case TSQ_FIPS_MODE_PROCESSING:
            // Turning the mode off keeps a loaded FIPS context, which buildContext then ignores;
            // turning it on again finds the context ready.
            if (value == TSQ_FIPS_MODE_PROCESSING_OFF) {
                env->fipsEnum = value;
                return TSQ_OK;
            }
            if (value != TSQ_FIPS_MODE_PROCESSING_ON) return TSQ_ATTRIBUTE_INVALID_ENUMERATION;
            if (env->fipsContext == nullptr) {
                // A test switch names a provider that stands in for the FIPS one where the system has
                // none, so that the FIPS settings can be exercised; its algorithms carry no FIPS mark.
                const char* standIn = std::getenv("TSQ_TEST_FIPS_PROVIDER");
                env->fipsStandIn = standIn != nullptr && standIn[0] != '\0';
                env->fipsContext = OSSL_LIB_CTX_new();
                if (env->fipsContext != nullptr) {
                    // Loaded into a library context of its own, so the rest of the process keeps
                    // its default algorithms. The base provider adds the encoders and decoders
                    // that the FIPS provider does not contain.
                    env->fipsProviders[0] = OSSL_PROVIDER_load(env->fipsContext, env->fipsStandIn ? standIn : "fips");
                    env->fipsProviders[1] = OSSL_PROVIDER_load(env->fipsContext, "base");
                }
                // Both providers are needed. If either is missing everything is released, fipsEnum
                // keeps its former value, and a later attempt starts afresh because fipsContext is
                // null again.
                if (env->fipsContext == nullptr || env->fipsProviders[0] == nullptr || env->fipsProviders[1] == nullptr) {
                    env->releaseFipsContext();
                    ERR_clear_error();
                    return TSQ_FIPS_MODE_UNAVAILABLE;
                }
            }
            env->fipsEnum = value;
            return TSQ_OK;
        default: return TSQ_ATTRIBUTE_INVALID_ID;
    }
}

TSQ_API int32_t tsq_attribute_set_callback(tsq_handle handle, int32_t id, const void* routine) {
    std::shared_ptr<Environment> env = environments().get(handle);
    if (!env) return sockets().get(handle) ? TSQ_ATTRIBUTE_INVALID_ID : TSQ_INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(env->lock);
    if (env->initialised) return TSQ_INVALID_STATE;
    switch (id) {
        case TSQ_IO_CALLBACK: {
            // A null record goes back to plain recv and send on the descriptor.
            if (routine == nullptr) {
                env->haveIo = false;
                return TSQ_OK;
            }
            const auto* record = static_cast<const TsqIoRoutines*>(routine);
            if (record->read == nullptr || record->write == nullptr) return TSQ_ATTRIBUTE_INVALID_PARAMETER_VALUE;
            // The record is copied, so the caller need not keep it, though the routines it names
            // must stay callable as long as sockets of this environment use them.
            env->io = *record;
            env->haveIo = true;
            return TSQ_OK;
        }
        case TSQ_CLIENT_CERT_CALLBACK:
            // Null is accepted and removes the routine; clientCertCallback tests for that before
            // it builds the list.
            env->clientCert = reinterpret_cast<TsqClientCertRoutine>(const_cast<void*>(routine));
            return TSQ_OK;
        default: return TSQ_ATTRIBUTE_INVALID_ID;
    }
}

TSQ_API int32_t tsq_attribute_set_numeric_value(tsq_handle handle, int32_t id, int32_t value) {
    std::shared_ptr<Socket> s = sockets().get(handle);
    if (!s) return environments().get(handle) ? TSQ_ATTRIBUTE_INVALID_ID : TSQ_INVALID_HANDLE;
    if (id != TSQ_FD) return TSQ_ATTRIBUTE_INVALID_ID;
    if (value < 0) return TSQ_ATTRIBUTE_INVALID_PARAMETER_VALUE;
    std::lock_guard<std::recursive_mutex> tls(s->tls);
    // The descriptor is only stored. Closing it remains the caller's task, as neither
    // tsq_secure_soc_close nor the destructor of Socket does so.
    s->fd = value;
    return TSQ_OK;
}

TSQ_API int32_t tsq_attribute_get_buffer(tsq_handle handle, int32_t id, const void** data, int32_t* length) {
    if (data == nullptr || length == nullptr) return TSQ_ATTRIBUTE_INVALID_LENGTH;
    *data = nullptr;
    *length = 0;
    // Hands out a pointer into the object and not a copy. It is good until the attribute is set
    // again or the object is destroyed, so a caller that needs the value longer must copy it.
    auto give = [&](const void* bytes, size_t size) {
        *data = bytes;
        *length = static_cast<int32_t>(size);
        return TSQ_OK;
    };
    if (std::shared_ptr<Socket> s = sockets().get(handle)) {
        std::lock_guard<std::recursive_mutex> tls(s->tls);
        switch (id) {
            case TSQ_USER_DATA:
                // User data that was never set is reported as an error, while an unset host name
                // gives an empty text and success.
                if (s->userData.empty()) return TSQ_ATTRIBUTE_INVALID_ID;
                return give(s->userData.data(), s->userData.size());
            case TSQ_PEER_HOST_NAME: return give(s->hostName.c_str(), s->hostName.size());
            case TSQ_CONNECTION_CIPHER:
                // Cipher and protocol are filled in at the end of a successful handshake, so
                // before that there is nothing to return.
                if (!s->handshaken) return TSQ_INVALID_STATE;
                return give(s->cipher.c_str(), s->cipher.size());
            case TSQ_CONNECTION_PROTOCOL:
                if (!s->handshaken) return TSQ_INVALID_STATE;
                return give(s->protocol.c_str(), s->protocol.size());
            default: return TSQ_ATTRIBUTE_INVALID_ID;
        }
    }
    std::shared_ptr<Environment> env = environments().get(handle);
    if (!env) return TSQ_INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(env->lock);
    // Environment texts may be read at any time, also after initialisation; an attribute that was
    // never set gives an empty text.
    switch (id) {
        case TSQ_KEYRING_FILE: return give(env->keyringFile.c_str(), env->keyringFile.size());
        case TSQ_KEYRING_STASH_FILE: return give(env->stashFile.c_str(), env->stashFile.size());
        case TSQ_V3_CIPHER_SPECS: return give(env->cipherSpecs.c_str(), env->cipherSpecs.size());
        case TSQ_TLS_CIPHER_SPECS: return give(env->fipsCipherSpecs.c_str(), env->fipsCipherSpecs.size());
        default: return TSQ_ATTRIBUTE_INVALID_ID;
    }
}

TSQ_API int32_t tsq_attribute_get_enum(tsq_handle handle, int32_t id, int32_t* value) {
    if (value == nullptr) return TSQ_ATTRIBUTE_INVALID_LENGTH;
    std::shared_ptr<Environment> env = environments().get(handle);
    if (!env) return sockets().get(handle) ? TSQ_ATTRIBUTE_INVALID_ID : TSQ_INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(env->lock);
    switch (id) {
        // Returns the stored setting, which before any call to the setter is the default given in
        // Environment.
        case TSQ_PROTOCOL_TLSV1: *value = env->tlsEnum; return TSQ_OK;
        case TSQ_PROTOCOL_SSLV2: *value = env->sslv2Enum; return TSQ_OK;
        case TSQ_FIPS_MODE_PROCESSING: *value = env->fipsEnum; return TSQ_OK;
        case TSQ_USE_SOC_MUTEX: *value = env->socMutexEnum; return TSQ_OK;
        default: return TSQ_ATTRIBUTE_INVALID_ID;
    }
}

TSQ_API int32_t tsq_attribute_get_numeric_value(tsq_handle handle, int32_t id, int32_t* value) {
    if (value == nullptr) return TSQ_ATTRIBUTE_INVALID_LENGTH;
    std::shared_ptr<Socket> s = sockets().get(handle);
    if (!s) return environments().get(handle) ? TSQ_ATTRIBUTE_INVALID_ID : TSQ_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> tls(s->tls);
    switch (id) {
        case TSQ_FD: *value = s->fd; return TSQ_OK;
        // Holds X509_V_OK until a handshake has been tried, so it says something about the peer
        // only after tsq_secure_soc_init.
        case TSQ_PEER_VERIFY_RESULT: *value = s->verifyResult; return TSQ_OK;
        default: return TSQ_ATTRIBUTE_INVALID_ID;
    }
}

TSQ_API int32_t tsq_attribute_get_data(tsq_handle handle, int32_t id, const TsqDataList** list) {
    if (list == nullptr) return TSQ_ATTRIBUTE_INVALID_LENGTH;
    *list = nullptr;
    std::shared_ptr<Socket> s = sockets().get(handle);
    if (!s) return environments().get(handle) ? TSQ_ATTRIBUTE_INVALID_ID : TSQ_INVALID_HANDLE;
    if (id != TSQ_CA_NAME_LIST) return TSQ_ATTRIBUTE_INVALID_ID;
    // The client-certificate routine calls this while its own thread already holds the lock, which
    // the recursive mutex allows. The list belongs to the socket and is rebuilt on the next
    // certificate request, so the caller must not free it. It is null when the server named no
    // authorities or asked for no certificate.
    std::lock_guard<std::recursive_mutex> tls(s->tls);
    *list = s->caList.empty() ? nullptr : s->caList.data();
    return TSQ_OK;
}
