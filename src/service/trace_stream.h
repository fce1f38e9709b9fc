// TraceStream: the object through which every component writes diagnostic text.
//
// A trace statement is one record: ask isActive(), insert texts and numbers, end with std::endl on the
// same thread. The first insertion enters the stream's critical section and the end of the record
// leaves it, so two threads tracing at once give two whole records. A closed record is delivered with
// the stream's component name (os/trace_seam.h).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "os/critical_section.h"
#include "os/win_types.h"

class HLX_EXPORT TraceStream {
public:
    TraceStream(const char* product, const char* component, uint32_t bufferSize);
    TraceStream(const TraceStream&) = delete;
    TraceStream& operator=(const TraceStream&) = delete;
    virtual ~TraceStream();

    // True when a closed record would go anywhere.
    static bool isTraceActive();
    virtual bool isActive() const { return isTraceActive(); }

    uint32_t getMode() const { return mode_; }
    // 0 decimal text, 1 hexadecimal text, 2 raw bytes; other values act as 0.
    void setMode(uint32_t mode) { mode_ = mode; }

    void appendText(const char* text);
    void appendBytes(const void* data, uint32_t length);
    // Ends the record: delivers it and leaves the critical section as often as the record entered it.
    virtual void write();

    TraceStream& operator<<(char c);
    TraceStream& operator<<(const char* text);
    TraceStream& operator<<(std::string_view text);
    TraceStream& operator<<(const std::string& text) { return *this << std::string_view(text); }
    TraceStream& operator<<(int32_t value);
    TraceStream& operator<<(uint32_t value);
    TraceStream& operator<<(int64_t value);
    TraceStream& operator<<(uint64_t value);
    TraceStream& operator<<(long long value) { return *this << static_cast<int64_t>(value); }
    TraceStream& operator<<(unsigned long long value) { return *this << static_cast<uint64_t>(value); }
    TraceStream& operator<<(TraceStream& (*manipulator)(TraceStream&)) { return manipulator(*this); }
    // std::endl (and any other ostream manipulator) ends the record.
    TraceStream& operator<<(std::ostream& (*)(std::ostream&));

    const std::string& productName() const { return product_; }
    const std::string& componentName() const { return component_; }

private:
    void insert(std::string_view bytes);
    void insertNumber(uint64_t magnitude, bool negative, uint32_t rawSize, const void* raw);

    std::string product_;
    std::string component_;
    uint32_t mode_ = 0;
    std::string recordText_;
    uint32_t lockCount_ = 0;
    hlx::os::CriticalSection section_;
};

TraceStream& trcDec(TraceStream& stream);
TraceStream& trcHex(TraceStream& stream);
TraceStream& trcRaw(TraceStream& stream);

// A number as its own NUL-terminated text, usable wherever a narrow text is expected.
class toDec {
public:
    explicit toDec(int64_t value);
    explicit toDec(uint64_t value);
    explicit toDec(int32_t value) : toDec(static_cast<int64_t>(value)) {}
    explicit toDec(uint32_t value) : toDec(static_cast<uint64_t>(value)) {}
    operator const char*() const { return text_; }

private:
    char text_[21];
};

class toHex {
public:
    explicit toHex(uint64_t value);
    explicit toHex(uint32_t value) : toHex(static_cast<uint64_t>(value)) {}
    explicit toHex(int32_t value) : toHex(static_cast<uint64_t>(static_cast<uint32_t>(value))) {}
    operator const char*() const { return text_; }

private:
    char text_[21];
};

// The seven streams of the library's own components, built at load in this order.
extern HLX_EXPORT TraceStream dTraceComm;
extern TraceStream dTraceCommAPI;
extern TraceStream dTraceCommSPI;
extern TraceStream dTraceCommSystem;
extern TraceStream dTraceNLS;
extern TraceStream dTraceSecurity;
extern TraceStream dTraceConfig;
