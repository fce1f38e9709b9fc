// The host bidirectional transform: converts text between a bidirectional CCSID and another one,
// changing its layout from the one that the source CCSID implies (its string type: visual or
// implicit, orientation, shaping, swapping, numerals) to the target's, through a layout object.
//
// 16-bit CCSIDs (13488, 61952) carry UCS-2 in the machine's order. Results 1000 to 1019 go to *result
// (callers set it to 0 first; success leaves it alone); the argument checks (1000 to 1017) are reported
// before any text is written. A failed layout transform is reported too: a target too small for the
// whole text gives 1015 with the length that text needs as the output length (the target holds what
// fitted), no memory gives 1019 with output length 0.
#pragma once

#include <cstdint>

void nlHostBidiTransform(int32_t sourceCcsid, uint32_t* sourceStringType, const uint8_t* source,
                         uint32_t sourceLength, int32_t targetCcsid, uint32_t* targetStringType,
                         uint32_t targetLength, uint8_t* target, uint32_t* outputLength,
                         uint32_t* reservedCount, uint32_t* result);
