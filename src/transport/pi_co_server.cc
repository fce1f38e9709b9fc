// The server object's life: construction and the table of live objects, connect and disconnect,
// the transport's forwarders, the seeds and the server data. The work orders are in
// pi_co_server_orders.cc.
#include "transport/pi_co_server.h"
#include "transport/pi_co_ssl_socket.h"

#include <cstring>
#include <new>

#include "os/leak_check.h"
#include "os/wait.h"
#include "platform/handle_table.h"
#include "service/scope_trace.h"
#include "transport/generate_seed.h"
#include "transport/pi_co_security_link.h"
#include "transport/pi_co_system_attrs.h"
#include "transport/pi_co_tcp_socket.h"
#include "transport/transport_codes.h"

using hlx::service::ScopeTraceRc;
using namespace hlx::transport;

namespace {

// The live server objects by handle. Built on first use and never destroyed: a server object
// destroyed by another static destructor at unload still removes itself.
HandleTable<PiCoServer>& liveServers() {
    static HandleTable<PiCoServer>* table = hlx::os::keepForever(new HandleTable<PiCoServer>(100, 500));
    return *table;
}

// The running number of server objects in the process: the option word of each one's trace.
std::atomic<uint32_t> gServerNumber{0};

bool startsServer(const PiCoParms& parms) { return (parms.serviceRecord->flags & kFlowStartServer) != 0; }

// Credential-carrying exchanges run on the signon service and on every service that starts its
// server; their dumps stay headers only until the exchange has passed.
bool carriesCredentials(const PiCoParms& parms) { return parms.service == 8 || startsServer(parms); }

}  // namespace

PiCoServer::PiCoServer(uint32_t service, PiCoSystemAttrs* attrs)
    : self_(this), parms_(service, attrs), trace_("Comm-Base", gServerNumber.fetch_add(1) + 1) {
    if (hasReceiveThread()) orderArrived_.CreateEvent();
    handle_ = liveServers().add(this);
}

PiCoServer::~PiCoServer() {
    if (connectCount_.load() > 0) disconnect(true);
    setServerData(nullptr, 0);
    delete transport_;
    transport_ = nullptr;
    orderArrived_.CloseEvent();
    liveServers().remove(handle_);
}

PiCoServer* PiCoServer::fromHandle(uint32_t handle) { return liveServers().get(handle); }

bool PiCoServer::hasReceiveThread() const { return (parms_.serviceRecord->flags & kRcvThread) != 0; }

uint32_t PiCoServer::createTransport() {
    if (transport_ == nullptr) {
        // A secure system never falls back to plain TCP for a service that allows secure sockets.
        bool secure = parms_.attrs != nullptr && parms_.attrs->sslEnabled != 0 &&
                      (parms_.serviceRecord->flags & kPlainTransport) == 0;
        if (secure) {
            transport_ = new (std::nothrow) PiCoSslSocket(&trace_, &parms_);
        } else {
            transport_ = new (std::nothrow) PiCoTcpSocket(&trace_, &parms_, hlx::os::kInvalidSocket, IPAddr(), 0);
        }
        if (transport_ == nullptr) return kOutOfMemory;
    }
    parms_.callbackInForce()->cancel.store(0);
    parms_.connectCancel.store(0);
    return 0;
}

uint32_t PiCoServer::connect() {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace_, "SVR:connect", &rc);
    hlx::os::CriticalSectionGuard guard(objectLock_);
    if (connectCount_.fetch_add(1) + 1 > 1) return rc;

    rc = createTransport();
    if (rc == 0) {
        transport_->setSensitiveData(carriesCredentials(parms_));
        rc = transport_->connect();
    }
    if (rc == 0) rc = newClientSeed();
    if (rc == 0 && startsServer(parms_)) {
        PiCoSecurityLink* security = parms_.attrs != nullptr ? parms_.attrs->pSecurity : nullptr;
        rc = security != nullptr ? security->flowStartServerSecurity(this) : kUnexpected;
        if (rc == 0 && parms_.service != 8) transport_->setSensitiveData(false);
    }
    if (rc == 0) {
        stopReceiving_.store(0);
        std::lock_guard<std::mutex> queue(queueLock_);
        abortedIds_.clear();
    }
    if (rc == 0 && hasReceiveThread() && !receiveThread_.BeginThreadEx(&PiCoServer::receiveThreadMain, this)) {
        rc = kOutOfMemory;
    }
    if (rc != 0) {
        if (transport_ != nullptr) transport_->disconnect(1);
        connectCount_.store(0);
    } else {
        open_.store(true);
    }
    return rc;
}

uint32_t PiCoServer::disconnect(bool force) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace_, "SVR:disconnect", &rc);
    // Before the lock, so that a connect holding it gives up within a connect slice. Only this
    // connection's own flag: the callback in force may serve every connection of the system.
    parms_.connectCancel.store(kCancelled);
    hlx::os::CriticalSectionGuard guard(objectLock_);
    int32_t count = connectCount_.load();
    if (count == 0 || (count > 1 && !force)) {
        if (count > 0) connectCount_.store(count - 1);
        return rc;
    }
    connectCount_.store(0);
    open_.store(false);
    const bool threaded = hasReceiveThread();
    if (threaded) stopReceiving_.store(1);
    if (transport_ != nullptr) {
        uint32_t sendRc = 0;
        const PiCoServiceRecord* record = parms_.serviceRecord;
        // A transport that closed itself (a timed-out receive) gets no end-of-connection datastream.
        if (record->endRequestLength != 0 && transport_->socketHandle() != hlx::os::kInvalidSocket) {
            sendRc = transport_->send(record->endRequest, record->endRequestLength);
        }
        uint32_t discRc = transport_->disconnect(force ? 1 : 0);
        rc = sendRc != 0 ? sendRc : discRc;
    }
    if (threaded) {
        orderArrived_.SetEvent();
        receiveThread_.GetExitCodeThread(hlx::os::kInfinite);
    }
    setServerData(nullptr, 0);
    failOutstanding(kNotConnected, "SVR:disconnect - swo: ");
    return rc;
}

uint32_t PiCoServer::newClientSeed() {
    std::memset(serverSeed_, 0, sizeof(serverSeed_));
    return hlxCO_GenerateSeed(clientSeed_);
}

void PiCoServer::setServerSeed(const uint8_t seed[8]) { std::memcpy(serverSeed_, seed, sizeof(serverSeed_)); }

uint32_t PiCoServer::serverId() const { return parms_.serviceRecord->serverId; }

const char* PiCoServer::serviceName() const { return parms_.getServiceName(); }

PiCoCallback* PiCoServer::progressCallback() { return parms_.callbackInForce(); }

uint32_t PiCoServer::setServerData(const uint8_t* bytes, uint32_t length) {
    delete[] serverData_;
    serverData_ = nullptr;
    serverDataLength_ = 0;
    if (bytes == nullptr || length == 0) return 0;
    uint32_t rc = 0;
    ScopeTraceRc scope(trace_, "SVR:setServerData", &rc);
    serverData_ = new (std::nothrow) uint8_t[length];
    if (serverData_ == nullptr) {
        rc = kOutOfMemory;
        return rc;
    }
    std::memcpy(serverData_, bytes, length);
    serverDataLength_ = length;
    return rc;
}

uint8_t* PiCoServer::getServerData(uint32_t* length) {
    if (length != nullptr) *length = serverDataLength_;
    return serverData_;
}

uint32_t PiCoServer::getHostIPAddress(char* text, uint32_t size) {
    hlx::os::CriticalSectionGuard guard(objectLock_);
    if (transport_ == nullptr) {
        uint32_t rc = createTransport();
        if (rc != 0) return rc;
    }
    return transport_->gethostipaddress(text, size, nullptr);
}

uint32_t PiCoServer::send(const uint8_t* bytes, uint32_t length) {
    if (connectCount_.load() == 0) return kNotConnected;
    return transport_->send(bytes, length);
}

uint32_t PiCoServer::flush() {
    if (connectCount_.load() == 0) return kNotConnected;
    return transport_->flush();
}

uint32_t PiCoServer::receive(uint8_t* bytes, uint32_t* length, uint32_t atMost) {
    if (connectCount_.load() == 0) return kNotConnected;
    return transport_->receive(bytes, length, atMost);
}

uint32_t PiCoServer::receive(uint8_t* target, uint32_t length) {
    uint32_t got = length;
    return receive(target, &got, length);
}

uint32_t PiCoServer::alive() {
    // Not before the connect has completed: a socket still connecting would answer as alive.
    if (connectCount_.load() == 0 || !open_.load()) return kNotConnected;
    return transport_->alive();
}

uint32_t PiCoServer::getRemotePort(uint16_t* port) {
    if (connectCount_.load() == 0) return kNotConnected;
    if (port != nullptr) *port = static_cast<uint16_t>(transport_->remotePort());
    return 0;
}

uint32_t PiCoServer::getHostByAddr(char* text, uint32_t size) {
    if (connectCount_.load() == 0) return kNotConnected;
    return transport_->getHostByAddr(nullptr, text, size);
}

uint32_t PiCoServer::getLocalAddr(char* text, uint32_t size, uint32_t* port) {
    if (connectCount_.load() == 0) {
        copyText("", text, size);
        if (port != nullptr) *port = 0;
        return 0;
    }
    return transport_->getLocalAddrStr(text, size, port, hlx::os::kInvalidSocket);
}
