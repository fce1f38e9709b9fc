/*
 * Moves the environment file's fields between typed values and bytes. Word and text helpers code a
 * field in little-endian order and pass it to a source or sink, which works on a file handle or on
 * memory; the first nonzero code stops a field and is returned as is. Text fields carry their
 * length first, so reader and writer must take fields in the same order and the same form. A
 * handle sink holds bytes back, so its user must call flush() after the last field.
 */
#include "config/env_file_stream.h"

#include <algorithm>
#include <cstring>

#include "os/code_pages.h"
#include "os/file_handles.h"
#include "os/last_error.h"
#include "os/win_errors.h"
#include "platform/byte_order.h"

namespace hlx::config::envfile {

namespace err = hlx::os::err;
using namespace hlx::platform;

namespace {

constexpr uint32_t kBlockSize = 64 * 1024;

}  // namespace

uint32_t HandleSource::fill(void* data, uint32_t size, uint32_t* done) {
    *done = 0;
    if (!hlx::os::readFile(handle_, data, size, done)) return hlx::os::getLastError();
    return 0;
}

// Loops until the whole field is there, since one system read may return less. On failure the
// front of the caller's buffer may already be overwritten and the bytes taken are not given back.
uint32_t HandleSource::read(void* data, uint32_t size) {
    auto* out = static_cast<uint8_t*>(data);
    while (size > 0) {
        // Reads straight into the caller's memory and asks for no more than the field still lacks,
        // which keeps the file pointer at the field's end.
        if (!buffered_) {
            uint32_t done = 0;
            uint32_t rc = fill(out, size, &done);
            if (rc != 0) return rc;
            if (done == 0) return err::kHandleEof;  // ReadFile at the end succeeds with 0 bytes
            out += done;
            size -= done;
            continue;
        }
        // True before the first read as well, when both are 0. The block is cut to the bytes that
        // arrived, so stale bytes past a short read are never handed out.
        if (position_ == buffer_.size()) {
            buffer_.resize(kBlockSize);
            uint32_t done = 0;
            uint32_t rc = fill(buffer_.data(), kBlockSize, &done);
            buffer_.resize(done);
            position_ = 0;
            if (rc != 0) return rc;
            if (done == 0) return err::kHandleEof;
        }
        // A field may straddle blocks: with 4 bytes left and 10 wanted, this takes 4, and the next
        // round refills and takes 6.
        auto take = static_cast<uint32_t>(std::min<size_t>(size, buffer_.size() - position_));
        std::memcpy(out, buffer_.data() + position_, take);
        position_ += take;
        out += take;
        size -= take;
    }
    return 0;
}

// The field is appended whole before the size test, so the buffer can exceed one block: 65,000
// bytes held plus 1,000 gives 66,000, which flush writes as 65,536 and 464. A write error may
// therefore surface at a later field than the one it concerns.
uint32_t HandleSink::write(const void* data, uint32_t size) {
    const auto* in = static_cast<const uint8_t*>(data);
    buffer_.insert(buffer_.end(), in, in + size);
    return buffer_.size() >= kBlockSize ? flush() : 0;
}

uint32_t HandleSink::flush() {
    size_t at = 0;
    while (at < buffer_.size()) {
        auto chunk = static_cast<uint32_t>(std::min<size_t>(buffer_.size() - at, kBlockSize));
        uint32_t done = 0;
        // A failed write drops everything held, including what was not yet written, so the output
        // is incomplete and a second flush would not retry it.
        if (!hlx::os::writeFile(handle_, buffer_.data() + at, chunk, &done)) {
            buffer_.clear();
            return hlx::os::getLastError();
        }
        at += done;
    }
    buffer_.clear();
    return 0;
}

uint32_t MemorySource::read(void* data, uint32_t size) {
    // Comparing with the remainder avoids overflow in position_ + size. A short read copies
    // nothing but moves to the end, so consumed() then reports the full length.
    if (size > bytes_.size() - position_) {
        position_ = bytes_.size();
        return err::kHandleEof;
    }
    if (size != 0) std::memcpy(data, bytes_.data() + position_, size);
    position_ += size;
    return 0;
}

uint32_t MemorySink::write(const void* data, uint32_t size) {
    const auto* in = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), in, in + size);
    return 0;
}

uint32_t readWord(ByteSource& source, uint32_t* value) {
    uint8_t bytes[4];
    uint32_t rc = source.read(bytes, sizeof bytes);
    // The caller's value is left untouched when the read fails.
    if (rc == 0) *value = get32le(bytes);
    return rc;
}

uint32_t readWord64(ByteSource& source, uint64_t* value) {
    uint8_t bytes[8];
    uint32_t rc = source.read(bytes, sizeof bytes);
    // The low word comes first: bytes 01 00 00 00 02 00 00 00 give 0x0000000200000001.
    if (rc == 0) *value = get32le(bytes) | (static_cast<uint64_t>(get32le(bytes + 4)) << 32);
    return rc;
}

uint32_t writeWord(ByteSink& sink, uint32_t value) {
    uint8_t bytes[4];
    put32le(bytes, value);
    return sink.write(bytes, sizeof bytes);
}

uint32_t writeWord64(ByteSink& sink, uint64_t value) {
    uint8_t bytes[8];
    put32le(bytes, static_cast<uint32_t>(value));
    put32le(bytes + 4, static_cast<uint32_t>(value >> 32));
    return sink.write(bytes, sizeof bytes);
}

bool ansiToWide(std::string_view bytes, std::u16string* text) {
    text->clear();
    // The system conversion treats a zero length as an error, so empty text is answered here.
    if (bytes.empty()) return true;
    if (bytes.size() > 0x3FFFFFFF) return false;
    auto length = static_cast<int32_t>(bytes.size());
    // The first call measures and the second converts. The explicit length means no terminator is
    // needed or counted.
    int32_t units = hlx::os::multiByteToWideChar(hlx::os::kCpAcp, 0, bytes.data(), length, nullptr, 0);
    if (units <= 0) return false;
    text->resize(static_cast<size_t>(units));
    units = hlx::os::multiByteToWideChar(hlx::os::kCpAcp, 0, bytes.data(), length, text->data(), units);
    if (units <= 0) return false;
    text->resize(static_cast<size_t>(units));
    return true;
}

bool wideToAnsi(std::u16string_view text, std::string* bytes) {
    bytes->clear();
    if (text.empty()) return true;
    if (text.size() > 0x3FFFFFFF) return false;
    auto units = static_cast<int32_t>(text.size());
    int32_t length =
        hlx::os::wideCharToMultiByte(hlx::os::kCpAcp, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return false;
    bytes->resize(static_cast<size_t>(length));
    length = hlx::os::wideCharToMultiByte(hlx::os::kCpAcp, 0, text.data(), units, bytes->data(), length, nullptr,
                                          nullptr);
    if (length <= 0) return false;
    bytes->resize(static_cast<size_t>(length));
    return true;
}

uint32_t readText(ByteSource& source, Form form, uint32_t capacityUnits, std::u16string* text) {
    uint32_t length = 0;
    uint32_t rc = readWord(source, &length);
    if (rc != 0) return rc;
    // With a capacity of 256 units the ANSI form may take 768 bytes. The length is checked before
    // it sizes a buffer, so a corrupt word cannot cause a huge allocation.
    uint64_t cap = form == Form::kWide ? capacityUnits : uint64_t{capacityUnits} * kMaxAnsiBytesPerUnit;
    if (length == 0 || length > cap) return err::kInvalidData;
    if (form == Form::kWide) {
        std::vector<uint8_t> bytes(size_t{length} * 2);
        rc = source.read(bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (rc != 0) return rc;
        *text = unitsOf(bytes);
        if (text->back() != u'\0') return err::kInvalidData;
        text->pop_back();
        return 0;
    }
    std::string bytes(length, '\0');
    rc = source.read(bytes.data(), length);
    if (rc != 0) return rc;
    if (bytes.back() != '\0') return err::kInvalidData;
    bytes.pop_back();
    // The byte cap is loose, so the units are checked again: 700 bytes of ASCII with the NUL pass
    // the 768 cap but make 700 units, beyond 256.
    if (!ansiToWide(bytes, text) || text->size() + 1 > capacityUnits) return err::kInvalidData;
    return 0;
}

uint32_t writeText(ByteSink& sink, Form form, std::u16string_view text) {
    if (form == Form::kWide) {
        std::vector<uint8_t> bytes = wideBytes(text);
        bytes.push_back(0);
        bytes.push_back(0);
        // The length counts units, not bytes: "AB" is written as 3 followed by 6 bytes.
        uint32_t rc = writeWord(sink, static_cast<uint32_t>(text.size() + 1));
        return rc != 0 ? rc : sink.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    std::string bytes;
    // Conversion comes before the length word, so a text that cannot be converted leaves the sink
    // unchanged.
    if (!wideToAnsi(text, &bytes)) return err::kNoUnicodeTranslation;
    bytes.push_back('\0');
    uint32_t rc = writeWord(sink, static_cast<uint32_t>(bytes.size()));
    return rc != 0 ? rc : sink.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

namespace {

// Calls `convert` on each string up to the first empty one and builds the list of the results.
template <typename In, typename Out, typename Convert>
bool convertMultiString(std::basic_string_view<In> source, std::basic_string<Out>* target, Convert convert) {
    target->clear();
    size_t at = 0;
    while (at < source.size()) {
        size_t end = source.find(In{0}, at);
        // A last string without its NUL runs to the end of the source and still gets one in the
        // result.
        if (end == std::basic_string_view<In>::npos) end = source.size();
        if (end == at) break;
        std::basic_string<Out> converted;
        if (!convert(source.substr(at, end - at), &converted)) return false;
        *target += converted;
        target->push_back(Out{0});
        at = end + 1;
    }
    // "A", NUL, "B", NUL, NUL keeps its shape; an empty source becomes two NULs.
    if (target->empty()) target->push_back(Out{0});
    target->push_back(Out{0});
    return true;
}

}  // namespace

bool multiStringWideToAnsi(std::u16string_view source, std::string* target) {
    return convertMultiString<char16_t, char>(source, target, wideToAnsi);
}

bool multiStringAnsiToWide(std::string_view source, std::u16string* target) {
    return convertMultiString<char, char16_t>(source, target, ansiToWide);
}

// Adds no terminator; writeText appends its own two zero bytes.
std::vector<uint8_t> wideBytes(std::u16string_view text) {
    std::vector<uint8_t> bytes(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) put16le(bytes.data() + 2 * i, text[i]);
    return bytes;
}

std::u16string unitsOf(std::span<const uint8_t> bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    // Going unit by unit fixes the byte order and puts no alignment demand on the input; 5 bytes
    // give 2 units.
    for (size_t i = 0; i < units.size(); ++i) units[i] = get16le(bytes.data() + 2 * i);
    return units;
}

}  // namespace hlx::config::envfile
