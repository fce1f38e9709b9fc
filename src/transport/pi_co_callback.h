// PiCoCallback: where a connection's progress messages go and where a cancel request comes from.
//
// `cancel` 0 means go on; any other value is the code with which the operation in progress stops (the
// socket reads it between the slices of a connect and returns it from each message). `steps` non-zero
// means the owner wants progress messages. Derived classes override the operations; the base only
// stores the step count and answers with the cancel word.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/win_types.h"

class SvMessage;

class HLX_EXPORT PiCoCallback {
public:
    PiCoCallback() = default;
    PiCoCallback(const PiCoCallback&) = delete;
    PiCoCallback& operator=(const PiCoCallback&) = delete;
    virtual ~PiCoCallback();

    // Stores the count in `steps`; 0.
    virtual uint32_t setSteps(uint32_t count);
    // 0.
    virtual uint32_t step();
    // The cancel word.
    virtual uint32_t message(uint32_t step, SvMessage* message);
    virtual uint32_t stepDone(uint32_t step, SvMessage* message);

    // Read by the connection's threads while another thread may set it.
    std::atomic<uint32_t> steps{0};
    std::atomic<uint32_t> cancel{0};
};
