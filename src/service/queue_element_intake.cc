/*
 * Turns one posted message into a record the receiver owns. The element is copied out of its
 * mapping and checked against the log first. Only then are the bytes it points to copied out of
 * the pool and their block given back.
 */
#include "service/queue_element_intake.h"

#include "os/kernel_handles.h"
#include "os/named_objects.h"
#include "platform/ope_storage.h"

namespace hlx::service {

bool tagBelongsToLog(uint32_t logKind, std::string_view tag) {
    switch (logKind) {
        case 0: return tag == "SVMSG";
        case 1: return tag == "SVTRCD";
        case 2: return tag == "SVAPI" || tag == "SVSPI";
        default: return false;
    }
}

bool takeQueueElement(const opeProcessInfo& env, const opePool& pool, uint32_t logKind,
                      const hlx::os::WindowMessage& message, TakenRecord* record) {
    if (record == nullptr || message.message != PiSvQueueConst::ADD_ENTRY || message.lParam != 0) return false;
    auto& handles = hlx::os::KernelHandles::process();
    auto mapping = handles.get<hlx::os::NamedMapping>(message.wParam);
    if (mapping == nullptr) return false;
    // A mapping shorter than an element is never read, and the `!whole` test below keeps a stale
    // `record->element` from being judged in its place.
    const bool whole = mapping->data() != nullptr && mapping->size() >= PiSvQueueElement::kSize;
    if (whole) record->element = PiSvQueueElement::fromBytes(static_cast<const uint8_t*>(mapping->data()));
    mapping.reset();
    handles.close(message.wParam);
    if (!whole || record->element.requestType() != PiSvQueueConst::ADD_ENTRY) return false;
    if (!tagBelongsToLog(logKind, record->element.serviceType())) return false;

    opeSharedStorage storage = record->element.dataHandle();
    const uint32_t length = record->element.dataLength();
    void* address = nullptr;
    // opeConvertHandle checks that the location and size lie inside the pool.
    if (length > storage.size || opeConvertHandle(env, &pool, storage, &address) != 0) return false;
    // The copy comes before the free, after which the block may be reused. If the free is refused,
    // `record` is already filled, so callers must go by the result.
    record->bytes.assign(static_cast<const char*>(address), length);
    // A location that names no used block of the pool (freed already, say) is refused here.
    if (opeFreePoolStorage(env, pool, &storage) != 0) return false;
    record->senderPid = message.senderPid;
    return true;
}

}  // namespace hlx::service
