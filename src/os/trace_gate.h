// The first activity test of every trace statement, made inline from one summary of the process's
// trace state.
//
// A trace statement is active when the service daemon runs its detail trace (a word of the runtime
// block, service/sv_runtime_cfg.h), when the communications trace is on (service/comm_trace_file.h)
// or when a trace sink is installed (os/trace_seam.h). The gate holds what the process knows of the
// last two: a summary word with the change counter at which the communications trace's options were
// last read and a bit for each local reason to trace, and a pointer to the trace-control block's change
// counter. traceGateClosed() is true only when the counter has not moved since and no bit is set; the
// caller then tests the detail-trace word itself. Anything else may trace, and the caller makes the
// full test, which also brings the summary up to date.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/win_types.h"

namespace hlx::os {

struct TraceGate {
    // Bits of the summary word's high half.
    static constexpr uint64_t kSinkInstalled = uint64_t{1} << 32;
    static constexpr uint64_t kCommTraceOn = uint64_t{1} << 33;
    static constexpr uint64_t kCommTraceUnsettled = uint64_t{1} << 34;  // its block not looked for yet

    // Low half: the change counter the communications trace's options were read at; high half: the bits.
    std::atomic<uint64_t> summary{kCommTraceUnsettled};
    // The change counter of the block the options are read from (little-endian, in shared memory).
    std::atomic<const uint32_t*> counter;
};

// The gate of the process.
extern HLX_EXPORT TraceGate traceGate;

// Zero when the gate is closed (for callers that fold it with other words into one test).
inline uint64_t traceGateOpening() {
    const uint64_t summary = traceGate.summary.load(std::memory_order_acquire);
    const uint32_t* counter = traceGate.counter.load(std::memory_order_relaxed);
    return summary ^ __atomic_load_n(counter, __ATOMIC_RELAXED);
}

inline bool traceGateClosed() { return traceGateOpening() == 0; }

// A trace sink is installed, or none is any more (os/trace_seam.cc).
void setTraceGateSink(bool installed);
// The communications trace of this process: its options were read at `counter` (host order) from the
// block whose counter word is at `counterWord`, and the trace is `on`.
void setTraceGateCommTrace(const uint32_t* counterWord, uint32_t counter, bool on);
// The communications trace's block goes away (the process's trace file is destroyed).
void unsetTraceGateCommTrace();

}  // namespace hlx::os
