/*
 * Carries one host text item from header to client string. The length in the filled header sizes
 * the text buffer, and getText tags the received bytes with their CCSID before converting them.
 * Allocation failures surface as null pointers rather than exceptions, so each step tests what the
 * one before it left. Text replaced after construction goes through setText or an emptied text_,
 * which keeps one owner per buffer.
 */
#include "nls/convert/pi_nl_host_text.h"

#include <new>

#include "platform/byte_order.h"
#include "platform/pi_byte_buffer.h"
#include "platform/pi_string.h"

namespace {

constexpr uint32_t kHeaderLength = 6;

void dispose(PiByteBuffer* buffer) {
    if (buffer == nullptr) return;
    buffer->release();
    delete buffer;
}

// A buffer of the other's capacity holding all of it, its whole capacity in use; null when it
// cannot be had.
PiByteBuffer* wholeCopy(const PiByteBuffer& other) {
    auto* copy = new (std::nothrow) PiByteBuffer(other);
    if (copy == nullptr) return nullptr;
    if (copy->capacity() != other.capacity() || !copy->setLength(copy->capacity())) {
        delete copy;
        return nullptr;
    }
    return copy;
}

}  // namespace

PiNlHostText::PiNlHostText() = default;

PiNlHostText::PiNlHostText(uint32_t ccsid, uint32_t clientCodePage)
    : ccsid_(ccsid), clientCodePage_(clientCodePage) {}

PiNlHostText::PiNlHostText(const PiNlHostText& other)
    : ccsid_(other.ccsid_), clientCodePage_(other.clientCodePage_) {
    if (other.text_ != nullptr) text_ = wholeCopy(*other.text_);
}

PiNlHostText::~PiNlHostText() {
    dispose(header_);
    dispose(text_);
}

PiNlHostText& PiNlHostText::operator=(const PiNlHostText& other) {
    if (this == &other) return *this;
    dispose(header_);
    // Cleared at once, because the destructor and createHeader would otherwise dispose of the same
    // buffer again.
    header_ = nullptr;
    if (other.text_ != nullptr) setText(wholeCopy(*other.text_));
    return *this;
}

bool PiNlHostText::operator==(const PiNlHostText& other) const {
    // With at least one side null, comparing the pointers is true only when both are null, and
    // neither is dereferenced.
    if (text_ == nullptr || other.text_ == nullptr) return text_ == other.text_;
    return *text_ == *other.text_;
}

bool PiNlHostText::operator!=(const PiNlHostText& other) const {
    return !(*this == other);
}

void PiNlHostText::setText(PiByteBuffer* text) {
    dispose(text_);
    text_ = text;
}

PiByteBuffer* PiNlHostText::createHeader() {
    dispose(header_);
    header_ = new (std::nothrow) PiByteBuffer;
    if (header_ != nullptr && !header_->allocate(kHeaderLength)) {
        delete header_;
        header_ = nullptr;
    }
    return header_;
}

PiByteBuffer* PiNlHostText::createText() {
    if (header_ == nullptr || header_->data() == nullptr || header_->capacity() < kHeaderLength)
        return nullptr;
    // The length comes from the host: one that does not even cover the header gives no buffer.
    const uint32_t length = hlx::platform::get32be(header_->data());
    // The old text goes before the length is judged, so every later failure leaves the item
    // without text and text_ can be assigned directly below.
    setText(nullptr);
    if (length <= kHeaderLength) return nullptr;
    auto* text = new (std::nothrow) PiByteBuffer;
    if (text == nullptr) return nullptr;
    // A header length of 20 gives 14 text bytes. The test above keeps the subtraction from
    // wrapping: 5 - 6 would be 0xFFFFFFFF.
    if (!text->allocate(length - kHeaderLength)) {
        delete text;
        return nullptr;
    }
    text_ = text;
    return text_;
}

uint32_t PiNlHostText::getText(PiString& text) const {
    if (text_ == nullptr) return 1;
    PiString received(reinterpret_cast<const char*>(text_->data()), text_->length());
    received.codePage = ccsid_;
    received.bigEndian = 1;
    const PiString converted = received.convert(clientCodePage_);
    text.assign(converted);
    text.codePage = converted.codePage;
    return 0;
}
