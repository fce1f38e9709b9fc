// The entry/exit trace handles: records of calls into the daemon's entry/exit trace (service type 3,
// pool "SvETracePool"), told apart by their type tags "SVAPI" (TraceAPIHandle) and "SVSPI"
// (TraceSPIHandle).
//
// Every record begins with a two-byte header: the direction (0x00 entry, 0x80 exit) and the caller's
// identifier byte, followed by the caller's data. The first bytes appended to a record are preceded
// by two zero bytes, which logEntry/logExit then overwrite with the header. The record text also goes
// to the communications trace file, as every trace record's does.
#pragma once

#include <cstdint>

#include "os/win_types.h"
#include "service/trace_stream.h"

class HLX_EXPORT EntryExitTraceBase : public TraceStream {
public:
    static constexpr uint8_t kEntry = 0x00;
    static constexpr uint8_t kExit = 0x80;

    EntryExitTraceBase();
    EntryExitTraceBase(const char* product, const char* component);
    ~EntryExitTraceBase() override;
    EntryExitTraceBase(const EntryExitTraceBase& other);
    EntryExitTraceBase& operator=(const EntryExitTraceBase& other);
    bool operator==(const EntryExitTraceBase& other) const;
    bool operator!=(const EntryExitTraceBase& other) const;

    uint32_t queueWindow() const override;
    const char* poolName() override;
    bool isServiceActive() const override;
    // A first append of a record puts two zero bytes in front of the data; null or empty data: nothing.
    void appendBytes(const void* data, uint32_t length) override;
    // A non-null text through appendBytes, without its terminator.
    void appendText(const char* text) override;
    // An entry or exit record with the identifier byte and no data.
    virtual void logEntry(uint8_t identifier) = 0;
    virtual void logExit(uint8_t identifier) = 0;

    // The daemon runs the entry/exit trace.
    static bool isEntryExitActive();
    // Puts direction and identifier in front of an empty record, or over the first two bytes of one
    // that has storage.
    void setHeader(uint8_t direction, uint8_t identifier);

protected:
    // setHeader, then the data (none for null) and the end of the record.
    void logRecord(uint8_t direction, uint8_t identifier, const void* data, uint32_t length);
};

// The two handle classes differ only in their type tag and their exported names.
class HLX_EXPORT TraceAPIHandle : public EntryExitTraceBase {
public:
    TraceAPIHandle();
    TraceAPIHandle(const char* product, const char* component);
    ~TraceAPIHandle() override;
    TraceAPIHandle(const TraceAPIHandle& other);
    TraceAPIHandle& operator=(const TraceAPIHandle& other);
    bool operator==(const TraceAPIHandle& other) const;
    bool operator!=(const TraceAPIHandle& other) const;

    void logEntry(uint8_t identifier) override;
    void logEntry(uint8_t identifier, const char* text);
    void logEntry(uint8_t identifier, const void* data, uint32_t length);
    void logExit(uint8_t identifier) override;
    void logExit(uint8_t identifier, const char* text);
    void logExit(uint8_t identifier, const void* data, uint32_t length);
    const char* typeName() const override;
};

class HLX_EXPORT TraceSPIHandle : public EntryExitTraceBase {
public:
    TraceSPIHandle();
    TraceSPIHandle(const char* product, const char* component);
    ~TraceSPIHandle() override;
    TraceSPIHandle(const TraceSPIHandle& other);
    TraceSPIHandle& operator=(const TraceSPIHandle& other);
    bool operator==(const TraceSPIHandle& other) const;
    bool operator!=(const TraceSPIHandle& other) const;

    void logEntry(uint8_t identifier) override;
    void logEntry(uint8_t identifier, const char* text);
    void logEntry(uint8_t identifier, const void* data, uint32_t length);
    void logExit(uint8_t identifier) override;
    void logExit(uint8_t identifier, const char* text);
    void logExit(uint8_t identifier, const void* data, uint32_t length);
    const char* typeName() const override;
};
