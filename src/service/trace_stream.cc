#include "service/trace_stream.h"

#include <charconv>
#include <cstring>

#include "os/trace_seam.h"
#include "platform/init_order.h"

TraceStream::TraceStream(const char* product, const char* component, uint32_t bufferSize)
    : product_(product != nullptr ? product : ""), component_(component != nullptr ? component : "") {
    recordText_.reserve(bufferSize);
}

TraceStream::~TraceStream() = default;

bool TraceStream::isTraceActive() { return hlx::os::traceSinkActive(); }

void TraceStream::insert(std::string_view bytes) {
    section_.enter();
    ++lockCount_;
    recordText_.append(bytes);
}

void TraceStream::appendText(const char* text) {
    if (text != nullptr) insert(text);
}

void TraceStream::appendBytes(const void* data, uint32_t length) {
    if (data != nullptr) insert(std::string_view(static_cast<const char*>(data), length));
}

void TraceStream::write() {
    section_.enter();
    std::string record;
    record.swap(recordText_);
    uint32_t held = lockCount_;
    lockCount_ = 0;
    hlx::os::deliverTraceRecord(component_, record);
    section_.leave();
    for (uint32_t i = 0; i < held; ++i) section_.leave();
}

void TraceStream::insertNumber(uint64_t magnitude, bool negative, uint32_t rawSize, const void* raw) {
    if (mode_ == 2) {
        insert(std::string_view(static_cast<const char*>(raw), rawSize));
        return;
    }
    char buffer[24];
    char* out = buffer;
    if (mode_ == 1) {
        // Hexadecimal of the value's own width (two's complement for negative numbers).
        uint64_t bits = 0;
        std::memcpy(&bits, raw, rawSize);
        auto result = std::to_chars(out, buffer + sizeof buffer, bits, 16);
        insert(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
        return;
    }
    if (negative) *out++ = '-';
    auto result = std::to_chars(out, buffer + sizeof buffer, magnitude);
    insert(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

TraceStream& TraceStream::operator<<(char c) {
    insert(std::string_view(&c, 1));
    return *this;
}

TraceStream& TraceStream::operator<<(const char* text) {
    appendText(text);
    return *this;
}

TraceStream& TraceStream::operator<<(std::string_view text) {
    insert(text);
    return *this;
}

TraceStream& TraceStream::operator<<(int32_t value) {
    int64_t wide = value;
    insertNumber(wide < 0 ? static_cast<uint64_t>(-wide) : static_cast<uint64_t>(wide), wide < 0, 4, &value);
    return *this;
}

TraceStream& TraceStream::operator<<(uint32_t value) {
    insertNumber(value, false, 4, &value);
    return *this;
}

TraceStream& TraceStream::operator<<(int64_t value) {
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    insertNumber(magnitude, value < 0, 8, &value);
    return *this;
}

TraceStream& TraceStream::operator<<(uint64_t value) {
    insertNumber(value, false, 8, &value);
    return *this;
}

TraceStream& TraceStream::operator<<(std::ostream& (*)(std::ostream&)) {
    write();
    return *this;
}

TraceStream& trcDec(TraceStream& stream) {
    stream.setMode(0);
    return stream;
}

TraceStream& trcHex(TraceStream& stream) {
    stream.setMode(1);
    return stream;
}

TraceStream& trcRaw(TraceStream& stream) {
    stream.setMode(2);
    return stream;
}

toDec::toDec(int64_t value) {
    auto result = std::to_chars(text_, text_ + sizeof text_ - 1, value);
    *result.ptr = '\0';
}

toDec::toDec(uint64_t value) {
    auto result = std::to_chars(text_, text_ + sizeof text_ - 1, value);
    *result.ptr = '\0';
}

toHex::toHex(uint64_t value) {
    auto result = std::to_chars(text_, text_ + sizeof text_ - 1, value, 16);
    *result.ptr = '\0';
}

__attribute__((init_priority(hlx::init::kTraceStreams))) TraceStream dTraceComm("Velmora", "Communication", 200);
__attribute__((init_priority(hlx::init::kTraceStreams))) TraceStream dTraceCommAPI("Velmora", "Comm-API", 200);
__attribute__((init_priority(hlx::init::kTraceStreams))) TraceStream dTraceCommSPI("Velmora", "Comm-SPI", 200);
__attribute__((init_priority(hlx::init::kTraceStreams))) TraceStream dTraceCommSystem("Velmora", "Comm-System", 200);
__attribute__((init_priority(hlx::init::kTraceStreams))) TraceStream dTraceNLS("Velmora", "NLS", 200);
__attribute__((init_priority(hlx::init::kTraceStreams))) TraceStream dTraceSecurity("Velmora", "Security", 200);
__attribute__((init_priority(hlx::init::kTraceStreams))) TraceStream dTraceConfig("Velmora", "Configuration", 500);
