// The routines over a double-byte table: PC mixed to host mixed, host mixed to PC mixed and to UCS-2,
// UCS-2 to host mixed, double-byte text without shift codes, and UCS-2 to UCS-2 ({13488, 61952}, and
// the byte swap of 1202).
#include <cstring>

#include "nls/convert/nl_convert_codes.h"
#include "nls/convert/nl_dbcs_lookup.h"
#include "nls/convert/pi_nl_converter.h"

using hlx::nls::DbcsLookup;
using hlx::nls::kCcsidUtf16Le;
using hlx::nls::kEbcdicBlank;
using hlx::nls::kShiftIn;
using hlx::nls::kShiftOut;

namespace {

// Writes host mixed text into a target of fixed length. Every byte is counted whether or not it fits,
// so the count is the length the whole text needs. A double-byte character is written only with room
// for itself and the shift-in that must follow it; without that room the run is closed (shift-in,
// then a blank if it fits) and nothing more is written.
class MixedWriter {
  public:
    MixedWriter(uint8_t* target, uint32_t targetLength) : target_(target), length_(targetLength) {}

    // Closes an open run first, so the byte that follows a run counts as two. inRun_ is cleared
    // even when the shift-in does not fit, which keeps count_ right after an overflow.
    void single(uint8_t byte) {
        if (inRun_) {
            put(kShiftIn);
            inRun_ = false;
        }
        put(byte);
    }
    // Opens a run when none is open, then stores the pair. The smallest target that takes a first
    // double-byte character has 4 bytes: shift-out, two bytes, shift-in. With 3 bytes the
    // shift-out goes in, room is 2, and the target ends up as shift-out, shift-in, blank.
    void dbcs(uint16_t value) {
        if (!inRun_) {
            const uint32_t room = length_ - written_;
            if (room >= 2) {
                target_[written_++] = kShiftOut;
            } else if (room == 1) {
                // A shift-out in the last byte could never be closed, so a blank goes there. The
                // room check below then finds 0 and sets overflow_.
                target_[written_++] = kEbcdicBlank;
            } else {
                overflow_ = true;
            }
            // The shift-out is counted and the run marked open whatever was stored above, so the
            // later shift-in is counted too and count_ stays the length a large enough target
            // would use.
            ++count_;
            inRun_ = true;
        }
        const uint32_t room = length_ - written_;
        // Three bytes are the pair and its shift-in. A second character in a 5-byte target finds 3
        // written and 2 left: it stores shift-in and blank, and the text ends with 111 and a
        // needed length of 1 + 2 + 2 + 1 = 6.
        if (room < 3) {
            if (room >= 1) target_[written_] = kShiftIn;
            if (room >= 2) target_[written_ + 1] = kEbcdicBlank;
            // Leaves no room, so that a shorter character coming later cannot land behind the
            // closed run.
            written_ = length_;
            overflow_ = true;
        } else {
            target_[written_] = static_cast<uint8_t>(value >> 8);
            target_[written_ + 1] = static_cast<uint8_t>(value);
            // At least one byte is still free here, so the shift-in of an open run fits as long as
            // nothing has overflowed.
            written_ += 2;
        }
        count_ += 2;
    }
    bool inRun() const { return inRun_; }
    // Closes an open run; 111 on overflow, else `rc`, the tail padded when nothing overflowed.
    uint32_t finish(const PiNlConverter& c, uint32_t rc, NlConvertResult& result) {
        if (inRun_) put(kShiftIn);
        // Without overflow count_ equals written_. The padding added below is not part of the
        // reported length.
        result.targetLength = count_;
        if (overflow_) return kNlTargetTooSmall;
        c.padTail(target_, written_, length_ - written_);
        return rc;
    }
    // Bytes still free, with nothing held back for the shift-in that an open run owes; the caller
    // has to allow for it.
    uint32_t room() const { return length_ - written_; }

  private:
    void put(uint8_t byte) {
        if (written_ < length_) {
            target_[written_++] = byte;
        } else {
            // A byte is refused only when written_ has reached length_, so nothing after it can be
            // stored either, while count_ goes on growing.
            overflow_ = true;
        }
        ++count_;
    }

    uint8_t* target_;
    uint32_t length_;
    uint32_t written_ = 0;
    uint32_t count_ = 0;
    bool inRun_ = false;
    // Once set it stays set, and written_ equals length_ from then on.
    bool overflow_ = false;
};

// The byte that stands for U+005C (reverse solidus) in the single-byte part of a host mixed CCSID.
uint8_t reverseSolidusByte(uint32_t ccsid) {
    // Needed when the double-byte table has no value for U+005C. A CCSID that is not listed gets
    // 0xB2.
    switch (ccsid) {
        case 834:
        case 835:
        case 933:
        case 937:
        case 1364:
        case 4930:
            return 0xE0;
        case 930:
        case 5026:
            return 0x5B;
        default:
            return 0xB2;
    }
}

// The index counts units, not bytes. The bytes 41 00 give 0x0041 with lowFirst and 0x4100 without
// it.
inline uint16_t unitAt(const uint8_t* source, uint32_t index, bool lowFirst) {
    const uint8_t a = source[2 * index];
    const uint8_t b = source[2 * index + 1];
    return lowFirst ? static_cast<uint16_t>((b << 8) | a) : static_cast<uint16_t>((a << 8) | b);
}

// Host mixed text to one byte (PC mixed) or one UCS-2 unit per single-byte character.
template <uint32_t kUnitBytes>
uint32_t mixedEbcdicToWide(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                           uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    // Shift codes steer the loop and are neither written nor counted: shift-out, one pair and
    // shift-in are 4 source bytes and give 2 target bytes. After an overflow the loop runs on to
    // the end of the source, to count the full length and record further errors.
    const DbcsLookup lookup(c);
    const uint8_t* map = c.sbcsMap();
    const uint8_t* mark = map;
    uint32_t written = 0, count = 0, rc = 0;
    bool inRun = false, overflow = false, cut = false;
    uint32_t i = 0;
    while (i < sourceLength) {
        const uint8_t byte = source[i];
        // Shift codes depend on the state: outside a run a shift-in goes through the map like any
        // other byte, and inside a run a shift-out is taken as the first byte of a pair.
        if (!inRun) {
            if (byte == kShiftOut) {
                inRun = true;
                ++i;
                continue;
            }
            const uint8_t* entry = map + kUnitBytes * byte;
            if (std::memcmp(entry, mark, kUnitBytes) == 0 && sourceLength - i >= 2 &&
                targetLength - written >= 2) {
                rc = PiNlConverter::recordError(i, result);
            }
            if (targetLength - written >= kUnitBytes) {
                std::memcpy(target + written, entry, kUnitBytes);
                written += kUnitBytes;
            } else {
                overflow = true;
            }
            count += kUnitBytes;
            ++i;
            continue;
        }
        if (byte == kShiftIn) {
            inRun = false;
            ++i;
            continue;
        }
        // A run that ends on half a pair stops the loop. The stray byte adds nothing to count, and
        // the check comes before the lookup because that reads source[i + 1].
        if (sourceLength - i < 2) {
            PiNlConverter::recordError(i, result);
            cut = true;
            break;
        }
        const uint16_t value = lookup(byte, source[i + 1]);
        if (lookup.unconvertible(value)) rc = PiNlConverter::recordError(i, result);
        if (targetLength - written >= 2) {
            target[written] = static_cast<uint8_t>(value >> 8);
            target[written + 1] = static_cast<uint8_t>(value);
            written += 2;
        } else {
            // With one-byte units a single free byte could otherwise take a later single-byte
            // character, which would then stand in the place of the pair that did not fit.
            written = targetLength;
            overflow = true;
        }
        count += 2;
        i += 2;
    }
    result.targetLength = count;
    // Units are built high byte first and turned round here in one go. This must come before
    // padTail, or the pad bytes would be swapped as well.
    if (kUnitBytes == 2 && c.targetCcsid() == kCcsidUtf16Le) hlx::nls::swapPairs(target, written);
    // A target that is too small outranks a cut pair, and neither case pads the tail.
    if (overflow) return kNlTargetTooSmall;
    if (cut) return kNlDbcsCut;
    c.padTail(target, written, targetLength - written);
    return rc;
}

// Says which side `pairs` may swap; the swap happens only if the CCSID of that side is
// kCcsidUtf16Le.
enum class PairOrder { kAsStored, kSwapOutput, kSwapInput };

// Double-byte text without shift codes, pair by pair.
uint32_t pairs(const PiNlConverter& c, const uint8_t* source, uint8_t* target, uint32_t sourceLength,
               uint32_t targetLength, NlConvertResult& result, PairOrder order) {
    const DbcsLookup lookup(c);
    const bool cutShort = sourceLength > targetLength;
    // Rounded down to whole pairs. A 10-byte source and a 7-byte target convert 6 bytes and report
    // 10 with 111; a 5-byte source and an 8-byte target convert 4 and pad the other 4.
    const uint32_t n = (cutShort ? targetLength : sourceLength) & ~1u;
    const bool swapIn = order == PairOrder::kSwapInput && c.sourceCcsid() == kCcsidUtf16Le;
    const bool swapOut = order == PairOrder::kSwapOutput && c.targetCcsid() == kCcsidUtf16Le;
    uint32_t rc = 0;
    for (uint32_t i = 0; i < n; i += 2) {
        // Both source bytes are read before the target is written, and the lookup is given the
        // high byte first whatever the stored order.
        const uint8_t first = swapIn ? source[i + 1] : source[i];
        const uint8_t second = swapIn ? source[i] : source[i + 1];
        const uint16_t value = lookup(first, second);
        if (lookup.unconvertible(value)) rc = PiNlConverter::recordError(i, result);
        target[i + (swapOut ? 1 : 0)] = static_cast<uint8_t>(value >> 8);
        target[i + (swapOut ? 0 : 1)] = static_cast<uint8_t>(value);
    }
    // Each pair gives exactly one pair, so the source length is also the length needed.
    if (cutShort) {
        result.targetLength = sourceLength;
        return kNlTargetTooSmall;
    }
    result.targetLength = n;
    c.padTail(target, n, targetLength - n);
    return rc;
}

}  // namespace

uint32_t PiNlConverter::mixedPcToMixedEbcdic(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                             uint32_t sourceLength, uint32_t targetLength,
                                             NlConvertResult& result) {
    const DbcsLookup lookup(c);
    const uint8_t* map = c.sbcsMap();
    MixedWriter out(target, targetLength);
    uint32_t rc = 0;
    uint32_t i = 0;
    while (i < sourceLength) {
        const uint8_t byte = source[i];
        // A lead byte at the very end has no partner and is converted as a single byte, which also
        // keeps the lookup below from reading past the source. One single, two pairs and one
        // single, 6 bytes, become 1 + 1 + 4 + 1 + 1 = 8 with the shift codes.
        if (!lookup.hasLead(byte) || i + 1 == sourceLength) {
            const uint8_t converted = map[byte];
            // The room rule counts the shift-in that leaving a run writes first.
            const uint32_t room = out.room() - (out.inRun() && out.room() > 0 ? 1 : 0);
            if (converted == map[0] && sourceLength - i >= 2 && room >= 2) rc = recordError(i, result);
            out.single(converted);
            ++i;
            continue;
        }
        const uint16_t value = lookup(byte, source[i + 1]);
        if (lookup.unconvertible(value)) rc = recordError(i, result);
        out.dbcs(value);
        i += 2;
    }
    return out.finish(c, rc, result);
}

uint32_t PiNlConverter::mixedEbcdicToMixedPc(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                             uint32_t sourceLength, uint32_t targetLength,
                                             NlConvertResult& result) {
    return mixedEbcdicToWide<1>(c, source, target, sourceLength, targetLength, result);
}

uint32_t PiNlConverter::mixedEbcdicToUnicode(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                             uint32_t sourceLength, uint32_t targetLength,
                                             NlConvertResult& result) {
    return mixedEbcdicToWide<2>(c, source, target, sourceLength, targetLength, result);
}

uint32_t PiNlConverter::unicodeToMixedEbcdic(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                             uint32_t sourceLength, uint32_t targetLength,
                                             NlConvertResult& result) {
    const PiNlConverter* component = c.firstComponent();
    // The single-byte part of the target comes from the component, so without a usable one nothing
    // is written and result is left untouched.
    if (component == nullptr || component->status() != 0 || component->table() == nullptr)
        return kNlUnsupported;
    // The component's map: the UCS-2 value of each single-byte character of the target.
    const uint8_t* singles = component->sbcsMap();
    // Two bytes an entry after taking 6 off the table length: a length of 518 gives 256 entries.
    const uint32_t singleCount = (component->table()->tableLength() - 6) / 2;
    const DbcsLookup lookup(c);
    const uint8_t solidus = reverseSolidusByte(c.targetCcsid());
    const bool lowFirst = c.sourceCcsid() == kCcsidUtf16Le;
    MixedWriter out(target, targetLength);
    uint32_t rc = 0;
    const uint32_t units = sourceLength / 2;
    for (uint32_t u = 0; u < units; ++u) {
        const uint16_t unit = unitAt(source, u, lowFirst);
        const uint16_t value = lookup(static_cast<uint8_t>(unit >> 8), static_cast<uint8_t>(unit));
        // The double-byte table is asked first, so a character found in both tables is written as
        // a pair.
        if (!lookup.unconvertible(value)) {
            out.dbcs(value);
            continue;
        }
        // Settled before the search, so the fixed byte wins over whatever the component's map
        // holds for this character.
        if (unit == 0x005C) {
            out.single(solidus);
            continue;
        }
        // A linear search whose index is the host byte itself; if two bytes map to the same unit,
        // the lower one is used.
        uint32_t byte = 0;
        while (byte < singleCount && ((singles[2 * byte] << 8) | singles[2 * byte + 1]) != unit) ++byte;
        if (byte < singleCount) {
            out.single(static_cast<uint8_t>(byte));
            continue;
        }
        // The error position is a byte offset into the source, hence twice the unit index.
        rc = recordError(2 * u, result);
        // The substitute keeps the current state: in a run the table's own unconvertible value
        // goes out as a pair, outside it the single byte 0x6F, so no shift code is spent on it.
        if (out.inRun()) {
            out.dbcs(value);
        } else {
            out.single(0x6F);
        }
    }
    return out.finish(c, rc, result);
}

uint32_t PiNlConverter::dbcsToDbcs(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                   uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    return pairs(c, source, target, sourceLength, targetLength, result, PairOrder::kAsStored);
}

uint32_t PiNlConverter::dbcsEbcdicToUnicode(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                            uint32_t sourceLength, uint32_t targetLength,
                                            NlConvertResult& result) {
    return pairs(c, source, target, sourceLength, targetLength, result, PairOrder::kSwapOutput);
}

uint32_t PiNlConverter::unicodeToDbcsEbcdic(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                            uint32_t sourceLength, uint32_t targetLength,
                                            NlConvertResult& result) {
    return pairs(c, source, target, sourceLength, targetLength, result, PairOrder::kSwapInput);
}

uint32_t PiNlConverter::unicodeToUnicode(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                         uint32_t sourceLength, uint32_t targetLength,
                                         NlConvertResult& result) {
    const bool cutShort = sourceLength > targetLength;
    const uint32_t n = (cutShort ? targetLength : sourceLength) & ~1u;
    // With no table the conversion is a plain byte swap, 00 41 to 41 00.
    if (c.sourceCcsid() == kCcsidUtf16Le || c.targetCcsid() == kCcsidUtf16Le || c.tableData() == nullptr) {
        for (uint32_t i = 0; i < n; i += 2) {
            // Saved first, so the swap also works when source and target are the same buffer.
            const uint8_t high = source[i];
            target[i] = source[i + 1];
            target[i + 1] = high;
        }
    } else {
        const DbcsLookup lookup(c);
        for (uint32_t i = 0; i < n; i += 2) {
            // A unit whose high byte has no entry in the table is passed through unchanged, and
            // this routine records no errors.
            if (lookup.hasLead(source[i])) {
                const uint16_t value = lookup(source[i], source[i + 1]);
                target[i] = static_cast<uint8_t>(value >> 8);
                target[i + 1] = static_cast<uint8_t>(value);
            } else {
                std::memmove(target + i, source + i, 2);
            }
        }
    }
    if (cutShort) {
        result.targetLength = sourceLength;
        return kNlTargetTooSmall;
    }
    result.targetLength = n;
    c.padTail(target, n, targetLength - n);
    return 0;
}
