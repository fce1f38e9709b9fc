/*
 * Supplies passive defaults for progress reporting: nothing here waits or displays, and the
 * message calls pass on a cancel request.
 */
#include "transport/pi_co_callback.h"

PiCoCallback::~PiCoCallback() = default;

uint32_t PiCoCallback::setSteps(uint32_t count) {
    steps.store(count);
    return 0;
}

uint32_t PiCoCallback::step() { return 0; }

uint32_t PiCoCallback::message(uint32_t, SvMessage*) { return cancel.load(); }

uint32_t PiCoCallback::stepDone(uint32_t, SvMessage*) { return cancel.load(); }
