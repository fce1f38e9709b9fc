// UTF-8 to and from UCS-2, and PC mixed text to and from UCS-2, through the Windows code-page calls.
//
// The Windows calls work on 16-bit units in machine order; the routines read and write UCS-2 bytes in
// an explicit order (high byte first for 13488, 1200 and 61952, low byte first for 1202) through a
// unit buffer of their own, never by taking a byte buffer as units.
#include <cstring>
#include <memory>
#include <new>

#include "nls/convert/nl_convert_codes.h"
#include "nls/convert/nl_dbcs_lookup.h"
#include "nls/convert/nl_scratch_buffer.h"
#include "nls/convert/nl_unicode_steps.h"
#include "nls/convert/pi_nl_converter.h"
#include "os/code_pages.h"
#include "os/last_error.h"
#include "os/win_errors.h"
#include "service/error_handles.h"
#include "service/trace_stream.h"

namespace err = hlx::os::err;
using hlx::os::BOOL;
using hlx::os::kFalse;

namespace {

constexpr uint32_t kCodePageUtf8 = 65001;
constexpr uint32_t kCodePageGb18030 = 54936;

bool isHighFirst(uint32_t ccsid) {
    return ccsid == 13488 || ccsid == 61952 || ccsid == 1200;
}

// UTF-16 units in machine order: inline up to 128, on the heap beyond.
class UnitBuffer {
  public:
    static constexpr uint32_t kInline = 128;
    bool reserve(uint32_t units) {
        if (units <= kInline || units <= capacity_) return true;
        heap_.reset(new (std::nothrow) char16_t[units]);
        capacity_ = heap_ != nullptr ? units : 0;
        return heap_ != nullptr;
    }
    char16_t* data() { return heap_ != nullptr ? heap_.get() : inline_; }

  private:
    char16_t inline_[kInline];
    std::unique_ptr<char16_t[]> heap_;
    uint32_t capacity_ = 0;
};

void putUnits(const char16_t* units, uint32_t count, uint8_t* target, bool highFirst) {
    const uint32_t high = highFirst ? 0 : 1;
    for (uint32_t i = 0; i < count; ++i) {
        target[2 * i + high] = static_cast<uint8_t>(units[i] >> 8);
        target[2 * i + 1 - high] = static_cast<uint8_t>(units[i]);
    }
}

void getUnits(const uint8_t* source, uint32_t count, char16_t* units, bool highFirst) {
    const uint32_t high = highFirst ? 0 : 1;
    for (uint32_t i = 0; i < count; ++i) {
        units[i] = static_cast<char16_t>((source[2 * i + high] << 8) | source[2 * i + 1 - high]);
    }
}

// What MultiByteToWideChar gave: its error (0 for success), the units placed in the buffer and the
// units the whole text needs.
struct Decoded {
    uint32_t error;
    uint32_t units;
    uint32_t needed;
};

// Decodes into at most `capacity` units. A text that does not fit is decoded whole into the buffer
// and its first `capacity` units are taken (a size query of the call alone would leave nothing
// written); 122 with the units needed.
Decoded decode(uint32_t codePage, const uint8_t* source, uint32_t sourceLength, uint32_t capacity,
               UnitBuffer& buffer) {
    const auto* text = reinterpret_cast<const char*>(source);
    const int32_t length = static_cast<int32_t>(sourceLength);
    if (sourceLength > 0x7FFFFFFF) return {err::kInvalidParameter, 0, 0};
    if (capacity > 0) {
        if (!buffer.reserve(capacity)) return {err::kNotEnoughMemory, 0, 0};
        const int32_t n =
            hlx::os::multiByteToWideChar(codePage, 0, text, length, buffer.data(),
                                         static_cast<int32_t>(capacity < 0x7FFFFFFF ? capacity : 0x7FFFFFFF));
        if (n > 0) return {0, static_cast<uint32_t>(n), static_cast<uint32_t>(n)};
        if (hlx::os::getLastError() != err::kInsufficientBuffer) return {hlx::os::getLastError(), 0, 0};
    }
    const int32_t needed = hlx::os::multiByteToWideChar(codePage, 0, text, length, nullptr, 0);
    if (needed <= 0) return {hlx::os::getLastError(), 0, 0};
    if (capacity == 0) return {err::kInsufficientBuffer, 0, static_cast<uint32_t>(needed)};
    if (!buffer.reserve(static_cast<uint32_t>(needed))) return {err::kNotEnoughMemory, 0, 0};
    hlx::os::multiByteToWideChar(codePage, 0, text, length, buffer.data(), needed);
    return {err::kInsufficientBuffer, capacity, static_cast<uint32_t>(needed)};
}

// What WideCharToMultiByte gave: its error (0 for success), the bytes written and the bytes needed.
struct Encoded {
    uint32_t error;
    uint32_t bytes;
    uint32_t needed;
};

// A target that is too small holds the whole characters that fit (the call writes them before it
// fails); a target of 0 bytes is a size query of the call, taken as 122.
Encoded encode(uint32_t codePage, const char16_t* units, uint32_t count, uint8_t* target,
               uint32_t targetLength, BOOL* usedDefault) {
    auto* out = reinterpret_cast<char*>(target);
    const int32_t n = static_cast<int32_t>(count);
    const int32_t room = static_cast<int32_t>(targetLength < 0x7FFFFFFF ? targetLength : 0x7FFFFFFF);
    if (room > 0) {
        const int32_t written =
            hlx::os::wideCharToMultiByte(codePage, 0, units, n, out, room, nullptr, usedDefault);
        if (written > 0) return {0, static_cast<uint32_t>(written), static_cast<uint32_t>(written)};
        if (hlx::os::getLastError() != err::kInsufficientBuffer) return {hlx::os::getLastError(), 0, 0};
    }
    const int32_t needed = hlx::os::wideCharToMultiByte(codePage, 0, units, n, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {hlx::os::getLastError(), 0, 0};
    return {err::kInsufficientBuffer, 0, static_cast<uint32_t>(needed)};
}

// The code of a Windows error that left nothing converted: 122 -> 111; 87 -> 0 for an empty source,
// else 6101 with message 930; 8 -> 8; any other error as it is.
uint32_t windowsFailure(uint32_t error, uint32_t sourceLength) {
    switch (error) {
        case err::kInsufficientBuffer:
            return kNlTargetTooSmall;
        case err::kNotEnoughMemory:
            return kNlNoMemory;
        case err::kInvalidParameter:
            if (sourceLength == 0) return 0;
            logNlMessage(kNlMsgWindowsConversion, 2, 0, toDec(error), nullptr, nullptr, nullptr, nullptr);
            return kNlUnsupported;
        default:
            return error;
    }
}

}  // namespace

uint32_t nlUtf8ToUcs2(const uint8_t* source, uint8_t* target, uint32_t sourceLength, uint32_t targetLength,
                      uint32_t* outLength, bool swap) {
    UnitBuffer units;
    *outLength = 0;
    const Decoded d = decode(kCodePageUtf8, source, sourceLength, targetLength / 2, units);
    if (d.error != 0 && d.error != err::kInsufficientBuffer) return windowsFailure(d.error, sourceLength);
    putUnits(units.data(), d.units, target, swap);
    *outLength = 2 * d.needed;
    return d.error == 0 ? 0 : kNlTargetTooSmall;
}

uint32_t nlUcs2ToUtf8(const uint8_t* source, uint8_t* target, uint32_t sourceLength, uint32_t targetLength,
                      uint32_t* outLength, bool swap) {
    const uint32_t count = sourceLength / 2;
    UnitBuffer units;
    if (!units.reserve(count)) return kNlNoMemory;
    getUnits(source, count, units.data(), swap);
    const Encoded e = encode(kCodePageUtf8, units.data(), count, target, targetLength, nullptr);
    if (e.error == err::kInsufficientBuffer) {
        *outLength = e.needed;
        return kNlTargetTooSmall;
    }
    *outLength = e.bytes;
    if (e.error == err::kNotEnoughMemory) return kNlNoMemory;
    return 0;
}

uint32_t PiNlConverter::unicodeToUtf8(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                      uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    const uint32_t rc = nlUcs2ToUtf8(source, target, sourceLength, targetLength, &result.targetLength,
                                     isHighFirst(c.sourceCcsid()));
    if (rc == 0) c.padSingle(target, result.targetLength, targetLength);
    return rc;
}

uint32_t PiNlConverter::utf8ToUnicode(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                      uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result) {
    const uint32_t rc = nlUtf8ToUcs2(source, target, sourceLength, targetLength, &result.targetLength,
                                     isHighFirst(c.targetCcsid()));
    if (rc == 0 && result.targetLength < targetLength) {
        c.padTail(target, result.targetLength, targetLength - result.targetLength);
    }
    return rc;
}

uint32_t PiNlConverter::mixedPcToUnicode(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                         uint32_t sourceLength, uint32_t targetLength,
                                         NlConvertResult& result) {
    UnitBuffer units;
    Decoded d = decode(c.sourceCodePage(), source, sourceLength, targetLength / 2, units);
    if (d.error != 0 && d.error != err::kInsufficientBuffer) {
        // An empty source converts to nothing and is padded.
        const uint32_t rc = windowsFailure(d.error, sourceLength);
        if (rc != 0) return rc;
        d = Decoded{0, 0, 0};
    }
    uint32_t rc = d.error == 0 ? 0 : kNlTargetTooSmall;
    const uint32_t produced = 2 * d.units;
    if (c.korean() != 0) {
        // The Korean form through the component (13488 -> 61952).
        const PiNlConverter* component = c.firstComponent();
        if (component == nullptr || component->status() != 0) return kNlUnsupported;
        NlScratchBuffer work(produced);
        if (work.data() == nullptr) return kNlNoMemory;
        putUnits(units.data(), d.units, work.data(), true);
        const uint32_t step = component->convert(work.data(), target, produced, produced, &result);
        if (rc == 0) rc = step;
    } else {
        putUnits(units.data(), d.units, target, c.targetCodePage() != hlx::nls::kCcsidUtf16Le);
    }
    result.targetLength = 2 * d.needed;
    if (rc != 0 && rc != kNlSubstituted) return rc;
    c.padTail(target, produced, targetLength - produced);
    return rc;
}

uint32_t PiNlConverter::unicodeToMixedPc(const PiNlConverter& c, const uint8_t* source, uint8_t* target,
                                         uint32_t sourceLength, uint32_t targetLength,
                                         NlConvertResult& result) {
    const uint32_t count = sourceLength / 2;
    UnitBuffer units;
    if (!units.reserve(count)) return kNlNoMemory;
    if (c.korean() != 0) {
        // From the Korean form through the component (61952 -> 13488).
        const PiNlConverter* component = c.firstComponent();
        if (component == nullptr || component->status() != 0) return kNlUnsupported;
        NlScratchBuffer work(sourceLength);
        if (work.data() == nullptr) return kNlNoMemory;
        NlConvertResult step{0, 0, 0, result.errorObject};
        component->convert(source, work.data(), sourceLength, sourceLength, &step);
        getUnits(work.data(), count, units.data(), true);
    } else {
        getUnits(source, count, units.data(), c.sourceCodePage() != hlx::nls::kCcsidUtf16Le);
    }
    BOOL usedDefault = kFalse;
    const bool flagged = c.targetCodePage() != kCodePageGb18030;
    const Encoded e = encode(c.targetCodePage(), units.data(), count, target, targetLength,
                             flagged ? &usedDefault : nullptr);
    if (e.error != 0) {
        const uint32_t rc = windowsFailure(e.error, sourceLength);
        if (rc == kNlTargetTooSmall) result.targetLength = e.needed;
        if (rc == 0) c.padTail(target, 0, targetLength);
        return rc;
    }
    result.targetLength = e.bytes;
    c.padTail(target, e.bytes, targetLength - e.bytes);
    return usedDefault != kFalse ? kNlSubstituted : 0;
}
