#include "service/sv_hlxsvd_event.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "os/kernel_handles.h"
#include "os/logical_names.h"
#include "os/named_objects.h"
#include "os/process.h"
#include "os/tick_count.h"
#include "os/wait.h"
#include "os/window_messages.h"
#include "platform/ope_layer.h"
#include "service/daemon_control.h"
#include "service/sv_ope_env.h"
#include "service/sv_runtime_cfg.h"
#include "service/user_object_name.h"

namespace ctl = hlx::service::daemon;

namespace {

constexpr uint32_t kDaemonServiceType = 0;
constexpr uint32_t kStartTimeoutMs = 30000;
// How often the wait for the ready event looks whether the program has ended.
constexpr uint32_t kWaitSliceMs = 20;
constexpr uint32_t kKeepHandle = 4;

std::atomic<uint32_t> gStartTimeoutMs{kStartTimeoutMs};

bool isLogKind(uint32_t kind) { return kind < ctl::kLogKinds; }

// Waits until the event is set or the started program ends, at most timeoutMs: true for the event.
bool waitReadyOrExit(opeHandle event, const opeStartedProcess& started, uint32_t timeoutMs) {
    auto& handles = hlx::os::KernelHandles::process();
    auto ready = handles.get<hlx::os::NamedEvent>(static_cast<uint32_t>(event.handle));
    auto child = handles.get<hlx::os::Process>(static_cast<uint32_t>(started.process.handle));
    if (ready == nullptr || child == nullptr) return false;
    const uint32_t begin = hlx::os::getTickCount();
    for (;;) {
        const uint32_t elapsed = hlx::os::getTickCount() - begin;
        if (elapsed >= timeoutMs) return false;
        const uint32_t slice = std::min(kWaitSliceMs, timeoutMs - elapsed);
        if (ready->wait(slice) == hlx::os::kWaitObject0) return true;
        // The event may have been set just before the program ended: the event wins.
        if (child->wait(0) == hlx::os::kWaitObject0) return ready->wait(0) == hlx::os::kWaitObject0;
    }
}

}  // namespace

namespace hlx::service {

void setDaemonStartTimeoutForTest(uint32_t milliseconds) {
    gStartTimeoutMs.store(milliseconds != 0 ? milliseconds : kStartTimeoutMs, std::memory_order_relaxed);
}

namespace daemon {

bool publishedDaemonLives() {
    if (!SvRuntimeCfg::isActive(kDaemonServiceType)) return false;
    const uint32_t pid = SvRuntimeCfg::getDaemonProcess().processId;
    if (pid == 0) return false;
    if (pid == hlx::os::currentProcessId()) return true;
    std::unique_ptr<hlx::os::Process> process = hlx::os::Process::open(pid);
    return process != nullptr && process->running();
}

}  // namespace daemon
}  // namespace hlx::service

SvHlxsvdEvent::SvHlxsvdEvent() = default;

SvHlxsvdEvent::~SvHlxsvdEvent() = default;

hlx::os::BOOL SvHlxsvdEvent::isDaemonActive() { return ctl::publishedDaemonLives() ? 1 : 0; }

hlx::os::BOOL SvHlxsvdEvent::startDaemon(hlx::os::BOOL showUserInterface, hlx::os::BOOL showMessages,
                                         hlx::os::BOOL automaticStart) {
    return startDaemon(showUserInterface, showMessages, automaticStart, std::string());
}

hlx::os::BOOL SvHlxsvdEvent::startDaemon(hlx::os::BOOL showUserInterface, hlx::os::BOOL showMessages,
                                         hlx::os::BOOL automaticStart, const std::string& installPath) {
    opeProcessInfo env;
    if (getSvOpeEnv(&env) == 0) return 0;
    if (isDaemonActive()) return 1;

    char name[64];
    opeHandle event;
    if (opeCreateEvent(env, eventName(name), &event) != 0) return 0;

    std::string arguments;
    if (showUserInterface == 0) arguments += ctl::kNoGui;
    if (showMessages == 0) arguments += ctl::kNoMessages;
    if (automaticStart == 0) arguments += ctl::kNoAutoStart;
    const std::string program = hlx::os::programPathIn(installPath, "hlxsvd.exe");
    // The program's handle is kept, so that a daemon that ends before it gets ready ends the wait.
    opeStartedProcess started;
    if (opeStartProcess(env, kKeepHandle, program.c_str(), arguments.c_str(), &started) != 0) {
        opeCloseEvent(env, &event);
        return 0;
    }
    const bool ready = waitReadyOrExit(event, started, gStartTimeoutMs.load(std::memory_order_relaxed));
    if (!ready) {
        // A daemon that did not get ready in time is ended rather than left half started.
        opeKillProcess(env, &started);
    }
    if (started.process.handle != 0) hlx::os::KernelHandles::process().close(static_cast<uint32_t>(started.process.handle));
    opeResetEvent(env, event);
    opeCloseEvent(env, &event);
    // A program that ended at once because a daemon already ran leaves that daemon running.
    return ready || isDaemonActive() ? 1 : 0;
}

hlx::os::BOOL SvHlxsvdEvent::stopDaemon() {
    notify(ctl::kStopDaemon, 0, 0);
    return isDaemonActive() ? 0 : 1;
}

uint32_t SvHlxsvdEvent::startLog(uint32_t kind) {
    if (isLogKind(kind)) notify(ctl::kStartLog, kind, 0);
    return SvRuntimeCfg::getControlResult();
}

uint32_t SvHlxsvdEvent::stopLog(uint32_t kind) {
    if (isLogKind(kind)) notify(ctl::kStopLog, kind, 0);
    return SvRuntimeCfg::getControlResult();
}

hlx::os::BOOL SvHlxsvdEvent::isLogActive(uint32_t kind) {
    if (!isLogKind(kind)) return 0;
    // A log slot left by a daemon that crashed names a window nobody serves.
    return SvRuntimeCfg::isActive(ctl::serviceTypeOfLog(kind)) && isDaemonActive() ? 1 : 0;
}

hlx::os::BOOL SvHlxsvdEvent::isAnyLogActive() {
    for (uint32_t kind = 0; kind < ctl::kLogKinds; ++kind) {
        if (isLogActive(kind)) return 1;
    }
    return 0;
}

void SvHlxsvdEvent::logFilePath(PiWString& path, uint32_t kind) {
    path.clear();
    if (isLogKind(kind)) SvRuntimeCfg::getFilePath(path, ctl::serviceTypeOfLog(kind));
}

uint32_t SvHlxsvdEvent::notify(uint32_t message, uint32_t wParam, uint32_t) {
    if (!isDaemonActive()) return 0;
    return hlx::os::sendMessage(SvRuntimeCfg::getQueueWindow(kDaemonServiceType), message, wParam, 0);
}

char* SvHlxsvdEvent::eventName(char* buffer) {
    if (buffer == nullptr) return buffer;
    std::strcpy(buffer, ctl::kReadyEventName);
    return makeUserPoolName(buffer);
}
