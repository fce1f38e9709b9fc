// The generated character data of the bidirectional layout (tools/gen_bidi_tables.py writes
// bidi_tables.cc from the Unicode character database and the published code pages). Read through
// bidi_chars.h and bidi_code_sets.h, never directly.
#pragma once

#include <cstdint>

namespace hlx::bidi {

// Per high byte of a UCS-2 unit: below 0x10 the class of the whole block, else 0x10 + a page index.
extern const uint8_t kClassBlocks[256];
extern const uint8_t kClassPages[][256];
extern const unsigned kClassPageCount;
// Joining values of U+0600..U+06FF and of U+FE70..U+FEFF.
extern const uint16_t kJoiningArabic[256];
extern const uint16_t kJoiningForms[0x90];
// For U+FE70..U+FEFC: the base character (the lam of a lam-alef ligature), and the ligature's alef.
extern const uint16_t kDeshapeBase[0x8D];
extern const uint16_t kDeshapeAlef[0x8D];
// Byte-to-character tables of code-set classes 0 to 10; slot 11 holds the 864 table whose letters
// are presentation forms. Bytes without a character hold U+001A.
extern const uint16_t kCodePageTables[12][256];
// One-way mappings of the Arabic classes (ICU's converters with their fallbacks): characters that no
// byte of the class's table gives back, with the byte they are written as. The host transform's
// reverse tables take them after the round-trip mappings.
struct ReverseExtra {
    uint8_t cls;
    uint16_t character;
    uint8_t byte;
};
extern const ReverseExtra kReverseExtras[];
extern const unsigned kReverseExtraCount;

}  // namespace hlx::bidi
