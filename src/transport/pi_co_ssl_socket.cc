/*
 * Runs TLS on top of the TCP base socket. A connect opens the TCP connection, builds the
 * process-wide toolkit environment if there is none yet, then opens a secure socket and does the
 * handshake. Data passes from send and receiveNow into the toolkit, which calls back sslIoRead and
 * sslIoWrite, and these use the base class's own receive and send. The callbacks find their object
 * through an id in a table of live sockets. Disconnect takes the handle away and closes it once
 * running reads and writes have ended.
 */
#include "transport/pi_co_ssl_socket.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "os/environment.h"
#include "os/last_error.h"
#include "os/logical_names.h"
#include "os/module.h"
#include "platform/handle_table.h"
#include "platform/path_list.h"
#include "service/pi_nl_mri_dll.h"
#include "service/scope_trace.h"
#include "service/trace_stream.h"
#include "transport/fips_mode.h"
#include "transport/pi_co_parms.h"
#include "transport/ssl_library.h"
#include "transport/ssl_toolkit_info.h"
#include "transport/transport_codes.h"

using hlx::service::ScopeTraceRc;
using namespace hlx::transport;

namespace {

constexpr uint32_t kFipsUnavailable = 8414;
constexpr uint32_t kClientCertAuthorities = 8408;  // the server asked for a certificate of named authorities
constexpr uint32_t kClientCertRequested = 20105;   // the server asked for a certificate, naming no authority
constexpr uint32_t kToolkitCodeBase = 25000;
constexpr const char* kCipherVariable = "HLXCO_TLS_CIPHER_SPECS";

// The toolkit is given an id from this table instead of an object pointer, so a callback that
// comes after the object was destroyed finds no entry rather than freed memory. The table is built
// on first use.
HandleTable<PiCoSslSocket>& liveSslSockets() {
    static HandleTable<PiCoSslSocket> table(16, 16);
    return table;
}

// The I/O routine record handed to the toolkit: read, write, empty, state, empty, empty.
const TsqIoRoutines kIoRoutines = {&PiCoSslSocket::sslIoRead, &PiCoSslSocket::sslIoWrite, nullptr,
                                   &PiCoSslSocket::sslIoSetState, nullptr, nullptr};

std::string codeText(uint32_t code) {
    // The largest value, 4294967295, has ten digits, so with the terminator it needs 11 of the 12
    // characters.
    char text[12];
    std::snprintf(text, sizeof(text), "%u", code);
    return text;
}

// A text attribute of a secure socket; empty when it cannot be read.
std::string textAttribute(SslToolkit& toolkit, tsq_handle handle, int32_t id) {
    const void* data = nullptr;
    int32_t length = 0;
    if (toolkit.attributeGetBuffer(handle, id, &data, &length) != 0 || data == nullptr || length < 0) return {};
    std::string text(static_cast<const char*>(data), static_cast<size_t>(length));
    // The reported length may take in a terminator, so the text is cut at the first zero byte:
    // five characters and a zero, with length 6, give a string of five.
    size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    return text;
}

}  // namespace

PiCoSslSocket::PiCoSslSocket(TraceStream* trace, PiCoParms* parms)
    : PiCoTcpSocket(trace, parms, hlx::os::kInvalidSocket, IPAddr(), 0) {
    // The id must exist before setupSSL runs, which hands it to the toolkit as the socket's user
    // data.
    id_ = liveSslSockets().add(this);
}

PiCoSslSocket::~PiCoSslSocket() { liveSslSockets().remove(id_); }

PiCoSslSocket* PiCoSslSocket::fromUserData(const void* userData) {
    if (userData == nullptr) return nullptr;
    uint32_t id = 0;
    // The bytes are copied out because the toolkit's pointer need not be aligned for a uint32_t.
    std::memcpy(&id, userData, sizeof(id));
    return liveSslSockets().get(id);
}

uint32_t PiCoSslSocket::sslLoadToolkit(SslToolkit& table) {
    // The library handle doubles as the "loaded" mark, so failure paths that follow a load attempt
    // clear the table and let a later connect try again. The table is shared by the process;
    // setupSSL calls this with the environment lock held.
    if (table.library != nullptr) return 0;
    char directory[kLibraryDirectoryChars] = {};
    uint32_t rc = hlxCO_GetSSLLibraryInfo(directory, nullptr, nullptr, nullptr);
    if (rc != 0) return rc;
    rc = loadToolkitLibrary(directory, kSecureSocketLibrary, &table.library);
    if (rc != 0) {
        table.clear();
        return rc;
    }
    ToolkitEntries resolve(table.library);
    resolve(table.environmentOpen, "tsq_environment_open");
    resolve(table.attributeSetCallback, "tsq_attribute_set_callback");
    resolve(table.environmentInit, "tsq_environment_init");
    resolve(table.environmentClose, "tsq_environment_close");
    resolve(table.secureSocOpen, "tsq_secure_soc_open");
    resolve(table.secureSocInit, "tsq_secure_soc_init");
    resolve(table.secureSocRead, "tsq_secure_soc_read");
    resolve(table.secureSocWrite, "tsq_secure_soc_write");
    resolve(table.secureSocClose, "tsq_secure_soc_close");
    resolve(table.attributeSetBuffer, "tsq_attribute_set_buffer");
    resolve(table.attributeSetEnum, "tsq_attribute_set_enum");
    resolve(table.attributeSetNumericValue, "tsq_attribute_set_numeric_value");
    resolve(table.attributeGetBuffer, "tsq_attribute_get_buffer");
    resolve(table.attributeGetEnum, "tsq_attribute_get_enum");
    resolve(table.attributeGetNumericValue, "tsq_attribute_get_numeric_value");
    resolve(table.attributeGetData, "tsq_attribute_get_data");
    // Missing entries are looked for once, after all the lookups, so a partly filled table is
    // never kept. The error code is fetched before freeLibrary, which could overwrite it, and 127
    // stands in when there is none, so that a failure cannot return 0.
    if (!resolve.complete()) {
        rc = hlx::os::getLastError();
        hlx::os::freeLibrary(table.library);
        table.clear();
        return rc != 0 ? rc : 127;
    }
    return 0;
}

uint32_t PiCoSslSocket::connect() {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "SSL:connect", &rc);
    reportMsg(1128, 0, 0, {});
    uint32_t fips = fipsModeGetAndLock(0);
    // A FIPS state of 2 ends the connect before the TCP connection is tried. State 1 is kept to
    // report message 1163 once the TLS setup has succeeded.
    if (fips == 2) {
        rc = kFipsUnavailable;
        return rc;
    }
    rc = PiCoTcpSocket::connect();
    if (rc != 0) return rc;
    ++step_;
    rc = setupSSL();
    if (rc == 0 && fips == 1) reportMsg(1163, 0, 1, {});
    if (rc != 0) remotePort_ = 0;
    return rc;
}

uint32_t PiCoSslSocket::setupSSL() {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "SSL:setupSSL", &rc);
    SslToolkit& toolkit = sslToolkit();
    {
        // The lock covers both the test and the whole setup, so two first connects cannot build
        // two environments: the second waits and then finds the handle set. It is released before
        // the handshake, so a slow server does not hold up other connections.
        hlx::os::CriticalSectionGuard guard(sslEnvironmentLock());
        if (sslEnvironment() == 0) {
            // The state is asked for again because setupSSL can also be called without connect,
            // and the environment built below is fixed to the mode found here.
            uint32_t fips = fipsModeGetAndLock(0);
            if (fips == 2) {
                rc = kFipsUnavailable;
                return rc;
            }
            std::optional<std::string> ciphers = hlx::os::environmentVariable(kCipherVariable);
            if (trace().isActive()) {
                if (ciphers) {
                    trace() << "TCP:environment TLS ciphers: " << ciphers->c_str() << std::endl;
                } else {
                    trace() << "TCP:failed to get environment variable HLXCO_TLS_CIPHER_SPECS" << std::endl;
                }
            }
            char keyDatabase[kKeyDatabaseChars] = {};
            char stashFile[kKeyDatabaseChars] = {};
            rc = hlxCO_GetSSLKeyDatabaseA(keyDatabase, nullptr, stashFile);
            if (rc != 0) {
                reportMsg(rc == kSslNotInstalled ? 1143 : 1144, 2, 1, {});
                return rc;
            }
            reportMsg(1132, 0, 1, {keyDatabase});
            rc = sslLoadToolkit(toolkit);
            if (rc != 0) {
                reportMsg(1142, 2, 1, {codeText(rc).c_str()});
                return rc;
            }
            tsq_handle environment = 0;
            const char* label = "envopen()";
            const char* text = "";
            int32_t code = toolkit.environmentOpen(&environment);
            // Runs one toolkit call unless an earlier one failed. Label and text are updated only
            // when a call is made, so after a failure they still name the failing step. For
            // example, if setting the stash file returns 5, code stays 5, the remaining steps are
            // skipped, and the report carries that step's label, the stash path and 25005.
            auto step = [&](const char* stepLabel, const char* stepText, auto call) {
                if (code != 0) return;
                label = stepLabel;
                text = stepText;
                code = call();
            };
            step("setb(TSQ_KEYRING_FILE)", keyDatabase,
                 [&] { return toolkit.attributeSetBuffer(environment, TSQ_KEYRING_FILE, keyDatabase, 0); });
            step("setb(TSQ_KEYRING_STASH_FILE)", stashFile,
                 [&] { return toolkit.attributeSetBuffer(environment, TSQ_KEYRING_STASH_FILE, stashFile, 0); });
            step("envsetc(TSQ_IO_CALLBACK)", "",
                 [&] { return toolkit.attributeSetCallback(environment, TSQ_IO_CALLBACK, &kIoRoutines); });
            step("envsetc(TSQ_CLIENT_CERT_CALLBACK)", "", [&] {
                return toolkit.attributeSetCallback(environment, TSQ_CLIENT_CERT_CALLBACK,
                                                    reinterpret_cast<const void*>(&sslClientCertCallback));
            });
            step("envsetc(TSQ_PROTOCOL_TLSV1_ON)", "",
                 [&] { return toolkit.attributeSetEnum(environment, TSQ_PROTOCOL_TLSV1, TSQ_PROTOCOL_TLSV1_ON); });
            step("envsetc(TSQ_PROTOCOL_SSLV2_OFF)", "",
                 [&] { return toolkit.attributeSetEnum(environment, TSQ_PROTOCOL_SSLV2, TSQ_PROTOCOL_SSLV2_OFF); });
            step(fips == 1 ? "envsetc(TSQ_FIPS_MODE_PROCESSING_ON)" : "envsetc(TSQ_FIPS_MODE_PROCESSING_OFF)", "",
                 [&] {
                     int32_t refused = toolkit.attributeSetEnum(
                         environment, TSQ_FIPS_MODE_PROCESSING,
                         fips == 1 ? TSQ_FIPS_MODE_PROCESSING_ON : TSQ_FIPS_MODE_PROCESSING_OFF);
                     // When FIPS mode was required and the toolkit refuses it, the process-wide
                     // state is changed as well, with the value 3, and message 1167 is reported.
                     // The refusal is returned in either mode, so it always fails the setup.
                     if (refused != 0 && fips == 1) {
                         fipsModeGetAndLock(3);
                         reportMsg(1167, 2, 1, {});
                     }
                     return refused;
                 });
            // The same variable feeds one of two attributes, chosen by the FIPS mode. When it is
            // not set, neither is touched and the toolkit keeps its own cipher choice.
            if (ciphers && fips == 1) {
                step("setb(TSQ_TLS_CIPHER_SPECS)", "", [&] {
                    return toolkit.attributeSetBuffer(environment, TSQ_TLS_CIPHER_SPECS, ciphers->c_str(), 0);
                });
            } else if (ciphers) {
                step("setb(TSQ_V3_CIPHER_SPECS)", "", [&] {
                    return toolkit.attributeSetBuffer(environment, TSQ_V3_CIPHER_SPECS, ciphers->c_str(), 0);
                });
            }
            step("envsetc(TSQ_USE_SOC_MUTEX_OFF)", "", [&] {
                int32_t result = toolkit.attributeSetEnum(environment, TSQ_USE_SOC_MUTEX, TSQ_USE_SOC_MUTEX_OFF);
                // A toolkit that does not know this attribute is accepted, because the setting is
                // optional; any other error still fails the setup.
                return result == TSQ_ATTRIBUTE_INVALID_ID ? 0 : result;
            });
            // Initialization comes last, when the attributes it works from are all in place.
            step("envinit()", "", [&] { return toolkit.environmentInit(environment); });
            if (code != 0) {
                rc = reportTsqRC(label, code, text);
                // The handle is still 0 if the open itself failed, and then there is nothing to
                // close.
                if (environment != 0) toolkit.environmentClose(&environment);
                sslEnvironment() = 0;
                return rc;
            }
            // The handle is published only after every step has succeeded, so no other connection
            // can pick up a half-configured environment.
            sslEnvironment() = environment;
        }
    }

    tsq_handle handle = 0;
    // Clearing the member first means that a failed open leaves no earlier handle behind for
    // disconnect to close.
    secureHandle_.store(0);
    int32_t code = toolkit.secureSocOpen(sslEnvironment(), &handle);
    if (code != 0) {
        rc = reportTsqRC("open()", code, "");
        return rc;
    }
    // The handle is stored before the remaining steps because their failures return without
    // closing it; disconnect finds it here and closes it.
    secureHandle_.store(handle);
    // This has to precede the handshake, which already reads and writes through the I/O routines.
    // Without the id they could not find this object and would return -1.
    code = toolkit.attributeSetBuffer(handle, TSQ_USER_DATA, &id_, sizeof(id_));
    if (code != 0) {
        rc = reportTsqRC("setb(TSQ_USER_DATA)", code, "");
        return rc;
    }
    // The certificate must name the system the caller asked for, not merely come from a trusted
    // authority.
    code = toolkit.attributeSetBuffer(handle, TSQ_PEER_HOST_NAME, parms_->getSystemName(), 0);
    if (code != 0) {
        rc = reportTsqRC("setb(TSQ_PEER_HOST_NAME)", code, "");
        return rc;
    }
    callbackResult_.store(0);
    code = toolkit.secureSocInit(handle);
    // The callback's result is looked at before the toolkit's code: when the server asks for a
    // client certificate, 8408 or 20105 says why the handshake stopped, while the toolkit code
    // gives only a general failure. It is reset just before the handshake so that an earlier
    // attempt cannot leave a value.
    if (callbackResult_.load() != 0) {
        rc = callbackResult_.load();
        return rc;
    }
    if (code != 0) {
        rc = reportTsqRC("handshake()", code, "");
        return rc;
    }
    std::string protocol = textAttribute(toolkit, handle, TSQ_CONNECTION_PROTOCOL);
    std::string cipher = textAttribute(toolkit, handle, TSQ_CONNECTION_CIPHER);
    // The result of this report is also the result of the setup, so a nonzero value makes connect
    // treat the connection as failed.
    rc = reportMsg(1131, 0, 1, {protocol.c_str(), cipher.c_str()});
    return rc;
}

uint32_t PiCoSslSocket::send(const uint8_t* data, uint32_t length) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "SSL:send", &rc);
    if (trace().isActive()) trace().hexDump("send", data, length, 0, sensitiveData());
    if (length == 0) return rc;
    int32_t code = 0;
    {
        // The guard's block ends before the failure handling on purpose. Disconnect takes both
        // locks, so a failed send and a failed receive that each kept their own would wait for
        // each other forever.
        hlx::os::CriticalSectionGuard guard(sendLock_);
        // The handle is loaded under the lock because disconnect closes it only while holding both
        // locks; a handle read here therefore stays open until the write returns.
        tsq_handle handle = secureHandle_.load();
        int32_t written = 0;
        SslToolkit& toolkit = sslToolkit();
        // The entry is null when the toolkit is not loaded, and the call then ends as an ordinary
        // toolkit failure instead of jumping through a null pointer.
        code = toolkit.secureSocWrite != nullptr
                   ? toolkit.secureSocWrite(handle, data, static_cast<int32_t>(length), &written)
                   : TSQ_INVALID_HANDLE;
    }
    if (code != 0) {
        rc = reportTsqRC("send()", code, "");
        disconnect(0);
    }
    return rc;
}

uint32_t PiCoSslSocket::receiveNow(uint8_t* buffer, uint32_t* received, uint32_t atMost) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "SSL:receiveNow", &rc);
    // Without a place for the count nothing is read, and the result is 0.
    if (received == nullptr) return rc;
    if (trace().isActive()) trace() << "receiveNow:" << atMost << std::endl;
    int32_t code = 0;
    int32_t count = 0;
    {
        // As in send, the handle is loaded under the lock and the lock is released before
        // disconnect runs. Using a separate lock from send lets a waiting receive and a send go on
        // at the same time.
        hlx::os::CriticalSectionGuard guard(receiveLock_);
        tsq_handle handle = secureHandle_.load();
        SslToolkit& toolkit = sslToolkit();
        code = toolkit.secureSocRead != nullptr
                   ? toolkit.secureSocRead(handle, buffer, static_cast<int32_t>(atMost), &count)
                   : TSQ_INVALID_HANDLE;
    }
    if (code == 0) {
        *received = static_cast<uint32_t>(count);
        if (trace().isActive()) trace().hexDump("received", buffer, *received, 0, sensitiveData());
        return rc;
    }
    *received = 0;
    rc = reportTsqRC("recv()", code, "");
    disconnect(0);
    return rc;
}

uint32_t PiCoSslSocket::disconnect(uint32_t discType) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "SSL:disconnect", &rc);
    // The TCP base is disconnected before the locks are taken, because a receive waiting for data
    // holds receiveLock_ and taking the locks first would wait just as long.
    rc = PiCoTcpSocket::disconnect(discType);
    tsq_handle handle = secureHandle_.exchange(0);
    if (handle != 0) {
        // Holding both locks means that no read or write is still using the handle when it is
        // closed. This is the one place that takes both, so there is no opposite order to clash
        // with.
        hlx::os::CriticalSectionGuard sending(sendLock_);
        hlx::os::CriticalSectionGuard receiving(receiveLock_);
        SslToolkit& toolkit = sslToolkit();
        if (toolkit.secureSocClose != nullptr) toolkit.secureSocClose(&handle);
    }
    return rc;
}

int32_t PiCoSslSocket::sslIoRead(int32_t, void* buffer, int32_t size, void* userData) {
    PiCoSslSocket* socket = fromUserData(userData);
    if (socket == nullptr || size < 0) return -1;
    uint32_t count = 0;
    // The base method is named explicitly: a plain virtual call would reach this class's
    // receiveNow, which calls the toolkit, which would call this routine again.
    if (socket->PiCoTcpSocket::receiveNow(static_cast<uint8_t*>(buffer), &count, static_cast<uint32_t>(size)) != 0) {
        return -1;
    }
    return static_cast<int32_t>(count);
}

int32_t PiCoSslSocket::sslIoWrite(int32_t, void* buffer, int32_t size, void* userData) {
    PiCoSslSocket* socket = fromUserData(userData);
    if (socket == nullptr || size < 0) return -1;
    if (socket->PiCoTcpSocket::send(static_cast<const uint8_t*>(buffer), static_cast<uint32_t>(size)) != 0) return -1;
    // The base's send only buffers, so in the open state, in which each object starts, every write
    // is flushed at once; a handshake message left in the buffer would keep both sides waiting. In
    // any other state this routine leaves the data to a later flush.
    if (socket->socketState_.load() == static_cast<uint32_t>(kTsqSocketStateOpen) && socket->flush() != 0) return -1;
    return size;
}

int32_t PiCoSslSocket::sslIoSetState(int32_t, int32_t state, void* userData) {
    PiCoSslSocket* socket = fromUserData(userData);
    // The stored state is what sslIoWrite reads to decide whether to flush. An unknown socket is
    // ignored, and the toolkit still gets 0.
    if (socket != nullptr) socket->socketState_.store(static_cast<uint32_t>(state));
    return 0;
}

int32_t PiCoSslSocket::sslClientCertCallback(tsq_handle handle) {
    SslToolkit& toolkit = sslToolkit();
    const void* data = nullptr;
    int32_t length = 0;
    // The length is checked because fromUserData copies four bytes from the pointer, so shorter
    // user data must be turned away here.
    if (toolkit.attributeGetBuffer == nullptr || toolkit.attributeGetBuffer(handle, TSQ_USER_DATA, &data, &length) != 0 ||
        length < static_cast<int32_t>(sizeof(uint32_t))) {
        return 1;
    }
    PiCoSslSocket* socket = fromUserData(data);
    if (socket == nullptr) return 1;
    socket->reportMsg(1160, 1, 1, {socket->parms_->getServiceName()});
    // The general reason is stored first and replaced as soon as the list yields an entry. An
    // empty or unreadable list leaves 20105; a list of two authorities gives 8408 and two 1623
    // messages.
    socket->callbackResult_.store(kClientCertRequested);
    const TsqDataList* list = nullptr;
    if (toolkit.attributeGetData(handle, TSQ_CA_NAME_LIST, &list) == 0) {
        for (const TsqDataList* entry = list; entry != nullptr; entry = entry->next) {
            socket->callbackResult_.store(kClientCertAuthorities);
            socket->reportMsg(1623, 1, 1, {"Client Certificate:", entry->text != nullptr ? entry->text : "", ""});
        }
    }
    socket->reportToCallback_ = 0;
    // The exact value does not reach the caller of setupSSL, which returns callbackResult_
    // whenever that is not 0.
    return 403;
}

uint32_t PiCoSslSocket::reportTsqRC(const char* label, int32_t toolkitCode, const char* text) {
    // A toolkit code of 414 becomes 25414, reported as message 1134 and followed by 1155 with the
    // service name in parentheses; 408 becomes 25408 and is followed by 1157. Other codes get the
    // first message alone.
    uint32_t rc = static_cast<uint32_t>(toolkitCode) + kToolkitCodeBase;
    const bool hasText = text != nullptr && text[0] != '\0';
    reportMsg(1134, 2, 1, {label, codeText(rc).c_str(), hasText ? text : "", hasText ? "," : ""});
    if (rc == 25404 || rc == 25414) {
        PiString name;
        hlxComMsgDll.gets(name, parms_->getServiceNameMsgId());
        std::string service = "(" + std::string(name) + ")";
        reportMsg(1155, 2, 1, {service.c_str()});
    } else if (rc == 25408) {
        reportMsg(1157, 2, 1, {});
    }
    return rc;
}
