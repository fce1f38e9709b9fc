// OpeLockImpl and OpeLock: a named ope lock (the mutex "@ope@lock@" + application + "@" + name) of
// the process record of an OpeProcessRef; an empty name is an unnamed lock of this process. Each
// operation returns the opeStatus of the ope call it makes.
//
// An OpeLock built without a process (theOpeProcess could not be initialised) is not usable: every
// operation gives 15 and calls nothing.
#pragma once

#include <cstdint>

#include "os/win_types.h"
#include "platform/ope_process.h"
#include "platform/ope_types.h"
#include "platform/pi_string.h"

class OpeLockImpl {
public:
    OpeLockImpl(OpeProcessRef* process, const PiString& name);
    virtual ~OpeLockImpl();
    OpeLockImpl(const OpeLockImpl&) = delete;
    OpeLockImpl& operator=(const OpeLockImpl&) = delete;

    opeStatus create();       // opeCreateLock into the handle slot
    opeStatus close();        // opeCloseLock; the slot is emptied on success
    opeStatus open();         // opeOpenLock into the handle slot
    opeStatus closeOpened();  // the same as close(), for a lock that was opened
    opeStatus tryLock();      // opeLock with a zero wait
    opeStatus lock();         // opeLock without time limit
    opeStatus unlock();

    const PiString& name() const { return name_; }
    opeHandle handle() const { return handle_; }

private:
    bool usable() const { return process_ != nullptr; }

    PiString name_;
    OpeProcessRef* process_;
    opeHandle handle_;
};

class OpeLock {
public:
    OpeLock(OpeProcessRef* process, const PiString& name);
    virtual ~OpeLock();
    OpeLock(const OpeLock&) = delete;
    OpeLock& operator=(const OpeLock&) = delete;

    opeStatus create() { return impl_->create(); }
    opeStatus close() { return impl_->close(); }
    opeStatus open() { return impl_->open(); }
    opeStatus closeOpened() { return impl_->closeOpened(); }
    opeStatus tryLock() { return impl_->tryLock(); }
    opeStatus lock() { return impl_->lock(); }
    opeStatus unlock() { return impl_->unlock(); }

private:
    OpeLockImpl* impl_;
};
