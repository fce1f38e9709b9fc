// The central-server connection of a conversion-table download as the tests and benchmarks give it to
// the converter core (NlSystemsProvider::openCentral) against the host simulator: a server object for
// service 1 on the simulator's port, signed on by the security subsystem's signon code (the seed
// exchange, then user ID and password substitute, which a strict host recomputes). A receive reads a
// reply's header and then, by its length word, the rest (at most the maximum asked).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "nls/convert/nl_central_connection.h"

namespace hlx::test {

class SimulatedCentral final : public NlCentralConnection {
  public:
    // Connects at once; hasServerHandle() tells whether it succeeded, connectRc() with what code.
    SimulatedCentral(uint16_t port, const char16_t* userID, const char16_t* password);
    ~SimulatedCentral() override;

    uint32_t connectRc() const { return connectRc_; }
    bool hasServerHandle() const override { return connectRc_ == 0; }
    std::string systemName() const override { return "127.0.0.1"; }
    uint32_t nextCorrelationId() override;
    uint32_t send(const uint8_t* data, uint32_t length) override;
    uint32_t receive(uint8_t* buffer, uint32_t minimum, uint32_t maximum, uint32_t* received) override;
    uint32_t serverDataLength() const override;
    void setServerData(const uint8_t* data, uint32_t length) override;

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    uint32_t connectRc_ = 0;
};

}  // namespace hlx::test
