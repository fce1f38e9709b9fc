// PiCodePointString: a wide text that builds itself into a length/code-point item of a host
// datastream (layout in datastream_layout.h).
//
// The text is held as the UTF-16 little-endian bytes of the wide string (codePage 1202). build()
// converts it to the target CCSID (1208, UTF-8, unless set otherwise) and writes the item: LL (the
// whole item), CP, then, for text held in CCSID 1202, the target CCSID as 4 bytes, then the converted
// text without a terminator. A copy never carries the built item; it is built again.
#pragma once

#include <cstdint>

#include "os/win_types.h"
#include "platform/pi_string.h"

class HLX_EXPORT PiCodePointString : public PiString {
public:
    explicit PiCodePointString(const char16_t* text);
    PiCodePointString(const char16_t* text, uint16_t codePoint);
    PiCodePointString(const PiCodePointString& other);
    PiCodePointString& operator=(const PiCodePointString& other);
    ~PiCodePointString();

    // Equal texts, record lengths, converted lengths, target CCSIDs and code points.
    bool operator==(const PiCodePointString& other) const;

    // Builds the item anew: 0, or 8 when it cannot be allocated (no item then).
    uint32_t build();

    const uint8_t* record() const { return record_; }  // null until built
    uint32_t recordLength() const { return recordLength_; }
    uint32_t convertedLength() const { return convertedLength_; }
    uint16_t codePoint() const { return codePoint_; }
    uint16_t targetCcsid() const { return targetCcsid_; }
    void setTargetCcsid(uint16_t ccsid) { targetCcsid_ = ccsid; }

private:
    void freeRecord();

    uint32_t convertedLength_ = 0;
    uint8_t* record_ = nullptr;
    uint16_t codePoint_ = 0;
    uint16_t targetCcsid_ = 1208;
    uint32_t recordLength_ = 0;
};
