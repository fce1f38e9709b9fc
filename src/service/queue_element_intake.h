// The receiving side of a record handed to the service daemon: what the daemon does with one
// PiSvQueueConst::ADD_ENTRY message that arrives at a log's queue window.
//
// Everything in the message is outside input. The element's shared storage (its handle, duplicated
// into the receiver, is the message's wParam) must hold a whole element of the request type ADD_ENTRY
// whose record-type tag belongs to the window's log; the record's bytes must lie in the log's pool
// (their length within the storage the element names, which must be a used block of the pool). The
// bytes are copied out and their pool storage freed at once. The element's handle is closed in every
// case, so that no descriptor stays behind per record; a wParam that names no mapping is left alone.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "os/window_messages.h"
#include "platform/ope_types.h"
#include "service/pi_sv_queue_element.h"

namespace hlx::service {

struct TakenRecord {
    PiSvQueueElement element;
    std::string bytes;       // the record's bytes, copied out of the pool
    uint32_t senderPid = 0;  // the process that posted it
};

// The record-type tags of each log: "SVMSG" history log, "SVTRCD" detail trace, "SVAPI" and "SVSPI"
// entry/exit trace; false for another kind.
bool tagBelongsToLog(uint32_t logKind, std::string_view tag);

// Takes the element of one message to the queue window of `logKind`: true with the record, false
// when anything in it does not hold (the message is then dropped).
bool takeQueueElement(const opeProcessInfo& env, const opePool& pool, uint32_t logKind,
                      const hlx::os::WindowMessage& message, TakenRecord* record);

}  // namespace hlx::service
