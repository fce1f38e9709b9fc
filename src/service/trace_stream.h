// TraceStream: the object through which every component writes diagnostic text.
//
// A trace statement is one record: ask isActive(), insert texts and numbers, end with std::endl on the
// same thread. The first insertion enters the stream's critical section (re-entrant, with an owner)
// and the end of the record leaves it, so two threads tracing at once give two whole records; a record
// must be ended on the thread that began it. A closed record goes, as one unit, to the communications
// trace file (service/comm_trace_file.h) when it is on, and to the service daemon's detail trace
// through pwsd when the daemon runs it: the daemon receives exactly the inserted bytes. Tests may
// also watch closed records through os/trace_seam.h.
//
// Numbers are inserted by mode: 0 decimal text, 1 hexadecimal text ("0x" + digits), 2 the value's
// bytes in little-endian order. The Windows `long` forms are the 32-bit ones (int32_t, uint32_t); a
// Linux `long` is 64-bit and takes the 64-bit forms, so no value is ever cut.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "os/critical_section.h"
#include "os/trace_gate.h"
#include "os/win_types.h"
#include "platform/pi_string.h"
#include "platform/shared_word.h"
#include "service/daemon_exchange_layout.h"
#include "service/pwsd.h"
#include "service/sv_runtime_cfg.h"

class HLX_EXPORT TraceStream : public pwsd {
public:
    // Empty product and component, component row 1, buffer size 64.
    TraceStream();
    // Product "Velmora", the component, the instance number, buffer size 128.
    TraceStream(const char* component, uint32_t instance);
    TraceStream(const char* product, const char* component, uint32_t bufferSize);
    // As above, and the record begins with the data.
    TraceStream(const char* product, const char* component, const void* data, uint32_t length,
                uint32_t bufferSize);
    // The source's product, component, mode, instance and row; no open record.
    TraceStream(const TraceStream& other);
    // An open record is dropped.
    ~TraceStream() override;
    // The source's product, component, buffer size and mode; the target keeps its instance and row.
    TraceStream& operator=(const TraceStream& other);
    bool operator==(const TraceStream& other) const;
    bool operator!=(const TraceStream& other) const;

    // Slots of pwsd.
    void write() override;
    const char* typeName() const override;
    uint32_t queueWindow() const override;
    const char* poolName() override;
    bool isServiceActive() const override;
    // Slots of this class. A null text or data appends nothing.
    virtual void appendWide(const char16_t* text);
    virtual void appendBytes(const void* data, uint32_t length);
    virtual void appendText(const char* text);
    // Inline for the callers that know the stream's class, exported for the others (the explicit
    // visibility keeps it exported although the library hides inline functions).
    HLX_EXPORT virtual bool isActive() const { return mayTrace() && isTraceActive(); }

    // True when the daemon's detail trace runs or the communications trace is on. Reads the shared
    // state anew at every call and takes no lock.
    static bool isTraceActive();
    // False when isTraceActive() is sure to be false: the daemon's detail trace is off and the trace
    // gate is closed (os/trace_gate.h). Inline, for the test made before every trace statement.
    static bool mayTrace() { return (detailTraceWindow() | hlx::os::traceGateOpening()) != 0; }
    // The detail-trace window (nonzero while the daemon runs the detail trace), read straight from the
    // runtime block in use.
    static uint64_t detailTraceWindow() {
        const SvRuntimeCfg* block = svRuntimeCfgPtr.load(std::memory_order_acquire);
        return hlx::platform::loadShared64le(block->bytes() + hlx::service::exchange::kDetailTraceWindowAt);
    }

    uint32_t getMode() const;
    // Values other than 1 and 2 act as 0.
    void setMode(uint32_t mode);
    uint32_t getInstance() const { return instance_; }
    uint32_t getComponentIndex() const { return componentIndex_; }

    // Bytes for the daemon only (not for the communications trace).
    void appendRaw(const void* data, uint32_t length);
    // One insertion of the text or data (when not null), then the end of the record.
    void writeText(const char* text);
    void writeData(const void* data, uint32_t length);
    void writeText(const char16_t* text);
    // Hands the text to the communications trace file with the stream's instance and component.
    void writeCommTrace(const char* text, uint32_t length);

    // Dumps a send or receive: a record "<mark><title>:<length> " with up to 96 data bytes for the
    // daemon, and hexadecimal, ASCII and EBCDIC columns for the communications trace. `ssl` marks SSL
    // data (dumped only when the trace's SSL option is on). `sensitive` data (user IDs, password
    // substitutes and other credentials) is never dumped: only its header is traced.
    void hexDump(const char* title, const void* data, uint32_t length, uint32_t ssl, bool sensitive = false);

    TraceStream& operator<<(char c);
    TraceStream& operator<<(const char* text);
    TraceStream& operator<<(short value);
    TraceStream& operator<<(int value);
    TraceStream& operator<<(unsigned char c);
    TraceStream& operator<<(const unsigned char* text);
    TraceStream& operator<<(unsigned short value);
    TraceStream& operator<<(unsigned int value);
    TraceStream& operator<<(const char16_t* text);
    TraceStream& operator<<(TraceStream& (*manipulator)(TraceStream&));
    TraceStream& operator<<(int64_t value);
    TraceStream& operator<<(uint64_t value);
    // std::endl ends the record (the manipulator itself is not called).
    TraceStream& operator<<(std::ostream& (*)(std::ostream&));
    TraceStream& operator<<(long long value) { return *this << static_cast<int64_t>(value); }
    TraceStream& operator<<(unsigned long long value) { return *this << static_cast<uint64_t>(value); }
    TraceStream& operator<<(std::string_view text);
    TraceStream& operator<<(const std::string& text) { return *this << std::string_view(text); }

private:
    void insert(const void* data, size_t length);
    void insertText(const char* text);
    template <typename T>
    void insertNumber(T value);
    // Enters the record's section once more (counted for write()).
    void enterRecord();

    uint32_t mode_ = 0;
    uint32_t instance_ = 0;
    uint32_t componentIndex_ = 1;
    PiString recordText_;
    uint32_t lockCount_ = 0;
    hlx::os::CriticalSection section_;
};

HLX_EXPORT TraceStream& trcDec(TraceStream& stream);
HLX_EXPORT TraceStream& trcHex(TraceStream& stream);
HLX_EXPORT TraceStream& trcRaw(TraceStream& stream);

// A number as its own NUL-terminated text, usable wherever a narrow text is expected. The 16- and
// 32-bit forms give upper-case hexadecimal digits, the 64-bit forms lower-case ones.
class HLX_EXPORT toDec {
public:
    explicit toDec(short value);
    explicit toDec(int value);
    explicit toDec(unsigned short value);
    explicit toDec(unsigned int value);
    explicit toDec(int64_t value);
    explicit toDec(uint64_t value);
    explicit toDec(long long value) : toDec(static_cast<int64_t>(value)) {}
    explicit toDec(unsigned long long value) : toDec(static_cast<uint64_t>(value)) {}
    operator const char*() const { return text_; }

private:
    char text_[21];
};

class HLX_EXPORT toHex {
public:
    // Widened with its sign to 32 bits: -1 gives 0xFFFFFFFF.
    explicit toHex(short value);
    explicit toHex(int value);
    explicit toHex(unsigned short value);
    explicit toHex(unsigned int value);
    explicit toHex(const void* address);
    explicit toHex(int64_t value);
    explicit toHex(uint64_t value);
    explicit toHex(long long value) : toHex(static_cast<int64_t>(value)) {}
    explicit toHex(unsigned long long value) : toHex(static_cast<uint64_t>(value)) {}
    operator const char*() const { return text_; }

private:
    char text_[21];
};

// Bytes as lower-case hexadecimal digits: all of up to 200 bytes, else the first 184, "..." and the
// last 16; "*" for no data.
class HLX_EXPORT toHexBytes {
public:
    toHexBytes(const unsigned char* data, uint32_t length);
    operator const char*() const { return text_; }

private:
    char text_[404];
};

// The seven streams of the library's own components, built at load in this order.
extern HLX_EXPORT TraceStream dTraceComm;
extern TraceStream dTraceCommAPI;
extern TraceStream dTraceCommSPI;
extern TraceStream dTraceCommSystem;
extern TraceStream dTraceNLS;
extern TraceStream dTraceSecurity;
extern TraceStream dTraceConfig;
