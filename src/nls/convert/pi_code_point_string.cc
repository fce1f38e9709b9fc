/*
 * Turns a wide string into a length-prefixed datastream item. The constructors store the text as
 * UTF-16 bytes in the base string; build() converts those bytes to the target CCSID and lays the
 * result out behind the item's fields in a malloc block that the object owns. freeRecord() drops
 * that block and both lengths together; the destructor, assignment and build() call it, so a
 * pointer taken from record() is dead after each of them.
 */
#include "nls/convert/pi_code_point_string.h"

#include <cstdlib>
#include <cstring>

#include "os/win_errors.h"
#include "platform/byte_order.h"
#include "platform/datastream_layout.h"

namespace {

constexpr uint32_t kCcsidUtf16Le = 1202;

// The units of a wide text as UTF-16 little-endian bytes.
PiString utf16LeBytes(const char16_t* text) {
    // A null text gives an empty string that still carries the code page and byte order set below.
    PiString bytes;
    if (text != nullptr) {
        for (const char16_t* p = text; *p != u'\0'; ++p) {
            // Low byte first: U+20AC is stored as AC 20.
            bytes.push_back(static_cast<char>(*p & 0xFF));
            bytes.push_back(static_cast<char>(*p >> 8));
        }
    }
    bytes.codePage = kCcsidUtf16Le;
    bytes.bigEndian = 0;
    return bytes;
}

}  // namespace

PiCodePointString::PiCodePointString(const char16_t* text) : PiCodePointString(text, 0) {}

PiCodePointString::PiCodePointString(const char16_t* text, uint16_t codePoint)
    : PiString(utf16LeBytes(text)), codePoint_(codePoint) {}

// record_ stays null in the copy, so two objects never free the same block.
PiCodePointString::PiCodePointString(const PiCodePointString& other)
    : PiString(other), codePoint_(other.codePoint_), targetCcsid_(other.targetCcsid_) {}

PiCodePointString& PiCodePointString::operator=(const PiCodePointString& other) {
    // Without this test, assigning an object to itself would throw away its built item.
    if (&other == this) return *this;
    freeRecord();
    PiString::operator=(other);
    codePoint_ = other.codePoint_;
    targetCcsid_ = other.targetCcsid_;
    return *this;
}

PiCodePointString::~PiCodePointString() { freeRecord(); }

bool PiCodePointString::operator==(const PiCodePointString& other) const {
    // The item's bytes are not compared, only its lengths, so a built object differs from an
    // unbuilt copy of itself.
    return static_cast<const std::string&>(*this) == static_cast<const std::string&>(other) &&
           recordLength_ == other.recordLength_ && convertedLength_ == other.convertedLength_ &&
           targetCcsid_ == other.targetCcsid_ && codePoint_ == other.codePoint_;
}

void PiCodePointString::freeRecord() {
    std::free(record_);
    record_ = nullptr;
    recordLength_ = 0;
    convertedLength_ = 0;
}

uint32_t PiCodePointString::build() {
    namespace ds = hlx::datastream;
    // Freed before anything can fail, so an error return leaves a null record and zero lengths.
    freeRecord();
    const PiString converted = convert(targetCcsid_);
    // Decided by the code page of the held text, not by the target; it also moves the text offset
    // by the CCSID field.
    const bool withCcsid = codePage == kCcsidUtf16Le;
    const size_t textOffset = ds::kItemHeaderSize + (withCcsid ? ds::kItemCcsidSize : 0);
    // LL is a 32-bit number: a text whose item would not fit it cannot be sent.
    if (converted.size() > 0xFFFFFFFFu - textOffset) return hlx::os::err::kNotEnoughMemory;
    const auto total = static_cast<uint32_t>(textOffset + converted.size());
    auto* item = static_cast<uint8_t*>(std::malloc(total));
    if (item == nullptr) return hlx::os::err::kNotEnoughMemory;
    hlx::platform::put32be(item + ds::kItemLength, total);
    hlx::platform::put16be(item + ds::kItemCodePoint, codePoint_);
    if (withCcsid) hlx::platform::put32be(item + ds::kItemCcsid, targetCcsid_);
    if (!converted.empty()) std::memcpy(item + textOffset, converted.data(), converted.size());
    record_ = item;
    recordLength_ = total;
    convertedLength_ = static_cast<uint32_t>(converted.size());
    return 0;
}
