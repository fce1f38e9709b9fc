/*
 * Tests messages sent to windows by id over local sockets, and mappings handed to a process
 * through its handle inbox. Posts wait in the window's queue until dispatch passes one to a
 * handler, while a send also waits for that handler's result. Refusals of messages show in the
 * last-error value; the inbox calls return their error code directly. The receiving inbox must be
 * open before a mapping can be given, and a successful give yields a handle to look up in the
 * process's handle table.
 */
#include "os/window_messages.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "os/handle_inbox.h"
#include "os/kernel_handles.h"
#include "os/last_error.h"
#include "os/named_objects.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;

using WindowMessagesTest = hlx::test::TestRoot;

// Runs the window's dispatch once and returns what it saw (kInfinite on a time-out).
WindowMessage dispatchOne(Window& window, uint32_t timeoutMs = 5000, uint32_t result = 0) {
    WindowMessage seen;
    // Set before the dispatch because the handler may never run; no test may therefore use
    // kInfinite as a real message number.
    seen.message = kInfinite;
    window.dispatch(timeoutMs, [&](const WindowMessage& m) {
        seen = m;
        return result;
    });
    return seen;
}

// Binds a socket file without listening on it and returns the descriptor, or -1 if the bind fails.
// The address starts zeroed and the copy leaves out the last byte, so the path stays terminated.
int bindRawSocket(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    return fd;
}

// Posted messages are queued and can be sent and read on one thread. A sent message needs a second
// thread, since the sender blocks until the window has dispatched it.
TEST_F(WindowMessagesTest, PostsArriveInOrderAndSendsGetTheHandlersResult) {
    auto window = Window::create();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->id(), 0u);
    for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(postMessage(window->id(), 0x812C, 100 + i, i));
    for (uint32_t i = 0; i < 3; ++i) {
        WindowMessage m = dispatchOne(*window);
        EXPECT_EQ(m.window, window->id());
        EXPECT_EQ(m.message, 0x812Cu);
        EXPECT_EQ(m.wParam, 100 + i);
        EXPECT_EQ(m.lParam, i);
        EXPECT_EQ(m.senderPid, static_cast<uint32_t>(getpid()));
        EXPECT_FALSE(m.sent);
    }
    std::future<uint32_t> reply = std::async(std::launch::async, [&] { return sendMessage(window->id(), 32968, 1, 0); });
    // The dispatch must come before reply.get(), or both sides would wait for each other.
    WindowMessage m = dispatchOne(*window, 5000, 0xCAFE);
    EXPECT_TRUE(m.sent);
    EXPECT_EQ(m.message, 32968u);
    EXPECT_EQ(reply.get(), 0xCAFEu);
    // Nothing is left in the queue and the timeout is 0, so dispatch gives up at once with the
    // time-out code 258.
    EXPECT_FALSE(window->dispatch(0, [](const WindowMessage&) { return 0u; }));
    EXPECT_EQ(getLastError(), 258u);
}

TEST_F(WindowMessagesTest, MessageToAWindowThatIsGoneFailsCleanly) {
    auto window = Window::create();
    ASSERT_NE(window, nullptr);
    uint32_t id = window->id();
    ASSERT_TRUE(postMessage(id, 1, 0, 0));  // a connection is kept for it
    window.reset();
    EXPECT_FALSE(postMessage(id, 1, 0, 0));
    EXPECT_EQ(getLastError(), kErrorInvalidWindowHandle);
    // A handler may return 0 as well, so the last error is what marks this as a failure.
    EXPECT_EQ(sendMessage(id, 1, 0, 0), 0u);
    EXPECT_EQ(getLastError(), kErrorInvalidWindowHandle);
    EXPECT_FALSE(postMessage(12345, 1, 0, 0));  // never was one
    EXPECT_EQ(getLastError(), kErrorInvalidWindowHandle);

    // A socket left by a process that died: nobody listens on it.
    int stale = bindRawSocket(path("run/sockets/window-777"));
    ASSERT_GE(stale, 0);
    // Closing the descriptor leaves the socket file in place, so the path exists but a connection
    // to it is refused.
    close(stale);
    EXPECT_FALSE(postMessage(777, 1, 0, 0));
    EXPECT_EQ(getLastError(), kErrorInvalidWindowHandle);
}

// Each post carries its own number in wParam, which shows which messages survived. The limit of
// 100000 only keeps the loop finite if the queue never fills.
TEST_F(WindowMessagesTest, PostToAFullWindowFailsAtOnceAndLosesOnlyThatMessage) {
    auto window = Window::create();
    ASSERT_NE(window, nullptr);
    uint32_t queued = 0;
    while (queued < 100000 && postMessage(window->id(), 7, queued, 0)) ++queued;
    ASSERT_LT(queued, 100000u) << "the queue never filled";
    EXPECT_EQ(getLastError(), kErrorNotEnoughQuota);
    EXPECT_GT(queued, 0u);
    // The oldest message is still first, so the refused post pushed nothing out.
    EXPECT_EQ(dispatchOne(*window).wParam, 0u);
    while (!postMessage(window->id(), 7, 999999, 0)) ASSERT_TRUE(window->dispatch(0, [](const WindowMessage&) { return 0u; }));
    // The marker 999999 lies above all queued numbers; ending on it shows that a post made once
    // there was room again arrived last.
    uint32_t last = 0;
    // Drains the queue; the handler's assignment also serves as its result, and the loop ends at
    // the first dispatch that finds nothing.
    while (window->dispatch(0, [&](const WindowMessage& m) { return last = m.wParam; })) {
    }
    EXPECT_EQ(last, 999999u);
}

TEST_F(WindowMessagesTest, SenderOfAMalformedFrameIsCutOff) {
    auto window = Window::create();
    ASSERT_NE(window, nullptr);
    int raw = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = path("run/sockets/window-" + std::to_string(window->id()));
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(connect(raw, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Seven bytes are far fewer than the 20 of the post frame below, so this cannot be read as a
    // message.
    const unsigned char shortFrame[7] = {1, 0, 0, 0, 1, 2, 3};
    ASSERT_EQ(send(raw, shortFrame, sizeof shortFrame, 0), 7);
    unsigned char otherWindow[20] = {1};  // a post frame naming window 0
    // The window may already have closed the connection. The flag turns the signal that would end
    // the test into an error, and the result is left unchecked for the same reason.
    send(raw, otherWindow, sizeof otherWindow, MSG_NOSIGNAL);
    EXPECT_EQ(dispatchOne(*window, 100).message, kInfinite);  // nothing handled
    char byte;
    EXPECT_LE(recv(raw, &byte, 1, 0), 0);  // the window closed (or reset) the connection
    close(raw);
    // Only the offending connection is lost; the window still takes messages from others.
    ASSERT_TRUE(postMessage(window->id(), 9, 1, 2));
    EXPECT_EQ(dispatchOne(*window).message, 9u);
}

// The process gives the mapping to itself, which runs the whole transfer without a second process.
TEST_F(WindowMessagesTest, MappingGivenToAProcessInstallsAHandleThere) {
    ASSERT_EQ(openHandleInbox(), 0u);
    auto mapping = NamedMapping::create("", 152);
    ASSERT_NE(mapping, nullptr);
    std::strcpy(static_cast<char*>(mapping->data()), "queue element");
    uint32_t first = 0, second = 0;
    ASSERT_EQ(giveMappingToProcess(static_cast<uint32_t>(getpid()), *mapping, &first), 0u);
    ASSERT_EQ(giveMappingToProcess(static_cast<uint32_t>(getpid()), *mapping, &second), 0u);
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);  // each give is a handle of its own
    auto received = KernelHandles::process().get<NamedMapping>(first);
    ASSERT_NE(received, nullptr);
    EXPECT_STREQ(static_cast<char*>(received->data()), "queue element");
    // Equal contents at a different address show that the memory is shared through a second view,
    // not by passing the pointer.
    EXPECT_NE(received->data(), mapping->data());  // a view of its own
    EXPECT_TRUE(KernelHandles::process().close(first));
    EXPECT_TRUE(KernelHandles::process().close(second));
    closeHandleInbox();
    // With the inbox closed the process still exists but takes no handles, hence kInvalidHandle
    // and not kInvalidParameter.
    EXPECT_EQ(giveMappingToProcess(static_cast<uint32_t>(getpid()), *mapping, &first), err::kInvalidHandle);
}

// Three refusals are told apart: no such process, a process without an inbox, and an inbox that
// another process is serving.
TEST_F(WindowMessagesTest, HandlesAreGivenOnlyToTheProcessThatOwnsTheInbox) {
    auto mapping = NamedMapping::create("", 16);
    ASSERT_NE(mapping, nullptr);
    uint32_t handle = 0;
    // No such process.
    EXPECT_EQ(openProcessInbox(0x7FFFFFF0u), err::kInvalidParameter);
    EXPECT_EQ(giveMappingToProcess(0x7FFFFFF0u, *mapping, &handle), err::kInvalidParameter);
    // A process of this user (the test's parent) that takes no handles.
    uint32_t parent = static_cast<uint32_t>(getppid());
    EXPECT_EQ(openProcessInbox(parent), err::kInvalidHandle);
    // An inbox that claims to be the parent's but is this process's: its credentials give it away.
    ASSERT_EQ(openHandleInbox(), 0u);
    std::string own = path("run/sockets/inbox-" + std::to_string(getpid()));
    std::string claimed = path("run/sockets/inbox-" + std::to_string(parent));
    // A hard link gives the same listening socket a second name, so connecting under the parent's
    // id reaches this process.
    ASSERT_EQ(link(own.c_str(), claimed.c_str()), 0);
    EXPECT_EQ(openProcessInbox(parent), err::kAccessDenied);
    EXPECT_EQ(giveMappingToProcess(parent, *mapping, &handle), err::kAccessDenied);
    // None of the refused gives wrote to the output.
    EXPECT_EQ(handle, 0u);
    unlink(claimed.c_str());
    closeHandleInbox();
}

}  // namespace
