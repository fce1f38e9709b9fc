// Bidirectional single-byte text and UCS-2 through the host bidirectional transform, which works
// on UCS-2 low byte first.
#include <cstring>

#include "nls/convert/nl_ccsids.h"
#include "nls/convert/nl_convert_codes.h"
#include "nls/convert/nl_dbcs_lookup.h"
#include "nls/convert/nl_scratch_buffer.h"
#include "nls/convert/nl_unicode_steps.h"
#include "nls/convert/pi_nl_converter.h"
#include "platform/client_code_pages.h"

namespace {

constexpr uint32_t kParameterErrorFirst = 1006;
constexpr uint32_t kParameterErrorLast = 1011;
constexpr uint32_t kTransformTooSmall1 = 1014;
constexpr uint32_t kTransformTooSmall2 = 1015;
constexpr uint32_t kNullPointer = 4014;

// CCSID 1202 is not in this list: its text is already low byte first and passes unswapped.
bool isHighFirst(uint32_t ccsid) {
    return ccsid == hlx::nls::kCcsidUcs2 || ccsid == hlx::nls::kCcsidKoreanUcs2 ||
           ccsid == hlx::nls::kCcsidUtf16;
}

// Both UTF-16 CCSIDs are named to the transform as plain UCS-2. That loses their byte order, so
// swapping must be decided from the caller's CCSID and not from this result.
int32_t transformCcsid(uint32_t ccsid) {
    const bool utf16 = ccsid == hlx::nls::kCcsidUtf16 || ccsid == hlx::nls::kCcsidUtf16Le;
    return static_cast<int32_t>(utf16 ? hlx::nls::kCcsidUcs2 : ccsid);
}

}  // namespace

uint32_t nlBidiConvert(uint32_t sourceCcsid, uint32_t targetCcsid, const uint8_t* source, uint8_t* target,
                       uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    // Tested before the transform is looked up, so an empty source succeeds even when no transform
    // is registered.
    if (sourceLength == 0) {
        result.targetLength = 0;
        return 0;
    }
    if (targetLength == 0) {
        result.targetLength = sourceLength;
        return kNlTargetTooSmall;
    }
    // National language support, a layer above, gives the transform (platform/client_code_pages.h).
    const hlx::platform::HostBidiTransform transform = hlx::platform::clientHostBidiTransform();
    if (transform == nullptr) return kNlUnsupported;
    // The transform reads UCS-2 low byte first.
    NlScratchBuffer swapped(isHighFirst(sourceCcsid) ? sourceLength : 0);
    const uint8_t* input = source;
    if (isHighFirst(sourceCcsid)) {
        if (swapped.data() == nullptr) return kNlNoMemory;
        // The source is const, so the swap is done on a copy. For the other CCSIDs the scratch
        // buffer is asked for 0 bytes, stays inline and is not used.
        std::memcpy(swapped.data(), source, sourceLength);
        hlx::nls::swapPairs(swapped.data(), sourceLength);
        input = swapped.data();
    }
    uint32_t sourceType = 0, targetType = 0, output = 0, reserved = 0, code = 0;
    transform(transformCcsid(sourceCcsid), &sourceType, input, sourceLength, transformCcsid(targetCcsid),
              &targetType, targetLength, target, &output, &reserved, &code);
    // Done before the code is examined, so what the transform wrote is in the target's byte order
    // on the error returns too. It covers the whole target room, not just the output length.
    if (isHighFirst(targetCcsid)) hlx::nls::swapPairs(target, targetLength);
    // Stored whatever the code is, since a caller told that the target is too small reads the
    // length from here.
    result.targetLength = output;
    if (code == 0) return 0;
    // Both ends belong to the range: 1006 and 1011 give 4014, while 1012 falls through to the
    // unsupported answer.
    if (code >= kParameterErrorFirst && code <= kParameterErrorLast) return kNullPointer;
    if (code == kTransformTooSmall1 || code == kTransformTooSmall2) return kNlTargetTooSmall;
    return kNlUnsupported;
}

uint32_t PiNlConverter::bidiToBidi(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                   uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    const uint32_t rc =
        nlBidiConvert(c.sourceCcsid(), c.targetCcsid(), source, target, sourceLength, targetLength, result);
    // The source length serves as the text length, as single-byte text keeps one byte per
    // character. Padding is done only after a full success.
    if (rc == 0) c.padSingle(target, sourceLength, targetLength);
    return rc;
}

uint32_t PiNlConverter::bidiToUnicode(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                      uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    // The Unicode target gets no padding here, unlike the single-byte and UTF-8 targets of the
    // neighbouring routines.
    return nlBidiConvert(c.sourceCcsid(), c.targetCcsid(), source, target, sourceLength, targetLength,
                         result);
}

uint32_t PiNlConverter::unicodeToBidi(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                      uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    const uint32_t rc =
        nlBidiConvert(c.sourceCcsid(), c.targetCcsid(), source, target, sourceLength, targetLength, result);
    // Two source bytes make one target byte: 10 bytes of UCS-2 count as 5 bytes of text.
    if (rc == 0) c.padSingle(target, sourceLength / 2, targetLength);
    return rc;
}

uint32_t PiNlConverter::bidiToUtf8(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                   uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    // Each single byte becomes a two-byte unit, so 128 source bytes still fit the inline block and
    // 129 go to the heap. The 64-bit product keeps a source of 0x80000000 bytes from wrapping to a
    // size of 0.
    const uint64_t size = 2 * static_cast<uint64_t>(sourceLength);
    if (size > 0xFFFFFFFFu) return kNlNoMemory;
    NlScratchBuffer work(static_cast<uint32_t>(size));
    if (work.data() == nullptr) return kNlNoMemory;
    // CCSID 1202 as the middle form needs no swap on either side, which is why the UTF-8 step gets
    // false for its swap flag.
    const uint32_t rc = nlBidiConvert(c.sourceCcsid(), hlx::nls::kCcsidUtf16Le, source, work.data(),
                                      sourceLength, static_cast<uint32_t>(size), result);
    if (rc != 0 && rc != kNlSubstituted) return rc;
    // The transform's reported length may exceed the room it was given; the limit keeps the next
    // step inside the work buffer.
    const uint32_t produced = result.targetLength < size ? result.targetLength : static_cast<uint32_t>(size);
    // Overwrites the UCS-2 length in the result with the UTF-8 length, which the padding below
    // relies on.
    const uint32_t utf8 =
        nlUcs2ToUtf8(work.data(), target, produced, targetLength, &result.targetLength, false);
    if (utf8 == 0) c.padSingle(target, result.targetLength, targetLength);
    return utf8 != 0 ? utf8 : rc;
}
