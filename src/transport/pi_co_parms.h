// PiCoParms: the connection parameters of one host connection.
//
// Built from the service number (its row of the built-in service table, service_table.h) and the
// owning system object's connection properties (not owned; they outlive the parameters). The fifteen
// tuning words come from the built-in row of the service's performance type, overridden by a stored
// 60-byte tuning value (fifteen 32-bit little-endian words; layout in tuning_block.h), the system's
// level over the general one. Not locked: written before a connection opens, read afterwards.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/win_types.h"
#include "platform/tuning_block.h"
#include "transport/pi_co_callback.h"
#include "transport/service_table.h"

struct PiCoSystemAttrs;
class TraceStream;

class HLX_EXPORT PiCoParms {
public:
    // A service of 19 or more takes row 0. attrs may be null (no system: plain column, no name).
    PiCoParms(uint32_t service, PiCoSystemAttrs* attrs);
    PiCoParms(const PiCoParms&) = delete;
    PiCoParms& operator=(const PiCoParms&) = delete;
    ~PiCoParms();

    // The system name of the properties ("" for none).
    const char* getSystemName() const;
    const char16_t* getSystemNameW() const;
    // portOverride when set, else the table port of the column that sslEnabled selects.
    uint16_t getRemotePort() const;
    // Keeps at most 32 characters; the length becomes the kept characters plus one.
    void setServiceName(const char* name);
    const char* getServiceName() const;
    // The text and its terminator, as sent to the server mapper (0: no name).
    uint32_t getServiceNameLength() const;
    static uint32_t serviceNameMsgId(uint32_t service);
    uint32_t getServiceNameMsgId() const;
    // The built-in row of the service's performance type into the 60-byte block; returns the block.
    static uint8_t* getDefaultTuning(uint8_t* block, uint32_t service);
    // A perfType of 8 or more becomes 1; the stored value (value name = the service number in
    // decimal) or the built-in row of perfType.
    void loadTuning(int32_t perfType);
    // Each clamped to 65,536; the size raised to the threshold when below it.
    void setSendBufSizeAndThold(uint32_t size, uint32_t threshold);
    // One trace line when the stream is active.
    void dump(TraceStream& trace);
    // The properties' callback when one is set, else the embedded one.
    PiCoCallback* callbackInForce();
    // The cancel word of the callback in force when it is set, else connectCancel: what stops a
    // connect in progress.
    uint32_t cancelInForce();

    PiCoSystemAttrs* attrs;
    uint32_t portOverride;
    uint32_t perfType;
    uint32_t service;
    char* serviceNameOverride;  // 33 bytes, owned
    uint32_t serviceNameOverrideLength;
    const PiCoServiceRecord* serviceRecord;
    PiCoTuning tuning;
    PiCoCallback callback;
    // The owning connection's own cancel request (its disconnect sets it): the callback in force may
    // be shared by every connection of a system, so one connection's disconnect must not cancel
    // another's connect through it.
    std::atomic<uint32_t> connectCancel{0};

private:
    uint32_t sslColumn() const;
};
