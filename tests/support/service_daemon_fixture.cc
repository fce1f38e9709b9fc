/*
 * Sets up and tears down the environment for tests with a real daemon process. SetUp builds the
 * root before attaching the runtime block; TearDown stops the daemon first, then detaches, and
 * removes the root's set-up last.
 */
#include "support/service_daemon_fixture.h"

#include <cstdlib>

#include "os/process.h"
#include "os/wait.h"
#include "service/sv_hlxsvd_event.h"
#include "service/sv_ope_env.h"
#include "service/sv_runtime_cfg.h"

namespace hlx::test {

void ServiceDaemonFixture::SetUp() {
    TestRoot::SetUp();
    usePrograms(HLX_DAEMON_DIR);
    attachRuntimeCfg();
    ASSERT_NE(svRuntimeCfgPtr.load(), &svRuntimeCfgDefault);
}

void ServiceDaemonFixture::TearDown() {
    SvHlxsvdEvent control;
    // Read before the stop request and the detach, so the wait below still knows which process to
    // watch.
    const uint32_t pid = SvRuntimeCfg::getDaemonProcess().processId;
    if (control.isDaemonActive()) control.stopDaemon();
    // Zero means no daemon was recorded, and the test's own process id is excluded so that the
    // fixture cannot terminate itself.
    if (pid != 0 && pid != hlx::os::currentProcessId()) {
        if (auto process = hlx::os::Process::open(pid)) {
            if (process->wait(5000) != hlx::os::kWaitObject0) process->terminate(1);
        }
    }
    hlx::service::setDaemonStartTimeoutForTest(0);
    detachRuntimeCfg();
    closeSvOpeEnv();
    TestRoot::TearDown();
}

void ServiceDaemonFixture::usePrograms(const std::string& directory) {
    setenv("HLX_PROGRAM_DIR", directory.c_str(), 1);
}

bool ServiceDaemonFixture::processEnds(uint32_t pid) {
    auto process = hlx::os::Process::open(pid);
    return process == nullptr || process->wait(10000) == hlx::os::kWaitObject0;
}

}  // namespace hlx::test
