// The CCSID catalogue: the records of the CCSIDs that need more than a 256-entry byte table (host and
// PC double-byte and mixed CCSIDs, and the Unicode forms), and the small mappings beside it: Windows
// code page to CCSID and back, the bidirectional CCSIDs and their transform switch, the
// administrator's CCSID override, and the estimate of a target length.
//
// Every CCSID that is not catalogued counts as single-byte and gets the default record (kind 0,
// form 0, table size 256, no range lists). The records and their range lists are constant data,
// shared and never freed. A range list is a count byte followed by that many (lowest, highest) byte
// pairs, both inclusive; the bytes of all ranges, in list order and ascending within a range, are
// numbered 0, 1, 2 and so on. In table data and output a double-byte character stands high byte
// first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/win_types.h"

inline constexpr uint32_t kNlKindSingle = 0;   // single-byte, or not catalogued
inline constexpr uint32_t kNlKindDouble = 1;   // double-byte or mixed
inline constexpr uint32_t kNlKindUnicode = 3;
inline constexpr uint32_t kNlFormPc = 0;       // kind 1: ASCII-based, double-byte by lead byte
inline constexpr uint32_t kNlFormHost = 1;     // kind 1: EBCDIC, double-byte runs in shift-out/shift-in
inline constexpr uint32_t kNlFormUcs2 = 2;     // kind 3
inline constexpr uint32_t kNlFormUtf8 = 3;     // kind 3

struct NlCcsidDesc {
    uint32_t ccsid;
    uint32_t kind;
    uint32_t form;
    uint32_t tableSize;          // bytes of the double-byte part of a table: 2 x leadCount x trailCount
    const uint8_t* leadRanges;   // kind 3: the high bytes
    const uint8_t* trailRanges;  // kind 3: the low bytes
    uint16_t pad;                // the double-byte blank
    uint16_t substitute;
    uint16_t secondSubstitute;   // equal to the first in every record
    uint16_t leadCount;
    uint32_t trailCount;
    uint32_t sbcsPart;           // the single-byte part or companion; the CCSID itself for Unicode
    uint32_t dbcsPart;           // the CCSID whose double-byte set this one uses
};

// The record of the CCSID (matched exactly), or the default record; never null.
HLX_EXPORT const NlCcsidDesc* nlCcsidDescriptor(uint32_t ccsid);

// The catalogued records, in ascending CCSID order.
const NlCcsidDesc* nlCcsidCatalogue(size_t* count);

class NlDbcsRanges {
public:
    // When the room from `offset` to the end of the buffer equals the descriptor's table size, writes
    // every (lead, trail) pair there (lead bytes in the outer loop, both in range order) and answers
    // true; otherwise writes nothing and answers false (also for a null descriptor or buffer, or an
    // offset beyond the size).
    static bool expand(const NlCcsidDesc* descriptor, uint8_t* buffer, uint32_t bufferSize, uint32_t offset);
    // Fills the 256-byte map with 0xFF, then gives each byte of the lead ranges (which == 1) or the
    // trail ranges (any other value) its number. True; false for a null descriptor or map.
    static bool indexMap(const NlCcsidDesc* descriptor, uint8_t* map, uint32_t which);
};

// 949 -> 1363, 932 -> 943, 936 -> 1386, 65001 -> 1208 (a process whose code page is UTF-8 converts
// as UTF-8); any other value unchanged; and back.
uint32_t nlCodePageToCcsid(uint32_t codePage);
uint32_t nlCcsidToCodePage(uint32_t ccsid);

// True for the 46 bidirectional CCSIDs.
bool nlIsBidiCcsid(uint32_t ccsid);

// Whether text of the CCSID passes through the bidirectional transform: the per-CCSID override of
// the NLS settings when it names the CCSID, else the "Bidi Transform" setting, taken once per
// process (its unset value 65535 is stored back as 0 and counts as off).
bool nlBidiTransformOn(uint32_t ccsid);

// The administrator's replacement for the CCSID ("CCSID-OverRide" of the all-users NLS settings,
// pairs of decimal texts, read once per process), or the CCSID itself.
uint32_t nlCcsidOverride(uint32_t ccsid);

// The number of target bytes to allow for sourceLength bytes of the source CCSID; the product
// saturates at 0xFFFFFFFF rather than wrapping.
HLX_EXPORT uint32_t nlEstimateTargetLength(uint32_t sourceCcsid, uint32_t targetCcsid, uint32_t sourceLength);

// Tests: forgets the "Bidi Transform" answer taken for the process.
void nlResetBidiSwitchForTest();
