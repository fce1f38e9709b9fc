// Window messages between the user's processes (PostMessageA, SendMessageA) and the windows that
// receive them.
//
// A window is a 32-bit id naming a SOCK_SEQPACKET socket "window-<id>" in the user's socket directory
// (os/local_socket.h). A message travels as one 20-byte frame, little-endian: kind (1 post, 2 send),
// window, message, wParam, lParam; a send is answered by one 4-byte frame, the handler's result.
// A post goes out without blocking on a connection kept per window: when the window is gone, or its
// queue is full, the post fails at once (1400, 1816) and the message is lost. A send waits for the
// reply. Both ends check the peer's credentials: the sender that the window runs as this user, the
// window that each sender does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hlx::os {

inline constexpr uint32_t kErrorInvalidWindowHandle = 1400;
inline constexpr uint32_t kErrorNotEnoughQuota = 1816;

struct WindowMessage {
    uint32_t window = 0;
    uint32_t message = 0;
    uint32_t wParam = 0;
    uint32_t lParam = 0;
    uint32_t senderPid = 0;  // checked: a process of this user
    bool sent = false;       // a send, waiting for the handler's result
};

// The receiving end. One thread at a time dispatches its messages.
class Window {
public:
    using Handler = std::function<uint32_t(const WindowMessage&)>;

    // A new window with a fresh id; null with the last error.
    static std::unique_ptr<Window> create();
    ~Window();  // the id stops naming anything: later posts fail
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    uint32_t id() const { return id_; }

    // Waits up to timeoutMs (kInfinite: no limit) for the next message and runs the handler on it;
    // a send gets the handler's result back. True when a message was handled; false when the time ran
    // out (last error 258) or the window failed.
    bool dispatch(uint32_t timeoutMs, const Handler& handler);

private:
    struct Connection {
        int fd;
        uint32_t pid;
    };
    Window() = default;
    void acceptWaiting();
    // Reads one frame of connection i and handles it; false when there was none to handle.
    bool serve(size_t i, const Handler& handler);
    void drop(size_t i);

    uint32_t id_ = 0;
    int listener_ = -1;
    std::string path_;
    std::vector<Connection> connections_;
    size_t nextToServe_ = 0;
};

// PostMessageA: true when the message was queued to the window; false with the last error 1400 (no
// such window), 1816 (its queue is full), 5 (the window is not this user's).
bool postMessage(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam);

// SendMessageA: the handler's result, after the window handled the message; 0 with the last error
// when the message could not be delivered or the window went away before answering.
uint32_t sendMessage(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam);

}  // namespace hlx::os
