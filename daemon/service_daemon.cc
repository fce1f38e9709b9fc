#include "service_daemon.h"

#include <cstring>
#include <filesystem>

#include "os/file.h"
#include "os/handle_inbox.h"
#include "os/places.h"
#include "os/process.h"
#include "os/wait.h"
#include "platform/ope_layer.h"
#include "platform/ope_storage.h"
#include "service/service_record.h"
#include "service/settings/service_file_cfg.h"
#include "service/sv_ope_env.h"
#include "service/sv_runtime_cfg.h"
#include "service/user_object_name.h"

namespace hlx::daemon {

namespace ctl = hlx::service::daemon;

namespace {

constexpr uint32_t kDaemonServiceType = 0;
constexpr uint32_t kPoolSize = 1024 * 1024;
// How long a wait on a window lasts before the stop flag is looked at again.
constexpr uint32_t kPollMs = 50;
// How long a starting daemon waits for one that is ending to let go of the instance lock.
constexpr uint32_t kInstanceWaitMs = 5000;

std::atomic<bool> gStopRequested{false};

// By log kind: the per-user pool the writers attach.
constexpr const char* kPoolNames[ctl::kLogKinds] = {"SvHstLogPool", "SvDTracePool", "SvETracePool"};

// The service settings of a log (its file name, whether it starts with the daemon).
std::unique_ptr<ServiceFileCfg> logSettings(uint32_t kind) {
    switch (kind) {
        case 0: return std::make_unique<HistoryLogCfg>();
        case 1: return std::make_unique<DetailTraceCfg>();
        default: return std::make_unique<EntryExitTraceCfg>();
    }
}

bool activateOnStartup(uint32_t kind) { return logSettings(kind)->getActivateQueueOnStartup() == 1; }

}  // namespace

ServiceDaemon::ServiceDaemon(const DaemonOptions& options) : options_(options) {}

ServiceDaemon::~ServiceDaemon() { shutDown(); }

void ServiceDaemon::requestStop() { gStopRequested.store(true); }

int ServiceDaemon::run() {
    bool anotherRuns = false;
    const int started = startUp(&anotherRuns);
    if (started != kExitOk || anotherRuns) {
        shutDown();
        return started;
    }
    while (!stopped_ && !gStopRequested.load()) {
        control_->dispatch(kPollMs, [this](const hlx::os::WindowMessage& message) { return handleControl(message); });
    }
    shutDown();
    return kExitOk;
}

int ServiceDaemon::startUp(bool* anotherRuns) {
    if (getSvOpeEnv(&env_) == 0) return kExitNoEnvironment;
    attachRuntimeCfg();
    if (svRuntimeCfgStorage.location == 0) return kExitNoRuntimeBlock;
    attached_ = true;

    // One daemon per user: the instance lock is held for the daemon's life.
    instance_ = hlx::os::NamedMutex::create(hlx::service::userObjectName(ctl::kInstanceLockName), false);
    if (instance_ == nullptr) return kExitNoEnvironment;
    // A daemon that runs ends this one at once; one that is ending (it answered stop daemon and
    // is shutting down) is waited for a while.
    if (ctl::publishedDaemonLives()) {
        *anotherRuns = true;
        return kExitOk;
    }
    const uint32_t taken = instance_->wait(kInstanceWaitMs);
    if (taken != hlx::os::kWaitObject0 && taken != hlx::os::kWaitAbandoned) {
        *anotherRuns = true;
        return kExitOk;
    }
    instanceHeld_ = true;

    // Holding the lock, no other daemon runs: slots still set were left by one that crashed.
    for (uint32_t kind = 0; kind < ctl::kLogKinds; ++kind) SvRuntimeCfg::deactivate(ctl::serviceTypeOfLog(kind));
    SvRuntimeCfg::deactivate(kDaemonServiceType);

    if (hlx::os::openHandleInbox() != 0) return kExitNoWindow;
    control_ = hlx::os::Window::create();
    if (control_ == nullptr) return kExitNoWindow;
    SvRuntimeCfg::setDaemonProcess(env_);
    SvRuntimeCfg::setControlResult(ctl::kResultOk);
    if (options_.automaticStart) {
        for (uint32_t kind = 0; kind < ctl::kLogKinds; ++kind) {
            if (activateOnStartup(kind)) startLog(kind);
        }
    }
    SvRuntimeCfg::activate(kDaemonServiceType, control_->id());

    // The starter waits for the ready event; a daemon started by hand finds none.
    char name[64];
    std::strcpy(name, ctl::kReadyEventName);
    makeUserPoolName(name);
    opeHandle ready;
    if (opeOpenEvent(env_, name, &ready) == 0) {
        opeSetEvent(env_, ready);
        opeCloseEvent(env_, &ready);
    }
    return kExitOk;
}

void ServiceDaemon::shutDown() {
    stopAllLogs();
    if (attached_ && instanceHeld_) {
        SvRuntimeCfg::deactivate(kDaemonServiceType);
    }
    control_.reset();
    hlx::os::closeHandleInbox();
    if (attached_) {
        detachRuntimeCfg();
        attached_ = false;
    }
    if (instanceHeld_) {
        instance_->release();
        instanceHeld_ = false;
    }
    instance_.reset();
}

uint32_t ServiceDaemon::handleControl(const hlx::os::WindowMessage& message) {
    uint32_t result = ctl::kResultOk;
    switch (message.message) {
        case ctl::kStartLog: result = startLog(message.wParam); break;
        case ctl::kStopLog: result = stopLog(message.wParam); break;
        case ctl::kStopDaemon:
            stopAllLogs();
            // Inactive before the reply, so that the sender finds the daemon stopped.
            SvRuntimeCfg::deactivate(kDaemonServiceType);
            stopped_ = true;
            break;
        case ctl::kRecordCount: return recordCount(message.wParam);
        default: return ctl::kResultUnknown;
    }
    SvRuntimeCfg::setControlResult(result);
    return result;
}

bool ServiceDaemon::openLogFile(uint32_t kind, ServiceFile& file) {
    const std::unique_ptr<ServiceFileCfg> settings = logSettings(kind);
    const PiWString path = settings->getFileName();
    // The block holds the path in a slot of 260 units with its terminator: a longer path could not be
    // published whole, and readers would look for the records in another file.
    if (path.empty() || path.size() >= hlx::service::exchange::kPathUnits) return false;
    const std::filesystem::path folder = std::filesystem::path(hlx::os::pathFromWide(path)).parent_path();
    std::error_code error;
    // A missing folder is made private to the user; an existing one is used as it stands.
    if (!folder.empty() && !std::filesystem::exists(folder, error) &&
        hlx::os::ensurePrivateDirectory(folder.string()) != 0) {
        return false;
    }
    file.setMaxFileSize(settings->getMaxFileSize());
    if (settings->getFileWrap() != 0) {
        file.setWrapOn();
    } else {
        file.setWrapOff();
    }
    file.open(path, PiWString(), ServiceFile::kModeWrite);
    return file.isOpen() != 0 && file.hasFailed() == 0;
}

uint32_t ServiceDaemon::startLog(uint32_t kind) {
    if (kind >= ctl::kLogKinds) return ctl::kResultBadKind;
    if (logs_[kind] != nullptr) return ctl::kResultOk;
    auto log = std::make_unique<Log>();
    log->kind = kind;
    if (!openLogFile(kind, log->file)) return ctl::kResultFileNotOpened;
    const std::string poolName = hlx::service::userObjectName(kPoolNames[kind]);
    opeStatus status = opeCreatePool(env_, poolName.c_str(), kPoolSize, &log->pool);
    // Writers that still hold the pool of a daemon that ended keep it alive: it is taken over.
    if (hlx::platform::ope::statusCode(status) == hlx::platform::ope::kAlreadyExists) {
        status = opeAttachPool(env_, poolName.c_str(), &log->pool);
    }
    if (status != 0) return ctl::kResultNoMemory;
    // The path of the file that this daemon writes.
    SvRuntimeCfg::setFilePath(ctl::serviceTypeOfLog(kind), log->file.getFileName());
    log->window = hlx::os::Window::create();
    if (log->window == nullptr) {
        opeDetachPool(env_, &log->pool);
        return ctl::kResultNoMemory;
    }
    Log* raw = log.get();
    log->thread = std::thread([this, raw] { serveQueue(*raw); });
    const uint32_t window = log->window->id();
    logs_[kind] = std::move(log);
    // Active last: writers post only once everything behind the window is in place.
    SvRuntimeCfg::activate(ctl::serviceTypeOfLog(kind), window);
    return ctl::kResultOk;
}

uint32_t ServiceDaemon::stopLog(uint32_t kind) {
    if (kind >= ctl::kLogKinds) return ctl::kResultBadKind;
    if (logs_[kind] == nullptr) return ctl::kResultOk;
    Log& log = *logs_[kind];
    // Inactive first, so that writers stop posting; then what was posted before is taken.
    SvRuntimeCfg::deactivate(ctl::serviceTypeOfLog(kind));
    log.stopping.store(true);
    if (log.thread.joinable()) log.thread.join();
    auto take = [this, &log](const hlx::os::WindowMessage& message) { return takeRecord(log, message); };
    while (log.window->dispatch(0, take)) {
    }
    log.window.reset();
    opeDetachPool(env_, &log.pool);
    logs_[kind].reset();
    return ctl::kResultOk;
}

void ServiceDaemon::stopAllLogs() {
    for (uint32_t kind = 0; kind < ctl::kLogKinds; ++kind) stopLog(kind);
}

uint32_t ServiceDaemon::recordCount(uint32_t kind) {
    if (kind >= ctl::kLogKinds || logs_[kind] == nullptr) return 0;
    std::lock_guard<std::mutex> guard(logs_[kind]->lock);
    return logs_[kind]->file.getRecordCount();
}

void ServiceDaemon::serveQueue(Log& log) {
    auto take = [this, &log](const hlx::os::WindowMessage& message) { return takeRecord(log, message); };
    while (!log.stopping.load()) log.window->dispatch(kPollMs, take);
}

uint32_t ServiceDaemon::takeRecord(Log& log, const hlx::os::WindowMessage& message) {
    hlx::service::TakenRecord record;
    const bool taken = hlx::service::takeQueueElement(env_, log.pool, log.kind, message, &record);
    std::lock_guard<std::mutex> guard(log.lock);
    if (!taken) {
        ++log.refused;
        return 0;
    }
    // The record borrows the bytes copied out of the pool (the element's address word names nothing
    // in this process); the intake has checked their length against the element.
    ServiceRecord entry(record.element, reinterpret_cast<uint8_t*>(record.bytes.data()),
                        static_cast<uint32_t>(record.bytes.size()));
    log.file.write({&entry});
    if (log.file.hasFailed() != 0) {
        ++log.writeFailed;
        log.file.clearFailed();
    }
    return 0;
}

}  // namespace hlx::daemon
