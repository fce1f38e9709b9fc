// The copy, the single-byte table routines and the padding that every routine shares.
#include <cstring>

#include "nls/convert/nl_convert_codes.h"
#include "nls/convert/nl_scratch_buffer.h"
#include "nls/convert/pi_nl_converter.h"

namespace {

constexpr uint32_t kUtf16Le = 1202;
constexpr uint8_t kShiftOut = 0x0E;
constexpr uint8_t kShiftIn = 0x0F;

// kPlain counts only the table's mark as unconvertible. kPcMixed also counts an output of '?', and
// kHostMixed also counts the shift bytes that bracket double-byte runs in mixed EBCDIC, which a
// single-byte table cannot honour.
enum class SbcsRule { kPlain, kPcMixed, kHostMixed };

// Types 1, 4 and 8: one loop, three rules of what counts as unconvertible. A recorded error gives 6107
// even when the target was cut (the caller learns of the lost characters first).
uint32_t sbcsLoop(const PiNlConverter& c, const uint8_t* source, uint8_t* target, uint32_t sourceLength,
                  uint32_t targetLength, NlConvertResult& result, SbcsRule rule) {
    const uint8_t* map = c.sbcsMap();
    // The length reported is what the whole source needs, even when the target is cut: 5 source
    // bytes into a 3-byte target convert 3 and report 5.
    result.targetLength = sourceLength;
    const uint32_t n = sourceLength < targetLength ? sourceLength : targetLength;
    uint32_t rc = n < sourceLength ? kNlTargetTooSmall : 0;
    // Whatever byte 0 maps to doubles as the mark for unconvertible input, so any source byte that
    // yields the same output is taken as an error.
    const uint8_t mark = map[0];
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t out = map[source[i]];
        target[i] = out;
        // The last source byte is exempt from the mark test, so a closing zero byte is no error:
        // in 41 00 the 00 at index 1 passes, while in 00 41 the 00 at index 0 is recorded. The
        // comparison uses sourceLength, not n, so the last byte converted into a cut target gets
        // no exemption. The rules below add their tests without this exemption.
        bool error = out == mark && i + 1 != sourceLength;
        if (rule == SbcsRule::kPcMixed) error = error || out == '?';
        if (rule == SbcsRule::kHostMixed) error = error || source[i] == kShiftOut || source[i] == kShiftIn;
        if (error) rc = PiNlConverter::recordError(i, result);
    }
    c.padSingle(target, sourceLength, targetLength);
    return rc;
}

// The UCS-2 entry of a map of two-byte entries, high byte first.
inline uint16_t entry16(const uint8_t* map, uint32_t index) {
    return static_cast<uint16_t>((map[2 * index] << 8) | map[2 * index + 1]);
}

void sbcsToUnicodeInto(const PiNlConverter& c, const uint8_t* source, uint8_t* target, uint32_t sourceLength,
                       NlConvertResult& result, uint32_t* rc) {
    const uint8_t* map = c.sbcsMap();
    const uint16_t mark = entry16(map, 0);
    // The two output positions of each entry's high and low byte.
    const uint32_t high = c.targetCcsid() == kUtf16Le ? 1 : 0;
    const uint32_t low = 1 - high;
    // Errors are rare: the loop only notes whether one occurred, and the rare pass records them.
    bool any = false;
    for (uint32_t i = 0; i < sourceLength; ++i) {
        const uint8_t* entry = map + 2 * source[i];
        target[2 * i + high] = entry[0];
        target[2 * i + low] = entry[1];
        any |= ((entry[0] << 8) | entry[1]) == mark;
    }
    if (!any) return;
    // Same exemption as in sbcsLoop: the last byte may map to the mark. Writing the bound as i + 1
    // < sourceLength also keeps an empty source from wrapping, which sourceLength - 1 would do.
    for (uint32_t i = 0; i + 1 < sourceLength; ++i) {
        if (entry16(map, source[i]) == mark) *rc = PiNlConverter::recordError(i, result);
    }
}

// The substitute for a unit that no entry holds: 0x7F for a target whose byte 0x20 is U+0020 (ASCII
// based), else 0x3F.
inline uint8_t substituteOf(const uint8_t* reversed) { return entry16(reversed, 0x20) == 0x0020 ? 0x7F : 0x3F; }

// Units read high byte first. The converter's index gives what the search of the reversed entries
// from 0 upwards gives; the search itself serves when the index could not be allocated.
void unicodeToSbcsInto(const PiNlConverter& c, const uint8_t* units, uint8_t* target, uint32_t count,
                       NlConvertResult& result, uint32_t* rc) {
    if (const NlReverseIndex* index = c.reverseIndex()) {
        for (uint32_t i = 0; i < count; ++i) {
            // A slot carries the output byte in its low eight bits and the missing flag above
            // them, so the cast in the next line drops the flag and the test after it reads it.
            // Unlike the table loops above, a missing last unit is recorded too.
            const uint16_t slot = index->slot(static_cast<uint16_t>((units[2 * i] << 8) | units[2 * i + 1]));
            target[i] = static_cast<uint8_t>(slot);
            if ((slot & NlReverseIndex::kMissing) != 0) *rc = PiNlConverter::recordError(i, result);
        }
        return;
    }
    const uint8_t* reversed = c.sbcsMap();
    const uint8_t substitute = substituteOf(reversed);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t unit = static_cast<uint16_t>((units[2 * i] << 8) | units[2 * i + 1]);
        // Wider than a byte on purpose: 256 means that no entry matched. When several entries hold
        // the same unit, the lowest byte wins.
        uint32_t byte = 0;
        while (byte < 256 && entry16(reversed, byte) != unit) ++byte;
        if (byte < 256) {
            target[i] = static_cast<uint8_t>(byte);
        } else {
            target[i] = substitute;
            *rc = PiNlConverter::recordError(i, result);
        }
    }
}

}  // namespace

// Fills count bytes from offset with the pad character. A two-byte pad is written only in whole
// pairs: with count 5 the loop runs for i = 0 and 2, and the fifth byte stays as it was. Any other
// pad length, zero included, writes nothing.
void PiNlConverter::padTail(uint8_t* target, uint32_t offset, uint32_t count) const {
    if (pad_.padLength == 1) {
        std::memset(target + offset, pad_.padBytes[0], count);
    } else if (pad_.padLength == 2) {
        for (uint32_t i = 0; i + 2 <= count; i += 2) {
            target[offset + i] = pad_.padBytes[0];
            target[offset + i + 1] = pad_.padBytes[1];
        }
    }
}

// Takes the end of the target rather than a count. The start < targetLength test must come before
// the subtraction: start 10 with a 4-byte target would wrap to a huge memset. Callers can
// therefore pass the full converted length even when the target was cut.
void PiNlConverter::padSingle(uint8_t* target, uint32_t start, uint32_t targetLength) const {
    if (pad_.padLength != 0 && start < targetLength) std::memset(target + start, pad_.padBytes[0], targetLength - start);
}

uint32_t PiNlConverter::copy(const PiNlConverter& c, const uint8_t* source, uint8_t* target, uint32_t sourceLength,
                             uint32_t targetLength, NlConvertResult& result) {
    result.targetLength = sourceLength;
    const uint32_t n = sourceLength < targetLength ? sourceLength : targetLength;
    // memmove allows source and target to overlap. The zero test keeps the pointers out of the
    // call when there is nothing to move.
    if (n != 0) std::memmove(target, source, n);
    // A pad record holds at most three bytes: there is no four-byte pad.
    if (sourceLength < targetLength) c.padTail(target, sourceLength, targetLength - sourceLength);
    return targetLength < sourceLength ? kNlTargetTooSmall : 0;
}

uint32_t PiNlConverter::sbcsToSbcs(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                   uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    return sbcsLoop(c, source, target, sourceLength, targetLength, result, SbcsRule::kPlain);
}

// Each source byte is mapped by itself, with no pairing of lead and trail bytes, so a double-byte
// character gives two output bytes.
uint32_t PiNlConverter::mixedPcToSbcs(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                      uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    return sbcsLoop(c, source, target, sourceLength, targetLength, result, SbcsRule::kPcMixed);
}

uint32_t PiNlConverter::mixedEbcdicToSbcs(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                          uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    return sbcsLoop(c, source, target, sourceLength, targetLength, result, SbcsRule::kHostMixed);
}

uint32_t PiNlConverter::sbcsToUnicode(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                      uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    // Doubled in 64 bits, because a source of 0x80000000 bytes needs 0x100000000, which 32 bits
    // would turn into 0.
    const uint64_t needed = 2 * static_cast<uint64_t>(sourceLength);
    if (needed > 0xFFFFFFFFu) return kNlNoMemory;
    result.targetLength = static_cast<uint32_t>(needed);
    uint32_t rc = 0;
    if (targetLength >= needed) {
        sbcsToUnicodeInto(c, source, target, sourceLength, result, &rc);
        if (targetLength > needed) c.padTail(target, static_cast<uint32_t>(needed), targetLength - static_cast<uint32_t>(needed));
        return rc;
    }
    // A short target still gets a full conversion, into scratch memory, so the result records
    // errors from the whole source. The return code then differs from sbcsLoop: too small wins
    // over a recorded error. The cut is by bytes, so an odd targetLength ends in half a unit.
    NlScratchBuffer work(static_cast<uint32_t>(needed));
    if (work.data() == nullptr) return kNlNoMemory;
    sbcsToUnicodeInto(c, source, work.data(), sourceLength, result, &rc);
    std::memcpy(target, work.data(), targetLength);
    return kNlTargetTooSmall;
}

// Passes the same substitute that the linear search in unicodeToSbcsInto uses, so a missing unit
// should give the same byte on either path. Change the two together.
std::unique_ptr<NlReverseIndex> nlBuildReverseIndex(const uint8_t* reversed) {
    return NlReverseIndex::build(reversed, substituteOf(reversed));
}

uint32_t PiNlConverter::unicodeToSbcs(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                      uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    // Counts whole units; an odd last source byte is ignored.
    const uint32_t n = sourceLength / 2;
    result.targetLength = n;
    const uint8_t* units = source;
    // Declared at function level because units points into it until the conversion ends. Only 1202
    // needs the swap, since unicodeToSbcsInto reads the high byte first; other sources are read in
    // place.
    NlScratchBuffer swapped(c.sourceCcsid() == kUtf16Le ? 2 * n : 0);
    if (c.sourceCcsid() == kUtf16Le) {
        if (swapped.data() == nullptr) return kNlNoMemory;
        for (uint32_t i = 0; i < n; ++i) {
            swapped.data()[2 * i] = source[2 * i + 1];
            swapped.data()[2 * i + 1] = source[2 * i];
        }
        units = swapped.data();
    }
    uint32_t rc = 0;
    if (targetLength >= n) {
        unicodeToSbcsInto(c, units, target, n, result, &rc);
        c.padSingle(target, n, targetLength);
        return rc;
    }
    // As in sbcsToUnicode, all n units are converted so that errors past the cut are recorded too,
    // then the first targetLength bytes are handed over. Here n exceeds targetLength, so the
    // scratch size is never zero.
    NlScratchBuffer work(n);
    if (work.data() == nullptr) return kNlNoMemory;
    unicodeToSbcsInto(c, units, work.data(), n, result, &rc);
    std::memcpy(target, work.data(), targetLength);
    return kNlTargetTooSmall;
}
