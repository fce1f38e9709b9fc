// A test whose host is the host simulator in its TLS mode: the certificates of the TLS listeners
// made with `openssl req` in a directory of their own, the toolkit installed from the build tree, and
// a client key database in the test's root that trusts the simulator's authority "ca". Each test
// sets up the toolkit's environment anew (the library is unloaded before and after it), with the
// FIPS mode off unless the test locks another.
#pragma once

#include <string>

#include "support/secure_client.h"
#include "support/simulated_host_test.h"
#include "support/toolkit_install.h"
#include "transport/fips_mode.h"
#include "transport/ssl_library.h"

namespace hlx::test {

class SimulatedTlsHostTest : public SimulatedHostTest {
  protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        if (IsSkipped()) return;
        certificates_ = makeTempDirectory("hlxtlscerts-");
        std::string why;
        ASSERT_TRUE(HostSimulator::makeCertificates(certificates_, &why)) << why;
        installBuildTreeToolkit();
        ASSERT_TRUE(makeClientKeyDatabase(path("client.kdb"), {derOfPemFile(pem("ca"))}, &why)) << why;
        sslLibraryUnload();
        fipsModeReset();
        fipsModeGetAndLock(2);
    }
    void TearDown() override {
        sslLibraryUnload();
        fipsModeReset();
        if (!certificates_.empty()) removeTree(certificates_);
        SimulatedHostTest::TearDown();
    }
    std::string pem(const std::string& name) const { return certificates_ + "/" + name + ".pem"; }
    // The "tls" knobs of a listener serving the certificate `name`, with more knobs (JSON members).
    std::string tls(const std::string& name, const std::string& more = "") const {
        return R"({"certificate": ")" + pem(name) + R"(", "key": ")" + certificates_ + "/" + name + R"(.key")" +
               (more.empty() ? "" : ", " + more) + "}";
    }

    std::string certificates_;
};

}  // namespace hlx::test
