/*
 * Collects trace records piece by piece and sends them two ways: through pwsd towards the service
 * daemon, and to the communications trace file and the trace sink. Text, numbers and bytes are
 * added by insert, which enters the stream's section and feeds both sides; write sends the record
 * and gives back the holds, so a thread that starts a record keeps other threads out of the stream
 * until it calls write. hexDump bypasses recordText_, giving the daemon a short record and the
 * trace file a formatted dump.
 */
#include "service/trace_stream.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "os/code_pages.h"
#include "os/init_order.h"
#include "os/trace_seam.h"
#include "platform/number_text.h"
#include "platform/shared_word.h"
#include "service/comm_trace_file.h"
#include "service/sv_runtime_cfg.h"
#include "service/trace_components.h"
#include "service/trace_ebcdic_column.h"  // generated from the 37 table (tools/gen_nl_tables)

namespace {

constexpr uint32_t kDetailTrace = 2;
constexpr uint32_t kDaemonDumpBytes = 96;
constexpr size_t kDumpBufferSize = 7540;
// A dump line is 144 characters. Text just below 7250 grows to at most 7393 with one line and to
// 7537 with a last one, inside the 7540 reserved; notes on omitted lines can take it further, and
// then the string reallocates.
constexpr size_t kDumpFlushAt = 7250;
constexpr uint32_t kDumpLineBytes = 32;


constexpr char kHexDigits[] = "0123456789abcdef";

// Control bytes and bytes above 0x7E show as a dot, so a line break in the data cannot split a
// dump line.
char asciiColumn(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.'; }

// One dump line of up to 32 bytes: "[nnnnn] " hex "  <" ascii "> [" ebcdic "]\n", short lines padded.
void appendDumpLine(std::string& text, uint32_t number, const uint8_t* bytes, uint32_t count) {
    char head[16];
    std::snprintf(head, sizeof head, "[%05u] ", number % 100000);
    text += head;
    for (uint32_t i = 0; i < kDumpLineBytes; ++i) {
        if (i < count) {
            text += kHexDigits[bytes[i] >> 4];
            text += kHexDigits[bytes[i] & 0xF];
        } else {
            text += "  ";
        }
    }
    text += "  <";
    for (uint32_t i = 0; i < kDumpLineBytes; ++i) text += i < count ? asciiColumn(bytes[i]) : ' ';
    text += "> [";
    for (uint32_t i = 0; i < kDumpLineBytes; ++i) text += i < count ? kEbcdicColumn[bytes[i]] : ' ';
    text += "]\n";
}

}  // namespace

// ---- Construction ----

TraceStream::TraceStream() { setBufferSize(64); }

TraceStream::TraceStream(const char* component, uint32_t instance)
    : pwsd("Velmora", component), instance_(instance), componentIndex_(hlx::service::traceComponentIndex(component)) {
    setBufferSize(128);
}

TraceStream::TraceStream(const char* product, const char* component, uint32_t bufferSize)
    : pwsd(product, component), componentIndex_(hlx::service::traceComponentIndex(component)) {
    setBufferSize(bufferSize);
}

TraceStream::TraceStream(const char* product, const char* component, const void* data, uint32_t length,
                         uint32_t bufferSize)
    : TraceStream(product, component, bufferSize) {
    // With non-null data this opens a record: the constructing thread holds the section until it
    // calls write.
    appendBytes(data, length);
}

// The text of an open record and the holds on the section are not copied.
TraceStream::TraceStream(const TraceStream& other)
    : pwsd(other), mode_(other.mode_), instance_(other.instance_), componentIndex_(other.componentIndex_) {}

TraceStream::~TraceStream() {
    // An open record is dropped; the section dies with the object.
    while (lockCount_ > 0 && section_.leave()) --lockCount_;
}

// Takes over the pwsd part and the number mode; the instance, the component number and an open
// record stay this stream's own.
TraceStream& TraceStream::operator=(const TraceStream& other) {
    if (this == &other) return *this;
    pwsd::operator=(other);
    mode_ = other.mode_;
    return *this;
}

bool TraceStream::operator==(const TraceStream& other) const { return pwsd::operator==(other); }
bool TraceStream::operator!=(const TraceStream& other) const { return pwsd::operator!=(other); }

// ---- The pwsd slots ----

const char* TraceStream::typeName() const { return "SVTRCD"; }

uint32_t TraceStream::queueWindow() const { return SvRuntimeCfg::getQueueWindow(kDetailTrace); }

const char* TraceStream::poolName() { return cachedPoolName("SvDTracePool"); }

bool TraceStream::isServiceActive() const { return SvRuntimeCfg::isActive(kDetailTrace) != 0; }

bool TraceStream::isTraceActive() {
    // Asked before the gate, so a closed gate does not hide a detail trace window.
    if (detailTraceWindow() != 0) return true;
    // A closed gate: the communications trace is off with its options unchanged, and no sink.
    if (hlx::os::traceGateClosed()) return false;
    return commTraceFile.isOn() || hlx::os::traceSinkActive();
}

uint32_t TraceStream::getMode() const { return mode_; }

void TraceStream::setMode(uint32_t mode) { mode_ = mode; }

// ---- Records ----

void TraceStream::enterRecord() {
    section_.enter();
    // Counted after entering, when no other thread can be changing the count. Two inserts leave it
    // at 2, and write gives both holds back.
    ++lockCount_;
}

void TraceStream::insert(const void* data, size_t length) {
    enterRecord();
    recordText_.append(static_cast<const char*>(data), length);
    // Records beyond 4 GiB do not exist: the daemon's part keeps what fits a 32-bit length.
    pwsd::append(data, static_cast<uint32_t>(std::min<size_t>(length, UINT32_MAX)));
}

void TraceStream::insertText(const char* text) {
    // Null opens no record, while an empty text does: insert enters the section even for length 0.
    if (text != nullptr) insert(text, std::strlen(text));
}

void TraceStream::appendText(const char* text) { insertText(text); }

void TraceStream::appendBytes(const void* data, uint32_t length) {
    if (data != nullptr) insert(data, length);
}

void TraceStream::appendWide(const char16_t* text) {
    if (text == nullptr || text[0] == u'\0') return;
    size_t units = std::char_traits<char16_t>::length(text);
    if (units > INT32_MAX / 4) return;
    // Measured first: a character may need more than one byte in the ANSI code page.
    int32_t needed = hlx::os::wideCharToMultiByte(hlx::os::kCpAcp, 0, text, static_cast<int32_t>(units), nullptr, 0,
                                                  nullptr, nullptr);
    if (needed <= 0) return;
    std::string bytes(static_cast<size_t>(needed), '\0');
    int32_t written = hlx::os::wideCharToMultiByte(hlx::os::kCpAcp, 0, text, static_cast<int32_t>(units),
                                                   bytes.data(), needed, nullptr, nullptr);
    if (written <= 0) return;
    appendBytes(bytes.data(), static_cast<uint32_t>(written));
}

// Goes to the daemon's side only and does not enter the section; hexDump calls enterRecord first.
void TraceStream::appendRaw(const void* data, uint32_t length) {
    if (data != nullptr) pwsd::append(data, length);
}

void TraceStream::writeCommTrace(const char* text, uint32_t length) {
    // An empty record is not sent, which lets hexDump call write for the daemon's side alone.
    if (text == nullptr || length == 0) return;
    commTraceFile.writeLine(text, length, instance_, getComponent(), componentIndex_);
    hlx::os::deliverTraceRecord(getComponent(), std::string_view(text, length));
}

void TraceStream::write() {
    // The caller may end a record it never began: the section is entered here too, so that the
    // record text is only touched by its owner.
    section_.enter();
    writeCommTrace(recordText_.data(), static_cast<uint32_t>(std::min<size_t>(recordText_.size(), UINT32_MAX)));
    recordText_.clear();
    // The count is read and zeroed while the section is still held; after the last leave another
    // thread may be counting its own record. After two inserts the section is held three times
    // here: one leave answers the enter above, the loop does the other two.
    uint32_t held = lockCount_;
    lockCount_ = 0;
    section_.leave();
    while (held-- > 0) section_.leave();
    pwsd::write();
}

void TraceStream::writeText(const char* text) {
    insertText(text);
    write();
}

void TraceStream::writeData(const void* data, uint32_t length) {
    if (data != nullptr) insert(data, length);
    write();
}

void TraceStream::writeText(const char16_t* text) {
    if (text != nullptr) appendWide(text);
    write();
}

// ---- Numbers ----

template <typename T>
void TraceStream::insertNumber(T value) {
    // Raw mode writes the value's own bytes, lowest first, whatever the machine's byte order: the
    // int 258 becomes 02 01 00 00. The length is passed along because such bytes may be zero.
    if (mode_ == 2) {
        uint8_t bytes[sizeof(T)];
        auto bits = static_cast<std::make_unsigned_t<T>>(value);
        for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
        insert(bytes, sizeof bytes);
    } else if (mode_ == 1) {
        insertText(toHex(value));
    } else {
        insertText(toDec(value));
    }
}

// A char, like the unsigned char below, is added as one byte in any mode, not as a number.
TraceStream& TraceStream::operator<<(char c) {
    insert(&c, 1);
    return *this;
}

TraceStream& TraceStream::operator<<(const char* text) {
    appendText(text);
    return *this;
}

TraceStream& TraceStream::operator<<(short value) {
    insertNumber(value);
    return *this;
}

TraceStream& TraceStream::operator<<(int value) {
    insertNumber(value);
    return *this;
}

TraceStream& TraceStream::operator<<(unsigned char c) {
    insert(&c, 1);
    return *this;
}

TraceStream& TraceStream::operator<<(const unsigned char* text) {
    appendText(reinterpret_cast<const char*>(text));
    return *this;
}

TraceStream& TraceStream::operator<<(unsigned short value) {
    insertNumber(value);
    return *this;
}

TraceStream& TraceStream::operator<<(unsigned int value) {
    insertNumber(value);
    return *this;
}

TraceStream& TraceStream::operator<<(const char16_t* text) {
    appendWide(text);
    return *this;
}

TraceStream& TraceStream::operator<<(TraceStream& (*manipulator)(TraceStream&)) { return manipulator(*this); }

TraceStream& TraceStream::operator<<(int64_t value) {
    insertNumber(value);
    return *this;
}

TraceStream& TraceStream::operator<<(uint64_t value) {
    insertNumber(value);
    return *this;
}

// Catches stream manipulators such as std::endl; the function passed is not called, its presence
// just ends the record.
TraceStream& TraceStream::operator<<(std::ostream& (*)(std::ostream&)) {
    write();
    return *this;
}

TraceStream& TraceStream::operator<<(std::string_view text) {
    insert(text.data(), text.size());
    return *this;
}

// The mode outlasts the record: it stays until another manipulator, setMode or an assignment
// changes it.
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

// ---- The dump ----

void TraceStream::hexDump(const char* title, const void* data, uint32_t length, uint32_t ssl, bool sensitive) {
    char header[300];
    std::snprintf(header, sizeof header, "%s%.200s:%i ", ssl != 0 ? "<SSL>" : "", title != nullptr ? title : "",
                  static_cast<int>(length));
    const auto* bytes = static_cast<const uint8_t*>(data);

    // The daemon's record; the section keeps another thread's open record out of it.
    enterRecord();
    appendRaw(header, static_cast<uint32_t>(std::strlen(header)));
    // The daemon gets data bytes only for dumps that are neither SSL nor sensitive, and at most 96
    // of them.
    if (ssl == 0 && !sensitive && bytes != nullptr) appendRaw(bytes, std::min(length, kDaemonDumpBytes));
    // Leaves the section. recordText_ is empty here unless this thread already had a record open,
    // which then ends too.
    write();

    if (!isTraceActive()) return;
    // Tested before the SSL switch, so the header line is written even when SSL dumps are off.
    if (sensitive) {
        // Credentials are never dumped: the header says what passed.
        std::string_view line(header, std::strlen(header));
        commTraceFile.writeLine(line.data(), static_cast<uint32_t>(line.size()), instance_, getComponent(),
                                componentIndex_);
        return;
    }
    if (bytes == nullptr || length == 0) return;
    if (ssl != 0 && !commTraceFile.sslDumpsOn()) return;

    std::string text;
    text.reserve(kDumpBufferSize);
    text += header;
    text += '\n';
    auto flush = [&] {
        if (!text.empty() && text.back() == '\n') text.pop_back();
        commTraceFile.writeLine(text.data(), static_cast<uint32_t>(text.size()), instance_, getComponent(),
                                componentIndex_);
    };
    uint32_t number = 1;
    uint32_t offset = 0;
    while (offset < length) {
        uint32_t count = std::min(kDumpLineBytes, length - offset);
        appendDumpLine(text, number, bytes + offset, count);
        const uint8_t* line = bytes + offset;
        offset += count;
        ++number;
        // Only full lines are compared with the ones after them; a short last line is always
        // written out.
        if (count == kDumpLineBytes) {
            uint32_t equal = 0;
            while (length - offset >= kDumpLineBytes && std::memcmp(bytes + offset, line, kDumpLineBytes) == 0) {
                ++equal;
                offset += kDumpLineBytes;
            }
            if (equal == 1) {
                offset -= kDumpLineBytes;  // a single equal line is written normally
            } else if (equal >= 2) {
                char omitted[96];
                std::snprintf(omitted, sizeof omitted, " +++++  %3u identical lines omitted -- %u bytes\n", equal,
                              equal * kDumpLineBytes);
                text += omitted;
                // Omitted lines keep their numbers, so line n still starts at byte (n - 1) * 32,
                // up to the wrap at 100000.
                number += equal;
            }
        }
        // The chunk is closed only if more than 32 bytes are left; otherwise the last line stays
        // with it. Later chunks begin with a line break where the first has the header.
        if (text.size() >= kDumpFlushAt && length - offset > kDumpLineBytes) {
            flush();
            text.assign("\n");
        }
    }
    flush();
}

// ---- Number texts ----

toDec::toDec(short value) { intToText(value, text_, 10); }
toDec::toDec(int value) { intToText(value, text_, 10); }
toDec::toDec(unsigned short value) { uintToText(value, text_, 10); }
toDec::toDec(unsigned int value) { uintToText(value, text_, 10); }
toDec::toDec(int64_t value) { std::snprintf(text_, sizeof text_, "%" PRId64, value); }
toDec::toDec(uint64_t value) { std::snprintf(text_, sizeof text_, "%" PRIu64, value); }

namespace {

void hex32(char* text, uint32_t value) {
    text[0] = '0';
    text[1] = 'x';
    uintToText(value, text + 2, 16);
}

}  // namespace

// Sign-extended to 32 bits, so a short of -1 shows eight digits, not four.
toHex::toHex(short value) { hex32(text_, static_cast<uint32_t>(static_cast<int32_t>(value))); }
toHex::toHex(int value) { hex32(text_, static_cast<uint32_t>(value)); }
toHex::toHex(unsigned short value) { hex32(text_, value); }
toHex::toHex(unsigned int value) { hex32(text_, value); }
toHex::toHex(const void* address) {
    std::snprintf(text_, sizeof text_, "0x%" PRIXPTR, reinterpret_cast<uintptr_t>(address));
}
toHex::toHex(int64_t value) { std::snprintf(text_, sizeof text_, "0x%" PRIx64, static_cast<uint64_t>(value)); }
toHex::toHex(uint64_t value) { std::snprintf(text_, sizeof text_, "0x%" PRIx64, value); }

toHexBytes::toHexBytes(const unsigned char* data, uint32_t length) {
    if (data == nullptr || length == 0) {
        std::strcpy(text_, "*");
        return;
    }
    char* out = text_;
    auto digits = [&out](const unsigned char* from, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            *out++ = kHexDigits[from[i] >> 4];
            *out++ = kHexDigits[from[i] & 0xF];
        }
    };
    // Up to 200 bytes are shown whole, as 400 digits. Beyond that the first 184 and the last 16
    // are shown, 403 characters plus the terminator, the most that text_ has to hold. Of 201 bytes
    // just the one at index 184 is left out.
    if (length <= 200) {
        digits(data, length);
    } else {
        digits(data, 184);
        std::memcpy(out, "...", 3);
        out += 3;
        digits(data + length - 16, 16);
    }
    *out = '\0';
}

// ---- The library's own streams ----

__attribute__((init_priority(hlx::init::kTraceStreams))) TraceStream dTraceComm("Velmora", "Communication", 200);
// The init priority has these streams built before static objects without one, which may therefore
// use them. The component names from here on are rows of traceComponentTable, so the streams carry
// the numbers 7, 8, 9, 17, 27 and 5.
__attribute__((init_priority(hlx::init::kTraceStreams))) TraceStream dTraceCommAPI("Velmora", "Comm-API", 200);
__attribute__((init_priority(hlx::init::kTraceStreams))) TraceStream dTraceCommSPI("Velmora", "Comm-SPI", 200);
__attribute__((init_priority(hlx::init::kTraceStreams))) TraceStream dTraceCommSystem("Velmora", "Comm-System", 200);
__attribute__((init_priority(hlx::init::kTraceStreams))) TraceStream dTraceNLS("Velmora", "NLS", 200);
__attribute__((init_priority(hlx::init::kTraceStreams))) TraceStream dTraceSecurity("Velmora", "Security", 200);
__attribute__((init_priority(hlx::init::kTraceStreams))) TraceStream dTraceConfig("Velmora", "Configuration", 500);
