// A test whose host is the host simulator: skipped where the simulator cannot run, with the shipped
// conversion tables and message catalogues installed, and the server mapper of the connections
// pointed at the simulator while it runs.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "support/code_page_scope.h"
#include "support/host_simulator.h"
#include "support/message_catalogue.h"
#include "support/shipped_tables.h"
#include "support/test_root.h"
#include "transport/server_mapper.h"

namespace hlx::test {

class SimulatedHostTest : public TestRoot {
  protected:
    void SetUp() override {
        TestRoot::SetUp();
        std::string reason = HostSimulator::unavailableReason();
        if (!reason.empty()) GTEST_SKIP() << reason;
        installShippedTables();
        installShippedCatalogues();
    }
    void TearDown() override {
        hlx::transport::setServerMapperPortForTesting(0);
        TestRoot::TearDown();
    }
    // (Re)starts the simulator with the configuration and points the mapper at it.
    void startHost(const std::string& configuration) {
        simulator_.stop();
        std::string why;
        ASSERT_TRUE(simulator_.start(configuration, &why)) << why;
        hlx::transport::setServerMapperPortForTesting(simulator_.mapperPort());
    }

    CodePageScope codePages_{1252, 437};
    HostSimulator simulator_;
};

}  // namespace hlx::test
