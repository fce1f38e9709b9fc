// ScopeTrace: the entry and exit records of a traced call, kept on the calling function's stack.
//
// The function fills the record before anything else; when the stream is active it calls
// traceEntry, and before each return, with its result set and the stream active again, traceExit.
// The two activity tests are separate, so a call may have only one of its records. An object's
// address is printed as 16 upper-case hexadecimal digits, which holds any 64-bit pointer.
//
// ScopeTraceFrame does exactly that for a function with one result variable: with tracing off it
// costs two activity tests and the filling of the record.
#pragma once

#include <cstdint>

#include "os/win_types.h"
#include "service/entry_exit_trace.h"
#include "service/trace_stream.h"

class HLX_EXPORT ScopeTrace {
public:
    // How the result at rcPtr is printed.
    static constexpr uint32_t kUnsigned32 = 1;
    static constexpr uint32_t kBoolByte = 2;
    static constexpr uint32_t kPointer = 3;
    static constexpr uint32_t kSigned16 = 4;
    static constexpr uint32_t kSigned64 = 5;
    static constexpr uint32_t kSigned32 = 6;
    static constexpr uint32_t kObjectTextSize = 17;  // 16 digits and the terminator

    // Writes the prefix (or the object's address), the name and " Entry", and ends the record.
    void traceEntry();
    // Writes the prefix, the name, " Exit" and the result by rcKind, and ends the record.
    void traceExit();

    TraceStream* stream;
    uint32_t rcKind;
    const void* rcPtr;
    const char* prefix;
    const void* object;
    char objectText[kObjectTextSize];
    uint32_t prefixLength;
    const char* name;
    uint32_t nameLength;

private:
    void writePrefix();
};

// The scope trace of sibling modules: the same two records through an API entry/exit trace handle,
// so that they also reach the daemon's entry/exit trace. The routines do not test whether tracing is
// active (the caller does) and never touch the two leading words, which belong to the caller.
class HLX_EXPORT ScopeTraceAPI {
public:
    // Product "Velmora", the component when not null; the name and " Entry" as an entry record.
    void traceEntry(const char* component);
    // The name, " Exit" and the return code (signed) or the boolean, as an exit record.
    void traceExit();

    uint32_t reserved1;
    uint32_t reserved2;
    TraceAPIHandle handle;
    const int32_t* rcPtr;
    const int32_t* boolPtr;
    const char* name;
    uint32_t nameLength;
    uint8_t identifier;
};

namespace hlx::service {

// The scope trace of one call, whose result lives in the variable that `result` points to: the entry
// record at construction and the exit record at destruction, each only when the stream is active then.
template <uint32_t Kind, typename Result>
class ScopeTraceFrame {
public:
    template <uint32_t N>
    ScopeTraceFrame(TraceStream& stream, const char (&name)[N], const Result* result) {
        // Field by field: the object text is written only when an object's address is printed.
        record_.stream = &stream;
        record_.rcKind = Kind;
        record_.rcPtr = result;
        record_.prefix = nullptr;
        record_.object = nullptr;
        record_.prefixLength = 0;
        record_.name = name;
        record_.nameLength = N - 1;
        if (stream.isActive()) record_.traceEntry();
    }
    ~ScopeTraceFrame() {
        if (record_.stream->isActive()) record_.traceExit();
    }
    ScopeTraceFrame(const ScopeTraceFrame&) = delete;
    ScopeTraceFrame& operator=(const ScopeTraceFrame&) = delete;

private:
    ScopeTrace record_;
};

// The frame of a call with a 32-bit return code.
using ScopeTraceRc = ScopeTraceFrame<ScopeTrace::kUnsigned32, uint32_t>;

}  // namespace hlx::service
