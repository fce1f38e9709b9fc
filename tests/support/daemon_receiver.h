// The receiving side of the service daemon for one service, inside the test process: a thread that
// owns a queue window and the service's pool and captures every record that arrives, so that the
// record writers can be tested without the daemon program.
//
// It takes each element as the daemon does (service/queue_element_intake.h): every element is checked
// as outside input; one that does not hold is counted as refused and kept out of the records.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/window_messages.h"
#include "platform/ope_types.h"
#include "service/pi_sv_queue_element.h"
#include "service/queue_element_intake.h"

namespace hlx::test {

class DaemonReceiver {
public:
    // The element, the record's bytes from the pool and the process that posted it.
    using Record = hlx::service::TakenRecord;

    // Creates the pool `poolName` (made per user) of `poolSize` bytes in the service environment,
    // opens this process's handle inbox and a window, and records this process as the daemon in the
    // runtime block in use; with `activate`, activates `serviceType` with the window.
    DaemonReceiver(uint32_t serviceType, const char* poolName, uint32_t poolSize, bool activate = true);
    // Deactivates the service, stops the thread and destroys the pool.
    ~DaemonReceiver();
    DaemonReceiver(const DaemonReceiver&) = delete;
    DaemonReceiver& operator=(const DaemonReceiver&) = delete;

    // The pool, inbox, window and thread are up.
    bool ready() const { return ready_; }
    uint32_t window() const;

    // Waits up to 10 s until at least `count` records have arrived; the records so far.
    std::vector<Record> waitFor(size_t count);
    std::vector<Record> records();
    // Messages that were not a whole, valid element.
    uint32_t refused();
    // Every block of the pool is free again (no record storage is left behind).
    bool poolIsEmpty();

private:
    uint32_t handle(const hlx::os::WindowMessage& message);
    void run();

    uint32_t serviceType_;
    bool activated_ = false;
    bool ready_ = false;
    opeProcessInfo env_{};
    opePool pool_{};
    std::unique_ptr<hlx::os::Window> window_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<Record> records_;
    uint32_t refused_ = 0;
    bool stop_ = false;
};

}  // namespace hlx::test
