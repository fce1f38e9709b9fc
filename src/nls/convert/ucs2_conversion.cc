/*
 * Converts in two stages: the source is first decoded into a working vector of 16-bit units, then
 * the units are measured against the target and written out high byte first. The target is not
 * touched until the whole text is decoded and known to fit. The vector sits in a holder whose
 * destructor wipes it, so the error returns clear it too.
 */
#include "nls/convert/ucs2_conversion.h"

#include <cstring>
#include <vector>

#include "nls/convert/ebcdic_us_table.h"
#include "os/code_pages.h"
#include "platform/client_code_pages.h"
#include "platform/wiped_bytes.h"

namespace hlx::nls {
namespace {

// Wipes the characters on every way out.
struct WipedUnits {
    std::vector<char16_t> units;
    ~WipedUnits() {
        hlx::platform::wipeText(units);
    }
};

// The characters of an ANSI text; false when it holds an invalid byte sequence.
bool decodeAnsi(const uint8_t* source, uint32_t sourceLength, WipedUnits* out) {
    // Empty text has to succeed here, because a count of 0 from the call below is taken as a
    // failure.
    if (sourceLength == 0) return true;
    if (sourceLength > 0x7FFFFFFF) return false;
    const uint32_t codePage = hlx::platform::clientAnsiCodePage();
    // One character per byte at most, in every supported code page.
    out->units.resize(sourceLength);
    // The vector gets its full size before any character is stored, so it never reallocates and
    // leaves an unwiped copy behind.
    const int32_t count = hlx::os::multiByteToWideChar(codePage, hlx::os::kMbErrInvalidChars,
                                                       reinterpret_cast<const char*>(source),
                                                       static_cast<int32_t>(sourceLength), out->units.data(),
                                                       static_cast<int32_t>(sourceLength));
    if (count <= 0) return false;
    out->units.resize(static_cast<size_t>(count));
    return true;
}

}  // namespace

uint32_t convertToUcs2(uint32_t sourceCcsid, const uint8_t* source, uint32_t sourceLength, uint8_t* target,
                       uint32_t targetLength, Ucs2Fill fill, uint32_t* produced) {
    *produced = 0;
    WipedUnits text;
    if (sourceCcsid == kCcsidEbcdicUs) {
        text.units.resize(sourceLength);
        for (uint32_t i = 0; i < sourceLength; ++i) text.units[i] = kEbcdicUsCharacters[source[i]];
    } else if (sourceCcsid == kCcsidProcessAnsi) {
        if (!decodeAnsi(source, sourceLength, &text)) return kConvertSubstituted;
    } else {
        return kConvertUnsupported;
    }

    // Computed in 64 bits, since doubling 0x80000000 units in 32 bits would give 0 and pass the
    // size check.
    const uint64_t needed = 2 * static_cast<uint64_t>(text.units.size());
    if (needed > targetLength) {
        *produced = needed > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(needed);
        return kConvertTargetTooSmall;
    }
    uint32_t at = 0;
    for (char16_t unit : text.units) {
        target[at++] = static_cast<uint8_t>(unit >> 8);
        target[at++] = static_cast<uint8_t>(unit);
    }
    // The text ends at an even offset, so even positions take 00 and odd ones 20: three characters
    // in a 10-byte target leave bytes 6 to 9 as 00 20 00 20.
    if (fill == Ucs2Fill::kBlanks) {
        for (; at < targetLength; ++at) target[at] = (at % 2 == 0) ? 0x00 : 0x20;
    }
    *produced = at;
    return 0;
}

}  // namespace hlx::nls
