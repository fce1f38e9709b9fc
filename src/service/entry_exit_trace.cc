/*
 * Builds entry/exit records on top of TraceStream. The logEntry and logExit forms of both handle
 * classes come down to logRecord, which first has setHeader place the two header bytes and then
 * passes the data to writeData. The state shared between these steps is the record buffer: a
 * length of 0 means that a record has not begun, and both appendBytes and setHeader decide by it
 * whether the header must still be added. SvRuntimeCfg answers whether the service runs and which
 * window takes its records.
 */
#include "service/entry_exit_trace.h"

#include <cstring>

#include "service/sv_runtime_cfg.h"

namespace {

constexpr uint32_t kEntryExitService = 3;
constexpr uint32_t kBufferSize = 64;

// Null counts as length 0, so the text forms below may be called with a null text.
uint32_t textLength(const char* text) { return text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0; }

}  // namespace

// ---- EntryExitTraceBase ----

EntryExitTraceBase::EntryExitTraceBase() = default;

EntryExitTraceBase::EntryExitTraceBase(const char* product, const char* component)
    : TraceStream(product, component, kBufferSize) {}

EntryExitTraceBase::~EntryExitTraceBase() = default;

EntryExitTraceBase::EntryExitTraceBase(const EntryExitTraceBase& other) = default;

// The classes here have no data members, so assignment and comparison pass straight up to
// TraceStream. A member added to one of them must be added to these operators by hand.
EntryExitTraceBase& EntryExitTraceBase::operator=(const EntryExitTraceBase& other) {
    if (this != &other) TraceStream::operator=(other);
    return *this;
}

bool EntryExitTraceBase::operator==(const EntryExitTraceBase& other) const { return TraceStream::operator==(other); }
bool EntryExitTraceBase::operator!=(const EntryExitTraceBase& other) const { return TraceStream::operator!=(other); }

uint32_t EntryExitTraceBase::queueWindow() const { return SvRuntimeCfg::getQueueWindow(kEntryExitService); }

const char* EntryExitTraceBase::poolName() { return cachedPoolName("SvETracePool"); }

bool EntryExitTraceBase::isServiceActive() const { return isEntryExitActive(); }

bool EntryExitTraceBase::isEntryExitActive() { return SvRuntimeCfg::isActive(kEntryExitService) != 0; }

void EntryExitTraceBase::appendBytes(const void* data, uint32_t length) {
    // This test comes before the header is placed, so an empty append does not begin a record.
    if (data == nullptr || length == 0) return;
    if (recordBuffer().length() == 0) {
        const uint8_t header[2] = {0, 0};
        // The qualified call is needed: a plain appendBytes would come back to this override, find
        // the buffer still empty and recurse without end. Appending 5 bytes to an empty record
        // thus hands the base 2 + 5 = 7 bytes.
        TraceStream::appendBytes(header, sizeof header);
    }
    TraceStream::appendBytes(data, length);
}

void EntryExitTraceBase::appendText(const char* text) {
    if (text != nullptr) appendBytes(text, textLength(text));
}

// Works before or after data has been appended. If appendText("abc") came first, the buffer holds
// 00 00 61 62 63, and setHeader(kExit, 0x12) turns that into 80 12 61 62 63 without changing the
// length.
void EntryExitTraceBase::setHeader(uint8_t direction, uint8_t identifier) {
    PiByteBuffer& buffer = recordBuffer();
    if (buffer.length() == 0) {
        const uint8_t header[2] = {direction, identifier};
        // The base is called directly so that the real header goes in alone; this class's
        // appendBytes would put two zero bytes in front of it.
        TraceStream::appendBytes(header, sizeof header);
    } else if (buffer.data() != nullptr && buffer.capacity() >= 2) {
        buffer.data()[0] = direction;
        buffer.data()[1] = identifier;
    }
}

// The header must be set first: with the buffer still empty, data sent through appendBytes would
// be given the zero header instead.
void EntryExitTraceBase::logRecord(uint8_t direction, uint8_t identifier, const void* data, uint32_t length) {
    setHeader(direction, identifier);
    // A null pointer forces the length to 0, whatever the caller passed. The call is made even
    // without data, so that a record of the header alone is completed too.
    writeData(data, data != nullptr ? length : 0);
}

// ---- TraceAPIHandle ----

TraceAPIHandle::TraceAPIHandle() = default;
TraceAPIHandle::TraceAPIHandle(const char* product, const char* component) : EntryExitTraceBase(product, component) {}
TraceAPIHandle::~TraceAPIHandle() = default;
TraceAPIHandle::TraceAPIHandle(const TraceAPIHandle& other) = default;
TraceAPIHandle& TraceAPIHandle::operator=(const TraceAPIHandle& other) {
    if (this != &other) EntryExitTraceBase::operator=(other);
    return *this;
}
bool TraceAPIHandle::operator==(const TraceAPIHandle& other) const { return EntryExitTraceBase::operator==(other); }
bool TraceAPIHandle::operator!=(const TraceAPIHandle& other) const { return EntryExitTraceBase::operator!=(other); }
void TraceAPIHandle::logEntry(uint8_t identifier) { logRecord(kEntry, identifier, nullptr, 0); }
void TraceAPIHandle::logEntry(uint8_t identifier, const char* text) {
    logRecord(kEntry, identifier, text, textLength(text));
}
// The length comes from the caller, so the data may contain zero bytes, where the text form stops
// at the first one.
void TraceAPIHandle::logEntry(uint8_t identifier, const void* data, uint32_t length) {
    logRecord(kEntry, identifier, data, length);
}
void TraceAPIHandle::logExit(uint8_t identifier) { logRecord(kExit, identifier, nullptr, 0); }
void TraceAPIHandle::logExit(uint8_t identifier, const char* text) {
    logRecord(kExit, identifier, text, textLength(text));
}
void TraceAPIHandle::logExit(uint8_t identifier, const void* data, uint32_t length) {
    logRecord(kExit, identifier, data, length);
}
const char* TraceAPIHandle::typeName() const { return "SVAPI"; }

// ---- TraceSPIHandle ----

TraceSPIHandle::TraceSPIHandle() = default;
TraceSPIHandle::TraceSPIHandle(const char* product, const char* component) : EntryExitTraceBase(product, component) {}
TraceSPIHandle::~TraceSPIHandle() = default;
TraceSPIHandle::TraceSPIHandle(const TraceSPIHandle& other) = default;
TraceSPIHandle& TraceSPIHandle::operator=(const TraceSPIHandle& other) {
    if (this != &other) EntryExitTraceBase::operator=(other);
    return *this;
}
bool TraceSPIHandle::operator==(const TraceSPIHandle& other) const { return EntryExitTraceBase::operator==(other); }
bool TraceSPIHandle::operator!=(const TraceSPIHandle& other) const { return EntryExitTraceBase::operator!=(other); }
// These forms share logRecord with TraceAPIHandle, so a change to the record layout belongs there
// and reaches both classes.
void TraceSPIHandle::logEntry(uint8_t identifier) { logRecord(kEntry, identifier, nullptr, 0); }
void TraceSPIHandle::logEntry(uint8_t identifier, const char* text) {
    logRecord(kEntry, identifier, text, textLength(text));
}
void TraceSPIHandle::logEntry(uint8_t identifier, const void* data, uint32_t length) {
    logRecord(kEntry, identifier, data, length);
}
void TraceSPIHandle::logExit(uint8_t identifier) { logRecord(kExit, identifier, nullptr, 0); }
// A null or empty text leaves just the header: identifier 0x05 gives 80 05.
void TraceSPIHandle::logExit(uint8_t identifier, const char* text) {
    logRecord(kExit, identifier, text, textLength(text));
}
void TraceSPIHandle::logExit(uint8_t identifier, const void* data, uint32_t length) {
    logRecord(kExit, identifier, data, length);
}
const char* TraceSPIHandle::typeName() const { return "SVSPI"; }
