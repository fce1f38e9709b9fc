// OpeProcess: an application name and the ope process record made from it, with the ope calls that
// take the record; OpeProcessRef: an owning pointer to one; OpeProcessHolder: the process-wide record
// `theOpeProcess` (application "Velmorix"), initialised on first use.
//
// A process record is all zero until init() fills it; term() frees what init() made. Copies of an
// OpeProcess share the name copy that the record points at: only one of them may call term().
#pragma once

#include <cstdint>
#include <mutex>

#include "os/win_types.h"
#include "platform/ope_app_name.h"
#include "platform/ope_types.h"
#include "platform/pi_string.h"

class OpeProcess {
public:
    explicit OpeProcess(const OpeAppName& name);
    OpeProcess(const OpeAppName& name, const opeProcessInfo& record);

    // opeInitProcess with the application name; fills the record.
    opeStatus init();
    // opeTermProcess; on success the record is zeroed.
    opeStatus term();
    opeStatus sleep(int32_t milliseconds);
    // opeStartProcess with keep flags 0 (the child is reaped by itself) or 4 (its handle is kept).
    opeStatus start(const PiString& program, const PiString& arguments, opeStartedProcess* started);
    opeStatus startKeepingHandle(const PiString& program, const PiString& arguments,
                                 opeStartedProcess* started);
    opeStatus wait(opeStartedProcess started, uint32_t* exitCode);
    opeStatus kill(opeStartedProcess* started);

    const opeProcessInfo& record() const { return record_; }
    const OpeAppName& appName() const { return name_; }

private:
    OpeAppName name_;
    opeProcessInfo record_{};
};

class OpeProcessRef {
public:
    explicit OpeProcessRef(const OpeAppName& name);
    // A new OpeProcess from the other's name and record.
    OpeProcessRef(const OpeProcessRef& other);
    OpeProcessRef& operator=(const OpeProcessRef&) = delete;
    ~OpeProcessRef();

    opeStatus init() { return process_->init(); }
    opeStatus term() { return process_->term(); }
    opeStatus sleep(int32_t milliseconds) { return process_->sleep(milliseconds); }
    opeStatus start(const PiString& program, const PiString& arguments, opeStartedProcess* started) {
        return process_->start(program, arguments, started);
    }
    opeStatus startKeepingHandle(const PiString& program, const PiString& arguments,
                                 opeStartedProcess* started) {
        return process_->startKeepingHandle(program, arguments, started);
    }
    opeStatus wait(opeStartedProcess started, uint32_t* exitCode) { return process_->wait(started, exitCode); }
    opeStatus kill(opeStartedProcess* started) { return process_->kill(started); }
    const opeProcessInfo& record() const { return process_->record(); }

private:
    OpeProcess* process_;
};

class OpeProcessHolder {
public:
    OpeProcessHolder();
    // When initialised: term(), a failure of which goes to opeLogFailure.
    ~OpeProcessHolder();
    OpeProcessHolder(const OpeProcessHolder&) = delete;
    OpeProcessHolder& operator=(const OpeProcessHolder&) = delete;

    // The initialised process, or null. The first call that finds it uninitialised runs init(); a
    // failure goes to opeLogFailure and gives null, and a later call tries again. Threads that arrive
    // together initialise it once.
    OpeProcessRef* get();

    bool isInitialized() const { return initialized_ != 0; }

    // Test hook: the status the next init() is taken to give (0: none), to test a failed first
    // initialisation and its retry.
    static void failNextInitForTesting(opeStatus status);

private:
    OpeAppName appName_;
    OpeProcessRef process_;
    uint32_t initialized_ = 0;
    std::mutex initLock_;
};

// The process-wide holder, built by static construction (init_order.h) and ended after the detach.
extern OpeProcessHolder theOpeProcess;
