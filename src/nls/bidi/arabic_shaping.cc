#include "nls/bidi/arabic_shaping.h"

#include <algorithm>
#include <vector>

#include "nls/bidi/bidi_chars.h"
#include "nls/bidi/bidi_code_sets.h"

namespace hlx::bidi {

namespace {

using namespace layout;

constexpr char16_t kLam = 0x0644;

bool isVowelMark(char16_t c) { return c >= 0x064B && c <= 0x0652; }
bool isMarker(char16_t c) { return c >= 0x065C && c <= 0x065F; }
bool isRightJoiningNamed(char16_t c) {
    return c == 0x0648 || c == 0x0624 || c == 0xFEED || c == 0xFEEE || isMarker(c);
}

int alefIndex(char16_t c) {
    switch (c) {
        case 0x0622: return 0;
        case 0x0623: return 1;
        case 0x0625: return 2;
        case 0x0627: return 3;
        default: return -1;
    }
}

// The number of presentation forms a letter has: 1 (isolated only), 2 (isolated, final) or 4.
int formCount(char16_t letter) {
    if (isMarker(letter)) return 2;
    uint16_t j = arabicJoiningOf(letter);
    if ((j & 0xFF00) == 0 && !isVowelMark(letter)) return 0;
    if (isVowelMark(letter)) return 2;
    if (j & kJoinTransparent) return 1;
    return (j & kJoinsFollowing) ? 4 : ((j & kJoinsPreceding) ? 2 : 1);
}

// The presentation form of a letter (or marker) in a form that the letter may lack.
char16_t formOf(char16_t letter, int form) {
    int count = formCount(letter);
    if (count == 0) return letter;
    if (count == 1) form = kIsolated;
    if (count == 2) form = (form == kFinal || form == kMedial) ? kFinal : kIsolated;
    return static_cast<char16_t>(0xFE70 + (arabicJoiningOf(letter) >> 8) + form);
}

uint16_t joinBits(char16_t c) {
    uint16_t j = arabicJoiningOf(c);
    if (j & kJoinTransparent) return 0;
    return j & 0x03;
}

bool isTransparent(char16_t c) { return (arabicJoiningOf(c) & kJoinTransparent) != 0 && c != 0x0621; }

// The joining bits of the next character at or after k that is not transparent.
uint16_t nextJoin(const std::vector<char16_t>& seq, size_t k) {
    for (size_t q = k; q < seq.size(); ++q) {
        if (seq[q] == kLamAlefPlaceholder) continue;
        if (!isTransparent(seq[q])) return joinBits(seq[q]);
    }
    return 0;
}

bool isSeenFamily(char16_t c) { return (c >= 0x0633 && c <= 0x0636) || (c >= 0xFEB1 && c <= 0xFEC0); }

void shapeToForms(std::vector<char16_t>& seq, uint32_t action, bool visual, char16_t placeholder) {
    size_t n = seq.size();
    // Letters back to base characters first, so that the forms come from the joins alone.
    for (char16_t& c : seq)
        if (c >= 0xFE70 && c <= 0xFEFC && !isLamAlef(c)) c = deshapeOf(c);
    if (visual && action != kShForm4) {
        for (size_t k = 0; k + 1 < n; ++k) {
            if (seq[k] != kLam) continue;
            size_t q = k + 1;
            int a = alefIndex(seq[q]);
            if (a < 0) continue;
            seq[k] = static_cast<char16_t>(0x065C + a);
            seq[q] = placeholder;
        }
    }
    uint16_t prevBits = 0;
    long prevLetter = -1;
    int prevForm = 0;
    std::vector<char16_t> shaped(seq);
    for (size_t k = 0; k < n; ++k) {
        char16_t c = seq[k];
        if (c == kLamAlefPlaceholder) continue;
        if (isTransparent(c)) continue;
        uint16_t self = joinBits(c);
        uint16_t next = nextJoin(seq, k + 1);
        bool letter = (c >= 0x0621 && c <= 0x065F) && formCount(c) > 0;
        if (!letter) {
            prevBits = self;
            prevLetter = -1;
            continue;
        }
        int form;
        if (isVowelMark(c)) {
            bool joined = (prevBits & kJoinsFollowing) && (next & kJoinsPreceding);
            shaped[k] = formOf(c, joined ? kFinal : kIsolated);
            if (!joined && prevLetter >= 0 && prevForm >= 2) {
                shaped[static_cast<size_t>(prevLetter)] =
                    formOf(seq[static_cast<size_t>(prevLetter)], prevForm - 2);
            }
            prevBits = joined ? self : 0;
            prevLetter = -1;
            continue;
        }
        switch (action) {
            case kShForm1: form = kInitial; break;
            case kShForm2: form = kMedial; break;
            case kShForm3: form = kFinal; break;
            default:
                form = arabicFormOf(next, prevBits, self);
                if (isRightJoiningNamed(c)) form = form == kMedial ? kFinal : (form == kInitial ? kIsolated : form);
                break;
        }
        shaped[k] = formOf(c, form);
        prevLetter = static_cast<long>(k);
        prevForm = form;
        prevBits = self;
    }
    seq.swap(shaped);
}

void shapeToNominal(std::vector<char16_t>& seq, bool visual, bool byteOutput, uint32_t lamAlefOption) {
    size_t n = seq.size();
    // Room for splitting ligatures: a placeholder after each, taken from the blanks at the end.
    if (lamAlefOption == 0xB0000000) {
        size_t blanks = 0;
        while (blanks < n && seq[n - 1 - blanks] == u' ') ++blanks;
        for (size_t k = 0; k + 1 < n && blanks > 0; ++k) {
            if (!isLamAlef(seq[k]) || k + 1 >= n - blanks) continue;
            seq.insert(seq.begin() + static_cast<long>(k) + 1, kLamAlefPlaceholder);
            seq.pop_back();
            --blanks;
            ++k;
        }
    }
    for (size_t k = 0; k < n; ++k) {
        char16_t c = seq[k];
        if (isLamAlef(c)) {
            if (k + 1 < n && seq[k + 1] == kLamAlefPlaceholder) {
                seq[k] = kLam;
                seq[k + 1] = lamAlefAlefOf(c);
                ++k;
            } else if (byteOutput) {
                seq[k] = 0x001A;
            }
            continue;
        }
        char16_t base = deshapeOf(c);
        if (visual && base >= 0x0621 && base <= 0x064A && formCount(base) > 0)
            seq[k] = formOf(base, kIsolated);
        else
            seq[k] = base;
    }
}

}  // namespace

void shapeArabic(BidiEngineState& s) {
    uint32_t action = s.shapingAction;
    if (action == 0) return;
    size_t n = s.outLength;
    bool visual = s.outTypeOfText == kVisual;
    bool outLtr = s.outOrientation == kLtr || s.outOrientation == kTtbLr;
    uint32_t option = s.lamAlefOption[1];
    char16_t placeholder = (option == 0xA0000000 || option == 0xB0000000) ? kLamAlefPlaceholder : u' ';
    // The text in logical order: visual left-to-right output holds Arabic from its right end.
    bool backwards = visual && outLtr;
    std::vector<char16_t> seq(n);
    for (size_t k = 0; k < n; ++k) seq[k] = s.output[backwards ? n - 1 - k : k];
    if (!visual)
        for (size_t k = 0; k + 1 < n; ++k)
            if (seq[k] == 0x200B && isSeenFamily(seq[k + 1])) seq[k] = u' ';
    if (action == kShapeNominal || action == kShForm4)
        shapeToNominal(seq, visual, s.outClass != kClassUcs2, option);
    else
        shapeToForms(seq, action, visual, placeholder);
    // Freed cells: blanks in place with option 0; else closed up, blanks at the logical end.
    if (placeholder == kLamAlefPlaceholder) {
        std::vector<char16_t> kept;
        kept.reserve(n);
        for (char16_t c : seq)
            if (c != kLamAlefPlaceholder) kept.push_back(c);
        kept.resize(n, u' ');
        seq.swap(kept);
    } else {
        for (char16_t& c : seq)
            if (c == kLamAlefPlaceholder) c = u' ';
    }
    for (size_t k = 0; k < n; ++k) s.output[backwards ? n - 1 - k : k] = seq[k];
}

namespace {

// Per byte 0x80..0xFF of 1046: whether it is an Arabic letter form of the code page; the state
// machine needs only the class of each byte and the related forms, which come from the tables.
int classOf1046(uint8_t b) {
    if (b < 0x80) return b == 0x20 ? 2 : 0;
    char16_t c = byteToChar(TableSet::kLayout, 3, b);
    if (c >= 0xFE70 && c <= 0xFEFC) return 1;
    return 0;
}

// The byte of the same letter as b in the form wanted, or b when 1046 has no such byte.
uint8_t formByte1046(uint8_t b, int form) {
    char16_t c = byteToChar(TableSet::kLayout, 3, b);
    if (c < 0xFE70 || c > 0xFEFC || isLamAlef(c)) return b;
    char16_t want = formOf(deshapeOf(c), form);
    bool found = false;
    uint8_t out = charToByte(TableSet::kLayout, 3, want, &found);
    return found ? out : b;
}

}  // namespace

void shape1046Bytes(uint8_t* bytes, size_t count, uint32_t optionB, uint32_t optionA, int direction,
                    uint32_t shaping) {
    (void)optionB;
    (void)optionA;
    if (count == 0) return;
    std::vector<uint8_t> seq(bytes, bytes + count);
    if (direction == 1) std::reverse(seq.begin(), seq.end());
    for (uint8_t& b : seq)
        if (b == 0xF6) b = 0x20;
    if (shaping == kShaped) {
        // Each letter takes its form from whether its neighbours are letters.
        std::vector<uint8_t> out(seq);
        for (size_t k = 0; k < seq.size(); ++k) {
            if (classOf1046(seq[k]) != 1) continue;
            char16_t base = deshapeOf(byteToChar(TableSet::kLayout, 3, seq[k]));
            uint16_t self = joinBits(base);
            uint16_t prev = k > 0 && classOf1046(seq[k - 1]) == 1
                                ? joinBits(deshapeOf(byteToChar(TableSet::kLayout, 3, seq[k - 1]))) : 0;
            uint16_t next = k + 1 < seq.size() && classOf1046(seq[k + 1]) == 1
                                ? joinBits(deshapeOf(byteToChar(TableSet::kLayout, 3, seq[k + 1]))) : 0;
            out[k] = formByte1046(seq[k], arabicFormOf(next, prev, self));
        }
        seq.swap(out);
    } else {
        for (uint8_t& b : seq)
            if (classOf1046(b) == 1) b = formByte1046(b, kIsolated);
    }
    if (direction == 1) std::reverse(seq.begin(), seq.end());
    std::copy(seq.begin(), seq.end(), bytes);
}

}  // namespace hlx::bidi
