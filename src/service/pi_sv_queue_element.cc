/*
 * Keeps a queue element as one flat byte array and reads and writes its fields at the offsets of
 * the layout header. Numbers go through little-endian helpers and texts through putText() and
 * getText(), so the bytes do not depend on how a compiler lays out a struct. A new element is all
 * zero, so a field that was not set reads as 0 or as an empty text. Setter and getter of a field
 * share its offset and width and must change together.
 */
#include "service/pi_sv_queue_element.h"

#include <cstring>

#include "os/little_endian.h"
#include "platform/byte_order.h"

using hlx::platform::get32le;
using hlx::platform::put32le;
using hlx::os::get64le;
using hlx::os::put64le;
namespace ex = hlx::service::exchange;

void PiSvQueueElement::clear() { std::memset(bytes_, 0, sizeof bytes_); }

void PiSvQueueElement::putText(uint32_t at, uint32_t size, const char* text) {
    // Zeroing the whole field first leaves nothing of a longer earlier text behind and supplies
    // the terminator; a null text thus empties the field.
    std::memset(bytes_ + at, 0, size);
    if (text == nullptr) return;
    // The last byte stays zero: a field of 10 bytes takes at most 9 characters, and a longer text
    // is cut without notice.
    size_t length = strnlen(text, size - 1);
    std::memcpy(bytes_ + at, text, length);
}

std::string PiSvQueueElement::getText(uint32_t at, uint32_t size) const {
    const char* text = reinterpret_cast<const char*>(bytes_ + at);
    // Bytes taken over by fromBytes() may lack a terminator; the limit then ends the text after
    // `size` bytes instead of running on into the next field.
    return std::string(text, strnlen(text, size));
}

void PiSvQueueElement::setRequestType(uint32_t type) { put32le(bytes_ + ex::kRequestTypeAt, type); }
void PiSvQueueElement::setProductId(const char* product) { putText(ex::kProductIdAt, ex::kProductIdSize, product); }
void PiSvQueueElement::setComponentId(const char* component) {
    putText(ex::kComponentIdAt, ex::kComponentIdSize, component);
}
void PiSvQueueElement::setServiceType(const char* tag) { putText(ex::kServiceTypeAt, ex::kServiceTypeSize, tag); }
void PiSvQueueElement::setTime(opeTime time) {
    put32le(bytes_ + ex::kSecondsAt, time.seconds);
    put32le(bytes_ + ex::kMicrosecondsAt, time.microseconds);
}
void PiSvQueueElement::setProcessId(uint32_t pid) { put32le(bytes_ + ex::kProcessIdAt, pid); }
void PiSvQueueElement::setThreadId(uint32_t tid) { put32le(bytes_ + ex::kThreadIdAt, tid); }
void PiSvQueueElement::setEntryType(uint32_t type) { put32le(bytes_ + ex::kEntryTypeAt, type); }
void PiSvQueueElement::setDataLength(uint32_t length) { put32le(bytes_ + ex::kDataLengthAt, length); }
void PiSvQueueElement::setDataHandle(const opeSharedStorage& storage) {
    // Only the handle values are stored. The element neither duplicates nor closes them, so
    // whoever owns the storage must keep it open until the reader is done.
    put64le(bytes_ + ex::kDataMemoryAt, storage.mapping.handle);
    put64le(bytes_ + ex::kDataDuplicateAt, storage.duplicate.handle);
    put64le(bytes_ + ex::kDataLocationAt, storage.location);
    put32le(bytes_ + ex::kDataSizeAt, storage.size);
    put32le(bytes_ + ex::kDataHandleReservedAt, 0);
}

uint32_t PiSvQueueElement::requestType() const { return get32le(bytes_ + ex::kRequestTypeAt); }
std::string PiSvQueueElement::productId() const { return getText(ex::kProductIdAt, ex::kProductIdSize); }
std::string PiSvQueueElement::componentId() const { return getText(ex::kComponentIdAt, ex::kComponentIdSize); }
std::string PiSvQueueElement::serviceType() const { return getText(ex::kServiceTypeAt, ex::kServiceTypeSize); }
opeTime PiSvQueueElement::time() const {
    return opeTime{get32le(bytes_ + ex::kSecondsAt), get32le(bytes_ + ex::kMicrosecondsAt)};
}
uint32_t PiSvQueueElement::processId() const { return get32le(bytes_ + ex::kProcessIdAt); }
uint32_t PiSvQueueElement::threadId() const { return get32le(bytes_ + ex::kThreadIdAt); }
uint32_t PiSvQueueElement::entryType() const { return get32le(bytes_ + ex::kEntryTypeAt); }
uint32_t PiSvQueueElement::dataLength() const { return get32le(bytes_ + ex::kDataLengthAt); }
opeSharedStorage PiSvQueueElement::dataHandle() const {
    opeSharedStorage storage;
    storage.mapping.handle = get64le(bytes_ + ex::kDataMemoryAt);
    storage.duplicate.handle = get64le(bytes_ + ex::kDataDuplicateAt);
    storage.location = get64le(bytes_ + ex::kDataLocationAt);
    storage.size = get32le(bytes_ + ex::kDataSizeAt);
    return storage;
}

PiSvQueueElement PiSvQueueElement::fromBytes(const uint8_t* source) {
    PiSvQueueElement element;
    // Takes the bytes as they are, without checking any field; `source` must have kSize readable
    // bytes but needs no alignment.
    std::memcpy(element.bytes_, source, kSize);
    return element;
}
