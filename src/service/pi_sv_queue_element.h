// PiSvQueueElement: the 152-byte element that announces one record to the service daemon, and the
// message that carries it (PiSvQueueConst::ADD_ENTRY).
//
// The writer fills an element in memory of its own and copies it into fresh shared storage, which it
// hands to the daemon; the daemon decodes it from there. The layout (little-endian) is in
// daemon_exchange_layout.h. Texts are NUL-terminated and zero-filled within their fields; a text read
// from an element stops at its field's end.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ope_types.h"
#include "service/daemon_exchange_layout.h"

class PiSvQueueConst {
public:
    // The window message that announces an element: the application message range 0x8000 plus 300.
    // wParam is the element's shared-storage handle as duplicated into the daemon, lParam 0.
    static constexpr uint32_t ADD_ENTRY = 0x812C;
};

class PiSvQueueElement {
public:
    static constexpr uint32_t kSize = hlx::service::exchange::kQueueElementSize;

    PiSvQueueElement() { clear(); }

    void clear();

    void setRequestType(uint32_t type);
    // At most 32 bytes of the product and component, 9 of the type tag.
    void setProductId(const char* product);
    void setComponentId(const char* component);
    void setServiceType(const char* tag);
    void setTime(opeTime time);
    void setProcessId(uint32_t pid);
    void setThreadId(uint32_t tid);
    void setEntryType(uint32_t type);
    void setDataLength(uint32_t length);
    // The storage record of the record's bytes (its reserved last word is written 0).
    void setDataHandle(const opeSharedStorage& storage);

    uint32_t requestType() const;
    std::string productId() const;
    std::string componentId() const;
    std::string serviceType() const;
    opeTime time() const;
    uint32_t processId() const;
    uint32_t threadId() const;
    uint32_t entryType() const;
    uint32_t dataLength() const;
    opeSharedStorage dataHandle() const;

    const uint8_t* bytes() const { return bytes_; }
    // The element as the daemon finds it (kSize bytes).
    static PiSvQueueElement fromBytes(const uint8_t* source);

private:
    void putText(uint32_t at, uint32_t size, const char* text);
    std::string getText(uint32_t at, uint32_t size) const;

    uint8_t bytes_[kSize];
};
