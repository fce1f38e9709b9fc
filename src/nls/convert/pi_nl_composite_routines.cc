// The routines made of two cached converters: to UTF-8 through 13488, from UTF-8 through 1202, and
// the two steps through 13488 of a pair whose table is missing. Each uses one work buffer (inline up
// to 256 bytes) between its steps.
#include <cstdint>

#include "nls/convert/nl_convert_codes.h"
#include "nls/convert/nl_scratch_buffer.h"
#include "nls/convert/nl_unicode_steps.h"
#include "nls/convert/pi_nl_converter.h"

namespace {

// factor x length bytes; 0 for a size beyond 32 bits (the work buffer then fails as out of memory).
uint32_t workSize(uint32_t factor, uint32_t length) {
    // A product beyond 32 bits is capped at 0xFFFFFFFF, not wrapped: 2 x 0x90000000 would wrap to
    // 0x20000000, far less than the first step may write.
    const uint64_t n = static_cast<uint64_t>(factor) * length;
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

// Source -> 13488 into the work buffer with the caller's record; then 13488 -> target with a record of
// its own, whose code (when not 0) and length replace the first step's.
uint32_t throughUcs2(const PiNlConverter& c, uint32_t factor, const uint8_t* source, uint8_t* target,
                     uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    const PiNlConverter* first = c.firstComponent();
    const PiNlConverter* second = c.secondComponent();
    // A missing component is answered with the same code as a failed allocation.
    if (first == nullptr || second == nullptr) return kNlNoMemory;
    const uint32_t size = workSize(factor, sourceLength);
    NlScratchBuffer work(size);
    if (work.data() == nullptr) return kNlNoMemory;
    // The size passed is the computed one, not the capacity, which is 256 for every smaller
    // request.
    uint32_t rc = first->convert(source, work.data(), sourceLength, size, &result);
    // Substitution is not a failure: the text is complete, so the second step still runs and the
    // code is kept for the return.
    if (rc != 0 && rc != kNlSubstituted) return rc;
    // Keeps the second step from reading past the work buffer if the reported length is larger
    // than the room.
    const uint32_t produced = result.targetLength < size ? result.targetLength : size;
    // A separate record, because convert() starts its record afresh and would wipe what the first
    // step noted about substitutions in the caller's.
    NlConvertResult step{0, 0, 0, nullptr};
    const uint32_t last = second->convert(work.data(), target, produced, targetLength, &step);
    // When the second step returns 0, a substitution code from the first step survives as the
    // answer.
    if (last != 0) rc = last;
    // Copied on failure as well, replacing the UCS-2 length of the first step, which means nothing
    // to the caller.
    result.targetLength = step.targetLength;
    return rc;
}

// UTF-8 -> 1202 into the work buffer, then 1202 -> target with the caller's record.
uint32_t throughUtf16Le(const PiNlConverter& c, const uint8_t* source, uint8_t* target, uint32_t sourceLength,
                        uint32_t targetLength, NlConvertResult& result) {
    // Only the first component is needed, as the UTF-8 step is a plain function and not a cached
    // converter.
    const PiNlConverter* first = c.firstComponent();
    if (first == nullptr) return kNlNoMemory;
    // Two bytes for each source byte are enough for valid UTF-8: ASCII takes 2 for 1, a three-byte
    // character 2 for 3, and a four-byte one a surrogate pair, 4 for 4.
    const uint32_t size = workSize(2, sourceLength);
    NlScratchBuffer work(size);
    if (work.data() == nullptr) return kNlNoMemory;
    uint32_t produced = 0;
    // Without the swap the units come out low byte first, the order of CCSID 1202, which the
    // component reads.
    const uint32_t rc = nlUtf8ToUcs2(source, work.data(), sourceLength, size, &produced, false);
    if (rc != 0) return rc;
    // The caller's record goes straight to this step, since the UTF-8 step has put nothing in it
    // that must be kept.
    return first->convert(work.data(), target, produced, targetLength, &result);
}

}  // namespace

// Factor 2 because each byte becomes one UCS-2 unit: 200 source bytes need 400 work bytes.
uint32_t PiNlConverter::sbcsToUtf8(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                   uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    return throughUcs2(c, 2, source, target, sourceLength, targetLength, result);
}

// Factor 3 leaves more room than the one unit for each byte that single-byte characters need: 100
// source bytes get 300 work bytes.
uint32_t PiNlConverter::mixedPcToUtf8(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                      uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    return throughUcs2(c, 3, source, target, sourceLength, targetLength, result);
}

// Factor 2 is set by the single-byte characters; a double-byte character takes two bytes on both
// sides, and shift bytes produce no unit.
uint32_t PiNlConverter::mixedEbcdicToUtf8(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                          uint32_t sourceLength, uint32_t targetLength,
                                          NlConvertResult& result) {
    return throughUcs2(c, 2, source, target, sourceLength, targetLength, result);
}

// Factor 1 because a two-byte character becomes one two-byte unit, so the length does not grow.
uint32_t PiNlConverter::dbcsEbcdicToUtf8(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                         uint32_t sourceLength, uint32_t targetLength,
                                         NlConvertResult& result) {
    return throughUcs2(c, 1, source, target, sourceLength, targetLength, result);
}

// This and the other routines from UTF-8 below share one path; what differs is the converter held
// as the first component.
uint32_t PiNlConverter::utf8ToSbcs(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                   uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    return throughUtf16Le(c, source, target, sourceLength, targetLength, result);
}

uint32_t PiNlConverter::utf8ToMixedPc(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                      uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    return throughUtf16Le(c, source, target, sourceLength, targetLength, result);
}

uint32_t PiNlConverter::utf8ToMixedEbcdic(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                          uint32_t sourceLength, uint32_t targetLength,
                                          NlConvertResult& result) {
    return throughUtf16Le(c, source, target, sourceLength, targetLength, result);
}

uint32_t PiNlConverter::utf8ToDbcsEbcdic(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                         uint32_t sourceLength, uint32_t targetLength,
                                         NlConvertResult& result) {
    return throughUtf16Le(c, source, target, sourceLength, targetLength, result);
}

uint32_t PiNlConverter::utf8ToBidi(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                   uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    return throughUtf16Le(c, source, target, sourceLength, targetLength, result);
}

uint32_t PiNlConverter::twoStep(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    const PiNlConverter* first = c.firstComponent();
    const PiNlConverter* second = c.secondComponent();
    if (first == nullptr || second == nullptr) return kNlNoMemory;
    // Sized from the target, unlike the routines above: a target byte stands for at most one UCS-2
    // unit here, so 100 target bytes allow 200 work bytes. A longer source is therefore limited by
    // the first step already.
    const uint32_t size = workSize(2, targetLength);
    NlScratchBuffer work(size);
    if (work.data() == nullptr) return kNlNoMemory;
    const uint32_t rc = first->convert(source, work.data(), sourceLength, size, &result);
    if (rc != 0 && rc != kNlSubstituted) return rc;
    // Only the second step's errors are reported (its convert starts the record afresh).
    const uint32_t produced = result.targetLength < size ? result.targetLength : size;
    // Unlike throughUcs2(), this returns the second step's code alone, so a substitution made only
    // in the first step does not show in the return value.
    return second->convert(work.data(), target, produced, targetLength, &result);
}
