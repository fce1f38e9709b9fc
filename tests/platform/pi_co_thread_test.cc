/*
 * Tests starting a thread, fetching its exit code and giving up its handle. GetExitCodeThread and
 * CloseThread both leave PiCoThread without a handle, even while the thread still runs. The tests
 * therefore steer the thread through events, which have to outlive its use of them.
 */
#include "platform/pi_co_thread.h"

#include <gtest/gtest.h>

#include "os/event.h"
#include "platform/trace_capture.h"

namespace {

// Blocks until the event passed as argument is set, so the test decides when the thread can end.
uint32_t waitThenReturn(void* argument) {
    static_cast<hlx::os::Event*>(argument)->wait(hlx::os::kInfinite);
    return 12345;
}

}  // namespace

TEST(PiCoThread, ExitCodeOfAThreadThatEndsWithinTheTimeOut) {
    // The event starts out set, so the thread ends without further help.
    hlx::os::Event go(true, true);
    PiCoThread thread;
    ASSERT_TRUE(thread.BeginThreadEx(&waitThenReturn, &go));
    EXPECT_EQ(thread.GetExitCodeThread(hlx::os::kInfinite), 12345u);
    EXPECT_FALSE(thread.hasHandle());
}

TEST(PiCoThread, ARunningThreadGivesStillActiveAndTheHandleIsClosedAnyway) {
    // The detached thread may still be inside its wait when the test returns: the event must outlive it.
    static hlx::os::Event* go = new hlx::os::Event(true, false);
    PiCoThread thread;
    ASSERT_TRUE(thread.BeginThreadEx(&waitThenReturn, go));
    // The event is not set yet, so the thread cannot have ended and 259 is the expected answer.
    EXPECT_EQ(thread.GetExitCodeThread(0), 259u);
    EXPECT_FALSE(thread.hasHandle());
    EXPECT_EQ(thread.GetExitCodeThread(0), 0u);  // no handle any more
    go->set();  // the thread, detached, ends by itself
}

TEST(PiCoThread, CloseThreadDetachesAndLeavesNoHandle) {
    hlx::os::Event go(true, false), done(true, false);
    struct Pair {
        hlx::os::Event* go;
        hlx::os::Event* done;
    } pair{&go, &done};
    PiCoThread thread;
    ASSERT_TRUE(thread.BeginThreadEx(
        [](void* argument) -> uint32_t {
            auto* p = static_cast<Pair*>(argument);
            p->go->wait(hlx::os::kInfinite);
            p->done->set();
            return 0;
        },
        &pair));
    thread.CloseThread();
    EXPECT_FALSE(thread.hasHandle());
    thread.CloseThread();  // no handle: nothing
    go.set();
    // The thread sets done after go has released it, which shows that it ran on after CloseThread
    // gave up the handle.
    EXPECT_EQ(done.wait(hlx::os::kInfinite), hlx::os::kWaitObject0);
}

TEST(PiCoThread, ANullProcedureIsRefusedAndTraced) {
    hlx::test::TraceCapture traces;
    PiCoThread thread;
    EXPECT_FALSE(thread.BeginThreadEx(nullptr, nullptr));
    EXPECT_FALSE(thread.hasHandle());
    auto lines = traces.of("Comm-System");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "picoos:BeginThreadEx:22");
}
