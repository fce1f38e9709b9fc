// The converter calls of the hlxNL_ family. A converter handle is the 32-bit number of a converter in
// the process-wide cache (PiNlConverter::handleOf): the cache is append-only until unload, so a handle
// stays valid and names the same converter for the life of the process, and deleting one frees
// nothing. A code that a conversion returns carries the converter's own messages (2001 for 6101, 2007
// for 6107); the frame adds none to it.
#include "nls/convert/nl_convert_result.h"
#include "nls/convert/nl_pad_record.h"
#include "nls/convert/pi_nl_converter.h"
#include "nls/nl_api_text.h"
#include "nls/nls_codes.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"

namespace {

using hlx::nls::reportNl;
using hlx::nls::resetCallerError;
using hlx::nls::rc::kBadPadLength;
using hlx::nls::rc::kBadShiftFlag;
using hlx::nls::rc::kInvalidHandle;
using hlx::nls::rc::kNoConverter;
using hlx::nls::rc::kNullPointer;

constexpr uint32_t kUcs2BigEndianName = 1200;
constexpr uint32_t kUcs2LowByteFirst = 1202;

uint32_t plainCcsid(uint32_t ccsid) { return ccsid == kUcs2BigEndianName ? kUcs2LowByteFirst : ccsid; }

void tracePair(uint32_t source, uint32_t target) {
    if (dTraceNLS.isActive()) dTraceNLS << "NL scp=" << source << " tcp=" << target << std::endl;
}

// Runs the conversion and writes the out values that are not null.
uint32_t runConversion(const PiNlConverter& converter, uint32_t sourceLength, uint32_t targetLength,
                       const uint8_t* source, uint8_t* target, uint32_t* errorCount, uint32_t* firstErrorIndex,
                       uint32_t* producedLength, SvMessage* error) {
    NlConvertResult result{0, 0, 0, error};
    const uint32_t rc = converter.convert(source, target, sourceLength, targetLength, &result);
    if (errorCount != nullptr) *errorCount = result.errorCount;
    if (firstErrorIndex != nullptr) *firstErrorIndex = result.firstErrorIndex;
    if (producedLength != nullptr) *producedLength = result.targetLength;
    return rc;
}

}  // namespace

uint32_t hlxNL_CreateConverterEx(uint32_t sourceCcsid, uint32_t targetCcsid, uint32_t* converter,
                                 uint32_t errorHandle, uint32_t shiftFlag, uint32_t padLength,
                                 const uint8_t* padBytes) {
    hlx::service::CallFrameRc frame(dTraceNLS, "hlxNL_CreateConverterEx");
    return traced(frame, [&]() -> uint32_t {
        SvMessage* error = resetCallerError(errorHandle);
        tracePair(sourceCcsid, targetCcsid);
        if (shiftFlag >= 2) return reportNl(error, kBadShiftFlag);
        if (padLength >= 3) return reportNl(error, kBadPadLength);
        if (padLength != 0 && padBytes == nullptr) return reportNl(error, kNullPointer);
        if (converter == nullptr) return reportNl(error, kNullPointer);
        const NlPadRecord pad = nlPadRecordFor(padBytes, padLength);
        const PiNlConverter* shared =
            PiNlConverter::getConverter(sourceCcsid, targetCcsid, shiftFlag != 0 ? 1 : 0, pad, nullptr, 0);
        *converter = PiNlConverter::handleOf(shared);
        if (*converter == 0) return reportNl(error, kNoConverter);
        return 0;
    });
}

uint32_t hlxNL_CreateConverter(uint32_t sourceCcsid, uint32_t targetCcsid, uint32_t* converter, uint32_t errorHandle,
                               uint32_t shiftFlag, uint32_t padLength, const uint8_t* padBytes) {
    return hlxNL_CreateConverterEx(plainCcsid(sourceCcsid), plainCcsid(targetCcsid), converter, errorHandle,
                                   shiftFlag, padLength, padBytes);
}

uint32_t hlxNL_Convert(uint32_t converter, uint32_t sourceLength, uint32_t targetLength, const uint8_t* source,
                       uint8_t* target, uint32_t* errorCount, uint32_t* firstErrorIndex, uint32_t* producedLength,
                       uint32_t errorHandle) {
    hlx::service::CallFrameRc frame(dTraceNLS, "hlxNL_Convert");
    return traced(frame, [&]() -> uint32_t {
        SvMessage* error = resetCallerError(errorHandle);
        // The handle is a position in the cache: it names a cached converter or none.
        const PiNlConverter* shared = PiNlConverter::fromHandle(converter);
        if (shared == nullptr) return reportNl(error, kInvalidHandle);
        if (source == nullptr || target == nullptr) return reportNl(error, kNullPointer);
        return runConversion(*shared, sourceLength, targetLength, source, target, errorCount, firstErrorIndex,
                             producedLength, error);
    });
}

uint32_t hlxNL_ConvertCodePagesEx(uint32_t sourceCcsid, uint32_t targetCcsid, uint32_t sourceLength,
                                  uint32_t targetLength, const uint8_t* source, uint8_t* target, uint32_t* errorCount,
                                  uint32_t* firstErrorIndex, uint32_t* producedLength, uint32_t errorHandle) {
    hlx::service::CallFrameRc frame(dTraceNLS, "hlxNL_ConvertCodePagesEx");
    return traced(frame, [&]() -> uint32_t {
        SvMessage* error = resetCallerError(errorHandle);
        tracePair(sourceCcsid, targetCcsid);
        if (source == nullptr || target == nullptr) return reportNl(error, kNullPointer);
        const PiNlConverter* shared =
            PiNlConverter::getConverter(sourceCcsid, targetCcsid, 1, nlPadRecords[0], nullptr, 0);
        if (shared == nullptr) {
            // No converter could be had (memory): zeros out, and no message of this call.
            if (errorCount != nullptr) *errorCount = 0;
            if (firstErrorIndex != nullptr) *firstErrorIndex = 0;
            if (producedLength != nullptr) *producedLength = 0;
            return kNoConverter;
        }
        return runConversion(*shared, sourceLength, targetLength, source, target, errorCount, firstErrorIndex,
                             producedLength, error);
    });
}

uint32_t hlxNL_ConvertCodePages(uint32_t sourceCcsid, uint32_t targetCcsid, uint32_t sourceLength,
                                uint32_t targetLength, const uint8_t* source, uint8_t* target, uint32_t* errorCount,
                                uint32_t* firstErrorIndex, uint32_t* producedLength, uint32_t errorHandle) {
    return hlxNL_ConvertCodePagesEx(plainCcsid(sourceCcsid), plainCcsid(targetCcsid), sourceLength, targetLength,
                                    source, target, errorCount, firstErrorIndex, producedLength, errorHandle);
}

uint32_t hlxNL_DeleteConverter(uint32_t converter, uint32_t errorHandle) {
    hlx::service::CallFrameRc frame(dTraceNLS, "hlxNL_DeleteConverter");
    return traced(frame, [&]() -> uint32_t {
        resetCallerError(errorHandle);
        // Converters live in the cache until the library unloads; the handle stays valid.
        (void)converter;
        return 0;
    });
}
