// ServiceRecord: one record of a service file held in memory.
//
// ServiceFile fills it when it reads a record and takes its bytes from it when it writes one; the
// record interface of the library reads its fields, and the service daemon builds one from each record
// that the library's writers hand over. The texts are bounded fields: product and component hold at most
// 32 characters, the service type at most 6 ("SVMSG", "SVTRCD", "SVAPI", "SVSPI", "SVERR"); a longer text
// is cut. The data bytes live in a PiByteBuffer that either owns its memory or borrows the caller's
// (attachData, assignment): borrowed memory must outlive the record's use of it.
#pragma once

#include <cstdint>

#include "os/win_types.h"
#include "platform/pi_byte_buffer.h"
#include "platform/pi_string.h"
#include "service/pi_sv_queue_element.h"

class HLX_EXPORT ServiceRecord {
public:
    static constexpr uint32_t kProductSize = 33;      // 32 characters and a NUL
    static constexpr uint32_t kComponentSize = 33;
    static constexpr uint32_t kServiceTypeSize = 7;   // 6 characters and a NUL
    static constexpr uint32_t kDataHandleWords = 8;

    // Empty texts, time 0, identifiers 0, data handle zero, an empty data buffer (no memory).
    ServiceRecord();
    // From the element that announced a record to the daemon: texts (by the setters' rule), time,
    // identifiers, entry type and the eight words of its data handle. The element's address word names
    // no memory of the receiving process, so the data buffer stays empty: the receiver attaches the
    // bytes it copied out of the pool (attachData, then setDataLength), or uses the form below.
    explicit ServiceRecord(const PiSvQueueElement& element);
    // The same, with the data buffer borrowing `data` (not freed here) and all `length` bytes in use.
    ServiceRecord(const PiSvQueueElement& element, uint8_t* data, uint32_t length);
    ServiceRecord(const ServiceRecord&) = delete;
    // Releases the data buffer: owned memory is freed, borrowed memory is not.
    virtual ~ServiceRecord();

    // Copies the texts, the time, the identifiers, the entry type and the data handle, and makes this
    // record borrow the source's data memory (with the source's data length): the bytes stay valid
    // only while the source keeps them.
    ServiceRecord& operator=(const ServiceRecord& other);
    // Identity: true only for the same object.
    bool operator==(const ServiceRecord& other) const;
    bool operator!=(const ServiceRecord& other) const;

    // Empty texts, time 0, identifiers 0, data handle zero, data length 0; the buffer keeps its memory.
    void reset();

    const char* getProduct() const;
    const char* getComponent() const;
    const char* getServiceType() const;
    // Null leaves an empty field.
    void setProduct(const char* text);
    void setComponent(const char* text);
    void setServiceType(const char* text);

    // Seconds since 1970-01-01 00:00 UTC and microseconds within the second; both 0: no time.
    void getTimeStamp(uint32_t& seconds, uint32_t& microseconds) const;
    void setTimeStamp(uint32_t seconds, uint32_t microseconds);
    void clearTimeStamp();

    uint32_t getProcessId() const;
    void setProcessId(uint32_t id);
    uint32_t getThreadId() const;
    void setThreadId(uint32_t id);
    uint32_t getEntryType() const;
    void setEntryType(uint32_t type);

    // The eight words of the writer's storage record; copied with the record, never stored in a file.
    void getDataHandle(uint32_t* words) const;
    void setDataHandle(const uint32_t* words);
    void clearDataHandle();

    // The data bytes (null when the buffer holds no memory) and their number.
    uint8_t* getData() const;
    uint32_t getDataLength() const;
    // Ignored when beyond the buffer's capacity.
    void setDataLength(uint32_t length);
    // Borrows the caller's memory (not freed here) of `length` bytes; the length in use becomes 0 (the
    // daemon sets it with setDataLength).
    void attachData(uint8_t* data, uint32_t length);
    PiByteBuffer& getDataBuffer();

    // The time stamp as local date and as local time of day, in the user's formats (empty without a
    // time).
    PiString getDateText() const;
    PiString getTimeText() const;

private:
    char product_[kProductSize];
    char component_[kComponentSize];
    char serviceType_[kServiceTypeSize];
    uint32_t seconds_ = 0;
    uint32_t microseconds_ = 0;
    uint32_t processId_ = 0;
    uint32_t threadId_ = 0;
    uint32_t entryType_ = 0;
    uint32_t dataHandle_[kDataHandleWords];
    PiByteBuffer data_;
};
