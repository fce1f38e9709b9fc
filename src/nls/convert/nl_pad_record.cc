/*
 * Holds the predefined pad records and finds the one matching given pad bytes, or builds a custom
 * record.
 */
#include "nls/convert/nl_pad_record.h"

// Each record must stay at the index equal to its pad code.
const NlPadRecord nlPadRecords[8] = {
    {0, 0, {0, 0, 0}},       {1, 0, {0, 0, 0}},       {2, 1, {0x00, 0, 0}},    {3, 1, {0x20, 0, 0}},
    {4, 1, {0x40, 0, 0}},    {5, 2, {0x20, 0x00, 0}}, {6, 2, {0x40, 0x40, 0}}, {7, 2, {0x00, 0x20, 0}},
};

NlPadRecord nlPadRecordFor(const uint8_t* padBytes, uint32_t padLength) {
    if (padBytes == nullptr || padLength == 0) return nlPadRecords[0];
    // Bytes 40 40 fail on length at codes 2 to 4, on content at 5, and match 6.
    for (uint32_t code = 2; code < 8; ++code) {
        const NlPadRecord& record = nlPadRecords[code];
        if (record.padLength != padLength) continue;
        bool same = true;
        for (uint32_t i = 0; i < padLength; ++i) same = same && record.padBytes[i] == padBytes[i];
        if (same) return record;
    }
    // A record holds three pad bytes: a longer pad keeps its first three.
    NlPadRecord custom{kNlPadCustom, static_cast<uint8_t>(padLength > 3 ? 3 : padLength), {0, 0, 0}};
    // Unused bytes stay 0, so equal pads compare equal.
    for (uint32_t i = 0; i < custom.padLength; ++i) custom.padBytes[i] = padBytes[i];
    return custom;
}
