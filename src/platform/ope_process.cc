/*
 * Ties the ope process calls to a stored record and keeps one process-wide instance that is
 * initialised on demand. The calls of OpeProcess work on record_, which init() fills and a
 * successful term() clears, so init() has to come first. OpeProcessHolder::get() runs that init()
 * under initLock_ and returns a pointer into the holder, valid only while the holder lives.
 */
#include "platform/ope_process.h"

#include <atomic>

#include "os/init_order.h"
#include "platform/ope_layer.h"
#include "platform/ope_log_failure.h"

namespace {

// Taken in place of a real init() result by the next get() that finds its holder uninitialised; 0
// means nothing is forced.
std::atomic<opeStatus> gFailNextInit{0};

}  // namespace

OpeProcess::OpeProcess(const OpeAppName& name) : name_(name) {}

OpeProcess::OpeProcess(const OpeAppName& name, const opeProcessInfo& record) : name_(name), record_(record) {}

opeStatus OpeProcess::init() { return opeInitProcess(&record_, name_.text()); }

opeStatus OpeProcess::term() {
    opeStatus status = opeTermProcess(record_);
    // A failed term keeps the record, so the call can be repeated with it.
    if (status == 0) record_ = opeProcessInfo{};
    return status;
}

opeStatus OpeProcess::sleep(int32_t milliseconds) { return opeSleep(record_, milliseconds); }

opeStatus OpeProcess::start(const PiString& program, const PiString& arguments, opeStartedProcess* started) {
    return opeStartProcess(record_, 0, program.c_str(), arguments.c_str(), started);
}

opeStatus OpeProcess::startKeepingHandle(const PiString& program, const PiString& arguments,
                                         opeStartedProcess* started) {
    return opeStartProcess(record_, hlx::platform::ope::kKeepHandle, program.c_str(), arguments.c_str(), started);
}

opeStatus OpeProcess::wait(opeStartedProcess started, uint32_t* exitCode) {
    return opeWaitProcess(record_, started, exitCode);
}

opeStatus OpeProcess::kill(opeStartedProcess* started) { return opeKillProcess(record_, started); }

OpeProcessRef::OpeProcessRef(const OpeAppName& name) : process_(new OpeProcess(name)) {}

// Each ref deletes its own OpeProcess, so a copy needs a new one; sharing the pointer would delete
// it twice.
OpeProcessRef::OpeProcessRef(const OpeProcessRef& other)
    : process_(new OpeProcess(other.process_->appName(), other.process_->record())) {}

OpeProcessRef::~OpeProcessRef() { delete process_; }

OpeProcessHolder::OpeProcessHolder() : process_(appName_) {}

OpeProcessHolder::~OpeProcessHolder() {
    if (initialized_ == 0) return;
    opeStatus status = process_.term();
    if (status != 0) opeLogFailure(status);
    initialized_ = 0;
}

OpeProcessRef* OpeProcessHolder::get() {
    std::lock_guard<std::mutex> guard(initLock_);
    if (initialized_ == 0) {
        // exchange(0) reads and clears in one step: a forced 7 fails this call, and the next get()
        // reaches the real init().
        opeStatus status = gFailNextInit.exchange(0);
        if (status == 0) status = process_.init();
        if (status != 0) {
            opeLogFailure(status);
            return nullptr;
        }
        initialized_ = 1;
    }
    return &process_;
}

void OpeProcessHolder::failNextInitForTesting(opeStatus status) { gFailNextInit.store(status); }

OpeProcessHolder theOpeProcess __attribute__((init_priority(hlx::init::kOpeProcessHolder)));
