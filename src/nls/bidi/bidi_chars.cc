/*
 * Answers questions about single UCS-2 characters from constant tables, without any changing
 * state. The Arabic functions serve shaping together: arabicJoiningOf gives the joining bits,
 * arabicFormOf turns those of three neighbours into a form, and deshapeOf leads from a form back
 * to its letter. A character that a table does not cover comes back unchanged or as 0.
 */
#include "nls/bidi/bidi_chars.h"

#include <array>
#include <utility>

#include "nls/bidi/bidi_tables.h"

namespace hlx::bidi {

namespace {

// The mirror pairs: each maps to the other. Every other character is its own mirror.
constexpr std::array<std::pair<char16_t, char16_t>, 12> kMirrorPairs = {{
    {u'(', u')'}, {u'<', u'>'}, {u'[', u']'}, {u'{', u'}'}, {0x00AB, 0x00BB}, {0x207D, 0x207E},
    {0x208D, 0x208E}, {0x2329, 0x232A}, {0xFE59, 0xFE5A}, {0xFE5B, 0xFE5C}, {0xFE5D, 0xFE5E},
    {0xFE64, 0xFE65},
}};

struct Range {
    char16_t first, last;
};
// Both ends belong to the range, so a single mark has first equal to last.
constexpr std::array<Range, 12> kCombiningMarks = {{
    {0x0300, 0x036F}, {0x0483, 0x0486}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C4}, {0x05F5, 0x05F5}, {0x0670, 0x0670}, {0x06D6, 0x06E4}, {0x06E7, 0x06E8},
    {0x06EA, 0x06ED}, {0x0901, 0x0902},
}};

// form[n][p][c]: 0 isolated, 1 final, 2 initial, 3 medial.
constexpr uint8_t kForms[4][4][4] = {
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 3}, {0, 1, 0, 1}},
    {{0, 0, 2, 2}, {0, 0, 1, 2}, {0, 1, 1, 2}, {0, 1, 1, 3}},
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 0, 1}},
    {{0, 0, 1, 2}, {0, 0, 1, 2}, {0, 1, 1, 2}, {0, 1, 1, 3}},
};

}  // namespace

uint8_t bidiClassOf(char16_t c) {
    // A block value below 0x10 is the class of all 256 characters in the block. A higher one names
    // a page: 0x12 means kClassPages[2], indexed by the low byte.
    uint8_t block = kClassBlocks[c >> 8];
    if (block < 0x10) return block;
    return kClassPages[block - 0x10][c & 0xFF];
}

char16_t bidiMirrorOf(char16_t c) {
    for (auto [a, b] : kMirrorPairs) {
        if (c == a) return b;
        if (c == b) return a;
    }
    return c;
}

uint16_t arabicJoiningOf(char16_t c) {
    if (c >= 0x0600 && c <= 0x06FF) return kJoiningArabic[c - 0x0600];
    if (c >= 0xFE70 && c <= 0xFEFF) return kJoiningForms[c - 0xFE70];
    // The zero width joiner joins on both sides, so a letter beside it takes a joined form.
    if (c == 0x200D) return 0x03;
    if (c >= 0x206D && c <= 0x206F) return kJoinTransparent;
    return 0;
}

bool isLamAlef(char16_t c) { return c >= 0xFEF5 && c <= 0xFEFC; }

bool isCombiningMark(char16_t c) {
    for (const Range& r : kCombiningMarks)
        if (c >= r.first && c <= r.last) return true;
    return false;
}

char16_t deshapeOf(char16_t c) {
    // A zero entry means that the position has no base letter, and c is returned as it is.
    if (c >= 0xFE70 && c <= 0xFEFC && kDeshapeBase[c - 0xFE70] != 0) return kDeshapeBase[c - 0xFE70];
    return c;
}

char16_t lamAlefAlefOf(char16_t c) { return isLamAlef(c) ? kDeshapeAlef[c - 0xFE70] : 0; }

uint8_t arabicFormOf(unsigned next, unsigned prev, unsigned self) {
    // The masks keep just the preceding and following bits. For a letter with self 3, next 3 and
    // prev 0 give 2 (initial), next 3 and prev 3 give 3 (medial), and next 0 and prev 3 give 1
    // (final).
    return kForms[next & 3][prev & 3][self & 3];
}

}  // namespace hlx::bidi
