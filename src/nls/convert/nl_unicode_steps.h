// The steps of the routines that convert through Unicode without a table of their own: UTF-8 to and
// from UCS-2 through the Windows code-page calls with code page 65001, and the bidirectional step
// through the host transform.
//
// UCS-2 text stands low byte first (the Windows form, that of CCSID 1202) unless the swap flag asks
// for the high byte first (13488, 1200, 61952). Lengths are in bytes. A target that is too small
// gives 111 with the bytes the whole text needs in *outLength, and the first whole characters that
// fit in the target.
#pragma once

#include <cstdint>

#include "nls/convert/nl_convert_result.h"

// 0 (also for an empty source), 111, 8, 6101 with NLS message 930 for parameters the Windows call
// refuses, or the Windows call's own error.
uint32_t nlUtf8ToUcs2(const uint8_t* source, uint8_t* target, uint32_t sourceLength, uint32_t targetLength,
                      uint32_t* outLength, bool swap);
uint32_t nlUcs2ToUtf8(const uint8_t* source, uint8_t* target, uint32_t sourceLength, uint32_t targetLength,
                      uint32_t* outLength, bool swap);

// Single-byte bidirectional text, or UCS-2, through the host bidirectional transform: 0, 111 with the
// length needed, 4014 for the transform's parameter errors, 8, 6101 for the rest (also when no
// transform is registered). The result's target length is the transform's output length.
uint32_t nlBidiConvert(uint32_t sourceCcsid, uint32_t targetCcsid, const uint8_t* source, uint8_t* target,
                       uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result);
