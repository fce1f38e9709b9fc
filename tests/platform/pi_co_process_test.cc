/*
 * Tests process queries, the list of process ids and the desktop check. PiCoProcess is tried on
 * the current process, on an id that belongs to no process, and on a child that is started and
 * then terminated; wait answers 1 for a running process, 2 for a missing one and 0 for an ended
 * one. The list and desktop tests swap the source of their data through hooks that return the
 * previous one, which is put back afterwards.
 */
#include "platform/pi_co_process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/desktop.h"
#include "os/last_error.h"
#include "os/process.h"
#include "platform/pi_co_process_list.h"
#include "platform/trace_capture.h"
#include "platform/visible_desktop.h"
#include "support/test_root.h"

namespace {

constexpr uint32_t kNoSuchProcess = 0x7FFFFFF0;  // above any pid_max

TEST(PiCoProcess, TheCurrentProcessIsSeenWithItsExecutableAndImage) {
    PiCoProcess self;
    EXPECT_EQ(self.processId(), hlx::os::currentProcessId());
    EXPECT_TRUE(self.exists());
    char name[64];
    self.exename(name, sizeof name);
    EXPECT_STREQ(name, "platform_tests");
    char full[4096];
    self.fullname(full, sizeof full);
    std::string fullText(full);
    // The text after the last slash must match the short name; the leading slash checked next
    // shows an absolute path.
    EXPECT_EQ(fullText.substr(fullText.rfind('/') + 1), "platform_tests");
    EXPECT_EQ(fullText.front(), '/');

    PiCoProcessHandle handle = self.open(PiCoProcess::kQueryAndRead);
    ASSERT_NE(handle.process(), nullptr);
    // The image address belongs to this same process, so memcmp can read it directly.
    auto* image = static_cast<const unsigned char*>(self.exehmod(handle));
    ASSERT_NE(image, nullptr);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    EXPECT_EQ(std::memcmp(image, "\x7f" "ELF", 4), 0);  // the start of the executable's image

    EXPECT_EQ(self.wait(0), 1u);  // still running
}

TEST(PiCoProcess, NamesAreCutToTheBufferAndNeverOverrunIt) {
    PiCoProcess self;
    char small[6];
    std::memset(small, 'x', sizeof small);
    // Size 5 holds four characters and the terminator, hence "plat". The sixth byte lies beyond
    // the stated size and must keep its x.
    self.exename(small, 5);
    EXPECT_STREQ(small, "plat");
    EXPECT_EQ(small[5], 'x');
    small[0] = 'y';
    self.exename(small, 0);  // no room: untouched
    EXPECT_EQ(small[0], 'y');
    // A null buffer must be tolerated even with a non-zero size.
    self.exename(nullptr, 10);
}

TEST(PiCoProcess, AnIdOfNoProcessNeitherExistsNorWaitsAndTracesItsReads) {
    hlx::test::TraceCapture traces;
    PiCoProcess none(kNoSuchProcess);
    EXPECT_FALSE(none.exists());
    EXPECT_EQ(none.wait(0), 2u);
    // A timeout makes no difference: there is no process to wait for.
    EXPECT_EQ(none.wait(100), 2u);
    EXPECT_EQ(none.open(PiCoProcess::kQueryAndSynchronize).process(), nullptr);
    // Starts with text, so that the empty result shows the failed read cleared it.
    char name[16] = "old";
    none.exename(name, sizeof name);
    EXPECT_STREQ(name, "");
    none.fullname(name, sizeof name);
    EXPECT_EQ(none.exehmod(PiCoProcessHandle()), nullptr);
    auto lines = traces.of("Comm-System");
    // The three failed reads are traced; exists, wait and open leave no line.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "picoos:exename h=0rc=6");
    EXPECT_EQ(lines[1], "picoos:fullname h=0rc6");
    // rfind from position 0 is a prefix test; the value printed after "h =" is not compared.
    EXPECT_EQ(lines[2].rfind("picoos:exehmod h =", 0), 0u);
    EXPECT_NE(lines[2].find("rc=6"), std::string::npos);
}

TEST(PiCoProcess, WaitsForAnotherProcessByIdUntilItEnds) {
    auto child = hlx::os::Process::start("/bin/sleep", {"30"});
    ASSERT_NE(child, nullptr);
    PiCoProcess view(child->id());
    EXPECT_TRUE(view.exists());
    char name[32];
    view.exename(name, sizeof name);
    EXPECT_STREQ(name, "sleep");
    EXPECT_EQ(view.wait(0), 1u);
    EXPECT_EQ(view.wait(20), 1u);
    ASSERT_TRUE(child->terminate(3));
    EXPECT_EQ(view.wait(hlx::os::kInfinite), 0u);  // ended (not yet reaped)
    // Waiting by id must not use up the exit status: the child object still delivers the 3 given
    // to terminate.
    uint32_t code = 0;
    EXPECT_TRUE(child->exitCode(&code));
    EXPECT_EQ(code, 3u);
}

// What fakeIds hands out; it must be filled before a list is constructed.
std::vector<uint32_t> gFakeIds;

bool fakeIds(std::vector<uint32_t>* ids) {
    *ids = gFakeIds;
    return true;
}

bool failingIds(std::vector<uint32_t>*) {
    hlx::os::setLastError(5);
    return false;
}

bool shortBufferIds(std::vector<uint32_t>*) {
    hlx::os::setLastError(111);
    return false;
}

TEST(PiCoProcessList, HoldsTheRunningProcessesWithThisOne) {
    PiCoProcessList list;
    const auto& ids = list.ids();
    EXPECT_NE(std::find(ids.begin(), ids.end(), hlx::os::currentProcessId()), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), 1u), ids.end());
}

TEST(PiCoProcessList, GrowsInStepsUntilEveryIdFitsAndIsEmptyAfterAFailure) {
    // The counts sit just below, at and just above 500 and further beyond; 0 must give an empty
    // list.
    for (uint32_t count : {0u, 499u, 500u, 501u, 550u, 1234u}) {
        gFakeIds.clear();
        for (uint32_t i = 0; i < count; ++i) gFakeIds.push_back(1000 + i);
        auto previous = hlx::os::setProcessIdSourceForTest(&fakeIds);
        PiCoProcessList list;
        // The source is put back before ids() is read, so the list must hold what its constructor
        // gathered.
        hlx::os::setProcessIdSourceForTest(previous);
        EXPECT_EQ(list.ids(), gFakeIds) << count;
    }

    hlx::test::TraceCapture traces;
    auto previous = hlx::os::setProcessIdSourceForTest(&failingIds);
    PiCoProcessList failed;
    hlx::os::setProcessIdSourceForTest(&shortBufferIds);
    PiCoProcessList shortBuffer;
    hlx::os::setProcessIdSourceForTest(previous);
    EXPECT_TRUE(failed.ids().empty());
    EXPECT_TRUE(shortBuffer.ids().empty());
    auto lines = traces.of("Comm-System");
    ASSERT_EQ(lines.size(), 1u);  // 111 is not traced
    EXPECT_EQ(lines[0], "picoos:PiCoProcessList failed! rc=5");
}

TEST(VisibleDesktop, HeadlessGivesZeroAndAVisibleDesktopOne) {
    // Expects the test run itself to have no visible desktop.
    EXPECT_EQ(hasVisibleDesktopForceCheck(), 0u);
    auto previous = hlx::os::setDesktopProbe([] { return true; });
    EXPECT_EQ(hasVisibleDesktopForceCheck(), 1u);
    hlx::os::setDesktopProbe(previous);
}

}  // namespace
