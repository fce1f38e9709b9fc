// A test fixture for tests that run the real service daemon program: each test has its own HLX_ROOT,
// finds the daemon in the build tree, attaches the service runtime block, and at its end stops any
// daemon that it left running (ending the process when it does not stop by itself) and detaches.
#pragma once

#include <cstdint>

#include "support/test_root.h"

namespace hlx::test {

class ServiceDaemonFixture : public TestRoot {
protected:
    void SetUp() override;
    void TearDown() override;

    // Programs (the daemon among them) are started from `directory`.
    static void usePrograms(const std::string& directory);
    // Waits up to 10 s for the process to end; true when it ended or was not there.
    static bool processEnds(uint32_t pid);
};

}  // namespace hlx::test
