// The call frame of an exported call: its scope trace holds the call's result itself, and traced()
// stores into it whatever the body returns, so that the exit record always shows what the call
// returned (no `return rc = ...;` that a `return` without `rc =` would trace as 0).
//
//     uint32_t hlxAD_GetProductFixLevel(char* buffer, uint32_t* size) {
//         hlx::service::CallFrameRc frame(dTraceConfig, "GetProductFixLevel");
//         return traced(frame, [&] { return productFixLevel(buffer, size); });
//     }
//
// The entry record is written when the frame is built and the exit record when it is destroyed, after
// the result is stored, each only when the stream is active then (ScopeTraceFrame). A body that
// throws leaves the result as it was (0) for the exit record.
#pragma once

#include <cstdint>
#include <utility>

#include "service/scope_trace.h"
#include "service/trace_stream.h"

namespace hlx::service {

template <uint32_t Kind, typename Result>
class CallFrame {
  public:
    template <uint32_t N>
    CallFrame(TraceStream& stream, const char (&name)[N]) : scope_(stream, name, &result_) {}
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;

    // The result that the exit record will show.
    const Result& result() const { return result_; }

  private:
    template <uint32_t K, typename R, typename Body>
    friend R traced(CallFrame<K, R>& frame, Body&& body);

    Result result_{};  // declared first: destroyed after the scope trace that reads it
    ScopeTraceFrame<Kind, Result> scope_;
};

// The frame of a call with a 32-bit return code.
using CallFrameRc = CallFrame<ScopeTrace::kUnsigned32, uint32_t>;
// The frame of a call with a signed 32-bit result (the XA calls).
using CallFrameSigned = CallFrame<ScopeTrace::kSigned32, int32_t>;

// Runs the body (a callable taking nothing and returning the call's result), stores its result in the
// frame and returns it.
template <uint32_t Kind, typename Result, typename Body>
Result traced(CallFrame<Kind, Result>& frame, Body&& body) {
    frame.result_ = std::forward<Body>(body)();
    return frame.result_;
}

}  // namespace hlx::service
