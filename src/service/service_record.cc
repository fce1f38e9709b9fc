/*
 * Keeps one record as fixed-size texts, plain words and a byte buffer. Texts enter through
 * setField, which bounds them, so the constructors and the assignment share one cutting rule.
 * Construction with data and assignment do not copy the data bytes: they attach the buffer to
 * memory held elsewhere. Since attaching leaves the length in use at 0, both set the length right
 * after it.
 */
#include "service/service_record.h"

#include <cstring>

#include "platform/byte_order.h"
#include "service/service_time_text.h"

namespace {

// Clears the whole field, then copies at most size - 1 bytes of the text: the field always ends in NUL.
void setField(char* field, uint32_t size, const char* text) {
    // The source must not lie inside the field, because the field is cleared before the text is
    // read. With size 7, "SVTRCD" is kept whole, while a nine-character text loses its last three.
    std::memset(field, 0, size);
    if (text != nullptr) std::memcpy(field, text, strnlen(text, size - 1));
}

}  // namespace

ServiceRecord::ServiceRecord() {
    // The arrays have no initialisers in the class, unlike the single words, so they are cleared
    // here; the other constructors delegate to this one and start from the same state.
    std::memset(product_, 0, sizeof product_);
    std::memset(component_, 0, sizeof component_);
    std::memset(serviceType_, 0, sizeof serviceType_);
    std::memset(dataHandle_, 0, sizeof dataHandle_);
}

ServiceRecord::ServiceRecord(const PiSvQueueElement& element) : ServiceRecord() {
    setProduct(element.productId().c_str());
    setComponent(element.componentId().c_str());
    setServiceType(element.serviceType().c_str());
    const opeTime time = element.time();
    seconds_ = time.seconds;
    microseconds_ = time.microseconds;
    processId_ = element.processId();
    threadId_ = element.threadId();
    entryType_ = element.entryType();
    const uint8_t* handle = element.bytes() + hlx::service::exchange::kDataHandleAt;
    // Word i is decoded from bytes 4 * i to 4 * i + 3, so the last of the eight comes from bytes
    // 28 to 31, whatever the byte order of the machine.
    for (uint32_t i = 0; i < kDataHandleWords; ++i) dataHandle_[i] = hlx::platform::get32le(handle + 4 * i);
}

ServiceRecord::ServiceRecord(const PiSvQueueElement& element, uint8_t* data, uint32_t length)
    : ServiceRecord(element) {
    // Without data the length is ignored and the buffer stays empty.
    if (data == nullptr) return;
    data_.attach(data, length);
    data_.setLength(length);
}

ServiceRecord::~ServiceRecord() { data_.release(); }

ServiceRecord& ServiceRecord::operator=(const ServiceRecord& other) {
    // Needed for more than speed: setProduct would clear product_ before copying from that same
    // field, so self-assignment would lose the texts.
    if (this == &other) return *this;
    setProduct(other.product_);
    setComponent(other.component_);
    setServiceType(other.serviceType_);
    seconds_ = other.seconds_;
    microseconds_ = other.microseconds_;
    processId_ = other.processId_;
    threadId_ = other.threadId_;
    entryType_ = other.entryType_;
    std::memcpy(dataHandle_, other.dataHandle_, sizeof dataHandle_);
    // A source without memory must also drop what this record held, or the old bytes would appear
    // under the new fields.
    if (other.getData() == nullptr) {
        data_.release();
    } else {
        // The borrowed size is the source's length in use, not its capacity: from a 4,096-byte
        // buffer with 100 bytes in use, this record can address only 100.
        data_.attach(other.getData(), other.getDataLength());
        data_.setLength(other.getDataLength());
    }
    return *this;
}

void ServiceRecord::reset() {
    std::memset(product_, 0, sizeof product_);
    std::memset(component_, 0, sizeof component_);
    std::memset(serviceType_, 0, sizeof serviceType_);
    seconds_ = microseconds_ = 0;
    processId_ = threadId_ = entryType_ = 0;
    std::memset(dataHandle_, 0, sizeof dataHandle_);
    // Only the length goes to 0, so the same memory can take the next record's data.
    data_.setLength(0);
}

void ServiceRecord::setProduct(const char* text) { setField(product_, kProductSize, text); }
void ServiceRecord::setComponent(const char* text) { setField(component_, kComponentSize, text); }
void ServiceRecord::setServiceType(const char* text) { setField(serviceType_, kServiceTypeSize, text); }

void ServiceRecord::getTimeStamp(uint32_t& seconds, uint32_t& microseconds) const {
    seconds = seconds_;
    microseconds = microseconds_;
}

void ServiceRecord::setTimeStamp(uint32_t seconds, uint32_t microseconds) {
    seconds_ = seconds;
    microseconds_ = microseconds;
}

void ServiceRecord::clearTimeStamp() { seconds_ = microseconds_ = 0; }

void ServiceRecord::getDataHandle(uint32_t* words) const {
    // Copies 32 bytes, so the caller's array needs room for all eight words; null is ignored.
    if (words != nullptr) std::memcpy(words, dataHandle_, sizeof dataHandle_);
}

void ServiceRecord::setDataHandle(const uint32_t* words) {
    if (words != nullptr) std::memcpy(dataHandle_, words, sizeof dataHandle_);
}

void ServiceRecord::clearDataHandle() { std::memset(dataHandle_, 0, sizeof dataHandle_); }

uint8_t* ServiceRecord::getData() const { return data_.data(); }
uint32_t ServiceRecord::getDataLength() const { return data_.length(); }
// A length that does not fit leaves the old one in place without any report; getDataLength shows
// which one holds.
void ServiceRecord::setDataLength(uint32_t length) { data_.setLength(length); }
void ServiceRecord::attachData(uint8_t* data, uint32_t length) { data_.attach(data, length); }

PiString ServiceRecord::getDateText() const { return formatServiceDate(seconds_, microseconds_); }
PiString ServiceRecord::getTimeText() const { return formatServiceTime(seconds_, microseconds_); }

// Accessors.

bool ServiceRecord::operator==(const ServiceRecord& other) const { return this == &other; }
bool ServiceRecord::operator!=(const ServiceRecord& other) const { return this != &other; }
const char* ServiceRecord::getProduct() const { return product_; }
const char* ServiceRecord::getComponent() const { return component_; }
const char* ServiceRecord::getServiceType() const { return serviceType_; }
uint32_t ServiceRecord::getProcessId() const { return processId_; }
void ServiceRecord::setProcessId(uint32_t id) { processId_ = id; }
uint32_t ServiceRecord::getThreadId() const { return threadId_; }
void ServiceRecord::setThreadId(uint32_t id) { threadId_ = id; }
uint32_t ServiceRecord::getEntryType() const { return entryType_; }
void ServiceRecord::setEntryType(uint32_t type) { entryType_ = type; }
PiByteBuffer& ServiceRecord::getDataBuffer() { return data_; }
