// The byte streams of the environment file and the coding of its fields.
//
// A source reads whole fields: a read that finds fewer bytes than asked for gives 38 (end of file),
// never a success with a short count. A sink writes whole fields. Both return 0 or a Windows code.
// Texts are read against a capacity in UTF-16 units; a length of 0, a length beyond the capacity, a
// text without its terminating NUL, or an ANSI text that cannot be converted gives 13.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/env_file_layout.h"

namespace hlx::config::envfile {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint32_t read(void* data, uint32_t size) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual uint32_t write(const void* data, uint32_t size) = 0;
};

// A source over a file handle (file_handles.h). With `buffered` it reads ahead in blocks, for files
// that it owns; without, it never moves the handle's pointer past the last field read.
class HandleSource : public ByteSource {
public:
    HandleSource(uint32_t handle, bool buffered) : handle_(handle), buffered_(buffered) {}
    uint32_t read(void* data, uint32_t size) override;

private:
    uint32_t fill(void* data, uint32_t size, uint32_t* done);

    uint32_t handle_;
    bool buffered_;
    std::vector<uint8_t> buffer_;
    size_t position_ = 0;
};

// A sink over a file handle that collects small fields into blocks; flush() writes what is held (the
// destructor does not: a caller that ends early discards what was not flushed).
class HandleSink : public ByteSink {
public:
    explicit HandleSink(uint32_t handle) : handle_(handle) {}
    uint32_t write(const void* data, uint32_t size) override;
    uint32_t flush();

private:
    uint32_t handle_;
    std::vector<uint8_t> buffer_;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint32_t read(void* data, uint32_t size) override;
    size_t consumed() const { return position_; }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

class MemorySink : public ByteSink {
public:
    uint32_t write(const void* data, uint32_t size) override;
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

uint32_t readWord(ByteSource& source, uint32_t* value);
uint32_t readWord64(ByteSource& source, uint64_t* value);
uint32_t writeWord(ByteSink& sink, uint32_t value);
uint32_t writeWord64(ByteSink& sink, uint64_t value);

// A text field (length, text) of the form, returned without its NUL. `capacityUnits` bounds the wide
// text with its NUL; the ANSI bytes may be up to kMaxAnsiBytesPerUnit times as many.
uint32_t readText(ByteSource& source, Form form, uint32_t capacityUnits, std::u16string* text);
// Writes the text (without a NUL of its own) as a field of the form; the ANSI length is the
// converted byte count with the NUL.
uint32_t writeText(ByteSink& sink, Form form, std::u16string_view text);

// Conversions with the ANSI code page of the thread. A text that the page cannot convert gives false.
bool ansiToWide(std::string_view bytes, std::u16string* text);
bool wideToAnsi(std::u16string_view text, std::string* bytes);

// The strings of a multi-string up to its first empty one (or its end), each converted with its NUL,
// then one NUL, and one more when the list was empty.
bool multiStringWideToAnsi(std::u16string_view source, std::string* target);
bool multiStringAnsiToWide(std::string_view source, std::u16string* target);

// UTF-16LE bytes of a text, and the units of such bytes (an odd last byte is left out).
std::vector<uint8_t> wideBytes(std::u16string_view text);
std::u16string unitsOf(std::span<const uint8_t> bytes);

}  // namespace hlx::config::envfile
