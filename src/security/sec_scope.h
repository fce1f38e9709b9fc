// The scope trace of a security operation on the "Security" stream: "<label>: <name> Entry" and
// "<label>: <name> Exit rc=<result>", each only while the stream is active.
#pragma once

#include <cstdint>
#include <cstring>

#include "service/scope_trace.h"
#include "service/trace_stream.h"

namespace hlx::security {

class SecScope {
  public:
    template <uint32_t N>
    SecScope(const char* label, const char (&name)[N], const uint32_t* result)
        : record_{&dTraceSecurity, ScopeTrace::kUnsigned32, result, label, nullptr, {},
                  static_cast<uint32_t>(label != nullptr ? std::strlen(label) : 0), name, N - 1} {
        if (label != nullptr && label[0] == 0) record_.prefix = nullptr;
        if (dTraceSecurity.isActive()) record_.traceEntry();
    }
    ~SecScope() {
        if (dTraceSecurity.isActive()) record_.traceExit();
    }
    SecScope(const SecScope&) = delete;
    SecScope& operator=(const SecScope&) = delete;

  private:
    ScopeTrace record_;
};

}  // namespace hlx::security
