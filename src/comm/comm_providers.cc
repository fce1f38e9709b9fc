#include "comm/comm_providers.h"

#include <memory>
#include <new>
#include <string>

#include "comm/pi_co_system.h"
#include "config/pi_co_scfg.h"
#include "nls/convert/nl_convert_providers.h"
#include "platform/byte_order.h"
#include "platform/datastream_layout.h"
#include "transport/pi_co_server.h"

namespace {

constexpr uint32_t kCentralService = 1;
using hlx::datastream::kHeaderSize;

// A conversion-table download's connection to the central server: service 1 of the system object,
// signed on without a dialog to wait in, disconnected (one count: a connection the application holds
// stays) when the download ends. The object is often the application's own (the most recently signed
// on): its wait-dialog, resource-signon and resource-text settings are put back afterwards. The
// caller's use count keeps the object alive meanwhile.
class CentralConnection final : public NlCentralConnection {
  public:
    CentralConnection(PiCoSystem* system, const std::string& resourceText)
        : system_(system),
          waitDialog_(system->security().getUseWaitDialog()),
          resourceSignon_(system->getResourceSignon()),
          resourceText_(system->getResourceText() != nullptr ? system->getResourceText() : "") {
        system_->setShowWaitDialog(0);
        system_->setResourceSignon(1);
        system_->setResourceText(resourceText.c_str());
        if (system_->connect(kCentralService, &server_) != 0) server_ = nullptr;
    }
    ~CentralConnection() override {
        if (server_ != nullptr) system_->disconnect(kCentralService, 0);
        system_->setShowWaitDialog(waitDialog_);
        system_->setResourceSignon(resourceSignon_);
        system_->setResourceText(resourceText_.c_str());
    }
    CentralConnection(const CentralConnection&) = delete;
    CentralConnection& operator=(const CentralConnection&) = delete;

    bool hasServerHandle() const override { return server_ != nullptr && server_->handle() != 0; }
    std::string systemName() const override { return system_->getSystemName(); }
    uint32_t nextCorrelationId() override { return server_->nextCorrelationId(); }
    uint32_t send(const uint8_t* data, uint32_t length) override {
        if (uint32_t rc = server_->send(data, length)) return rc;
        return server_->flush();
    }
    // One datastream: at least `minimum` bytes, then the rest that its length word names (at most
    // `maximum`), so that a reply that arrives in pieces is not left half in the connection.
    uint32_t receive(uint8_t* buffer, uint32_t minimum, uint32_t maximum, uint32_t* received) override {
        uint32_t length = minimum;
        uint32_t rc = server_->receive(buffer, &length, maximum);
        length = length < maximum ? length : maximum;
        if (rc == 0 && length >= kHeaderSize && length < maximum) {
            const uint32_t total = hlx::platform::get32be(buffer);
            const uint32_t whole = total < maximum ? total : maximum;
            if (whole > length) {
                rc = server_->receive(buffer + length, whole - length);
                if (rc == 0) length = whole;
            }
        }
        *received = length;
        return rc;
    }
    uint32_t serverDataLength() const override {
        uint32_t length = 0;
        server_->getServerData(&length);
        return length;
    }
    void setServerData(const uint8_t* data, uint32_t length) override { server_->setServerData(data, length); }

  private:
    PiCoSystem* system_;
    PiCoServer* server_ = nullptr;
    uint8_t waitDialog_;
    uint32_t resourceSignon_;
    std::string resourceText_;
};

std::unique_ptr<NlCentralConnection> openCentral(PiCoSystem* system, const std::string& resourceText) {
    if (system == nullptr) return nullptr;
    return std::unique_ptr<NlCentralConnection>(new (std::nothrow) CentralConnection(system, resourceText));
}

void addObjectRef(PiCoSystem* system) { PiCoSystem::addObjectRef(system); }

void releaseObject(PiCoSystem* system) { PiCoSystem::releaseObject(system); }

bool defaultSystemName(std::string* name) {
    PiString system;
    if (PiCoSCfg().getDefaultSystemName(system, nullptr) != 0) return false;
    *name = std::string(system.data(), system.size());
    return !name->empty();
}

uint32_t create(const char* systemName, PiCoSystem** out) { return PiCoSystem::create(out, systemName, nullptr); }

PiCoSystem* mostRecentObject() {
    PiCoSystem* object = nullptr;
    return PiCoSystem::getMostRecentObject(&object) == 0 ? object : nullptr;
}

}  // namespace

void registerCommProviders() {
    nlSetSystemsProvider({&addObjectRef, &releaseObject, &mostRecentObject, &defaultSystemName, &create, &openCentral});
}
