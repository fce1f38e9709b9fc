// A system object's connection with nothing standing in for its security object: the signon of its
// own PiSySec, then the start-server exchange of that PiSySec on the connection, both recomputed by
// the host simulator in strict mode; a wrong password ends the connect with the host's 8002.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/pi_co_system.h"
#include "os/desktop.h"
#include "security/pi_sy_sec.h"
#include "support/code_page_scope.h"
#include "support/host_simulator.h"
#include "support/shipped_tables.h"
#include "support/test_root.h"
#include "transport/pi_co_server.h"
#include "transport/server_mapper.h"

namespace {

using hlx::test::HostSimulator;
using hlx::test::JsonValue;

class SystemSignon : public hlx::test::TestRoot {
  protected:
    void SetUp() override {
        TestRoot::SetUp();
        std::string reason = HostSimulator::unavailableReason();
        // A skip in SetUp keeps the test body from running, but TearDown still runs, so TearDown
        // must cope with a simulator that was not started.
        if (!reason.empty()) GTEST_SKIP() << reason;
        hlx::test::installShippedTables();
        std::string why;
        ASSERT_TRUE(simulator_.start(R"({"users": [{"user": "DEMO", "password": "Demo2024"}], "services": [
            {"service": 8, "mode": "strict"}, {"service": 1, "mode": "strict"}, {"service": 4, "mode": "strict"}]})",
                                     &why))
            << why;
        hlx::transport::setServerMapperPortForTesting(simulator_.mapperPort());
    }
    void TearDown() override {
        // The port override outlives the fixture, so it is put back to 0 here; otherwise later
        // tests would still look for this simulator.
        hlx::transport::setServerMapperPortForTesting(0);
        TestRoot::TearDown();
    }
    // The strict checks of the substitutes, as "<request>:<user>:<result>".
    std::vector<std::string> checks() const {
        // Returns the whole record since the simulator started, so a caller that wants one
        // connect's checks has to cut off the earlier ones.
        std::vector<std::string> out;
        for (const JsonValue& e : simulator_.events("check"))
            if (e["check"].text() == "substitute")
                out.push_back(e["request"].text() + ":" + e["user"].text() + ":" + e["result"].text());
        return out;
    }

    hlx::test::CodePageScope codePages_{1252, 437};
    HostSimulator simulator_;
};

TEST_F(SystemSignon, TheDatabaseServiceConnectsThroughTheObjectsOwnSecurity) {
    struct Case {
        const char* password;
        uint32_t rc;
        std::vector<std::string> checks;
    };
    // The right password is checked twice, by request 7004 and then 7002. A refusal at 7004 ends
    // the connect, so 7002 must not appear.
    const Case cases[] = {
        {"Demo2024", 0, {"7004:DEMO:accepted", "7002:DEMO:accepted"}},
        {"wrong", 8002, {"7004:DEMO:refused"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        const size_t before = checks().size();
        PiCoSystem* object = nullptr;
        ASSERT_EQ(PiCoSystem::create(&object, "127.0.0.1", nullptr), 0u);
        ASSERT_EQ(object->setPortLkupMode(0), 0u);
        ASSERT_EQ(object->setUserID("DEMO"), 0u);
        ASSERT_EQ(object->setPassword(c.password), 0u);
        PiCoServer* server = nullptr;
        EXPECT_EQ(object->connect(4, &server), c.rc);
        EXPECT_EQ(object->security().getValidateState(), c.rc == 0 ? 1u : 0u);
        // A refused connect may hand back no server, and then there is nothing to disconnect.
        if (server != nullptr) object->disconnect(4, 1);
        PiCoSystem::destroy(object);
        std::vector<std::string> seen = checks();
        // Both cases share one simulator: the first leaves two checks, so the second drops two and
        // compares the remaining one.
        seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(seen, c.checks);
    }
}

}  // namespace
