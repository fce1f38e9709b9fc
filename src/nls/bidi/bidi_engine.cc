/*
 * Converts UCS-2 text between implicit (logical) and visual order. bidiTransform16 resolves the
 * orientations, then takes one of three paths: two passes, a plain or reversed copy, or the full
 * algorithm. In the full algorithm characterStep classifies a character, stateStep derives its
 * level from the tables and may revise earlier positions, reorderByLevels turns the levels into
 * the order map, and buildOutput writes the characters. The steps share BidiEngineState, whose
 * levels and marks stay provisional until a closing class B has gone through stateStep. Arabic
 * shaping runs last, once the output exists.
 */
#include "nls/bidi/bidi_engine.h"

#include <algorithm>
#include <new>

#include "nls/bidi/arabic_shaping.h"
#include "nls/bidi/bidi_chars.h"

namespace hlx::bidi {

namespace {

using namespace layout;

// State tables: per state the entries of the columns B S L R EN AN ET ES CS WS ON (AL uses R), then
// the level the state adds to the base level and whether its characters wait for a later decision.
struct StateRow {
    // An entry packs the next state into its low five bits and an action on the waiting characters
    // into its top three: 0x66 is action 0x60, then state 6.
    uint8_t next[11];
    // kTableL runs with base level 0 and kTableR with base level 1, so the same 1 gives level 1 in
    // the first and level 2 in the second.
    uint8_t level;
    // Nonzero keeps pendingStart set, so levels already stored can still change. The next row with
    // 0 here writes its own level over the whole waiting run.
    uint8_t pending;
};

// Base level 0. R, blank, EN: R enters state 3 (level 1), the blank waits in state 4, and EN reads
// 0x66, which fixes the blank at 1 and enters state 6, giving levels 1 1 2. With L in place of EN
// the entry is 0x00 and the blank drops to 0.
constexpr StateRow kTableL[] = {
    {{0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, 0, 0},
    {{0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x04, 0x04, 0x02, 0x04, 0x04}, 2, 0},
    {{0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x04, 0x04, 0x04, 0x04, 0x04}, 2, 1},
    {{0x00, 0x00, 0x00, 0x03, 0x06, 0x01, 0x05, 0x04, 0x04, 0x04, 0x04}, 1, 0},
    {{0x00, 0x00, 0x00, 0x03, 0x66, 0x61, 0x05, 0x04, 0x04, 0x04, 0x04}, 1, 1},
    {{0x00, 0x00, 0x00, 0x03, 0x66, 0x61, 0x05, 0x04, 0x04, 0x04, 0x04}, 1, 1},
    {{0x00, 0x00, 0x00, 0x03, 0x06, 0x01, 0x08, 0x07, 0x07, 0x04, 0x04}, 2, 0},
    {{0x00, 0x00, 0x00, 0x03, 0x06, 0x61, 0x05, 0x04, 0x04, 0x04, 0x04}, 2, 1},
    {{0x00, 0x00, 0x00, 0x03, 0x06, 0x01, 0x05, 0x04, 0x04, 0x04, 0x04}, 2, 0},
};

// Base level 1. L enters state 7 (level 2) and a following blank waits in state 8. R then reads
// 0x00 and the blank becomes level 1; another L reads 0x07 and the blank stays at 2.
constexpr StateRow kTableR[] = {
    {{0x00, 0x00, 0x07, 0x00, 0x02, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00}, 0, 0},
    {{0x00, 0x00, 0xA7, 0x00, 0x02, 0xA5, 0x81, 0x00, 0x00, 0x00, 0x00}, 0, 1},
    {{0x00, 0x00, 0x07, 0x00, 0x02, 0x05, 0x04, 0x03, 0x03, 0x00, 0x00}, 1, 0},
    {{0x00, 0x00, 0x67, 0x00, 0x02, 0x65, 0x61, 0x00, 0x00, 0x00, 0x00}, 1, 1},
    {{0x00, 0x00, 0x07, 0x00, 0x02, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00}, 1, 0},
    {{0x00, 0x00, 0x07, 0x00, 0x02, 0x05, 0x01, 0x00, 0x06, 0x00, 0x00}, 1, 0},
    {{0x00, 0x00, 0x67, 0x00, 0x62, 0x05, 0x61, 0x00, 0x00, 0x00, 0x00}, 1, 1},
    {{0x00, 0x00, 0x07, 0x00, 0x09, 0x05, 0x08, 0x08, 0x08, 0x08, 0x08}, 1, 0},
    {{0x00, 0x00, 0x07, 0x00, 0x09, 0x65, 0x08, 0x08, 0x08, 0x08, 0x08}, 1, 1},
    {{0x00, 0x00, 0x07, 0x00, 0x09, 0x05, 0x07, 0x08, 0x08, 0x08, 0x08}, 1, 0},
};

// Numbers after R wait here too. For R, blank, EN, L the L reads 0x00 in state 6, so blank and
// digit both fall to level 0, where kTableL leaves them at 1 and 2. If R follows instead, 0xA3
// ends the wait and they keep 1 and 2.
constexpr StateRow kTableLRoundTrip[] = {
    {{0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, 0, 0},
    {{0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x04, 0x04, 0x02, 0x04, 0x04}, 2, 0},
    {{0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x04, 0x04, 0x04, 0x04, 0x04}, 1, 1},
    {{0x00, 0x00, 0x00, 0x03, 0x06, 0x01, 0x05, 0x04, 0x04, 0x04, 0x04}, 1, 0},
    {{0x00, 0x00, 0x00, 0xA3, 0x06, 0xA1, 0x05, 0x04, 0x04, 0x04, 0x04}, 1, 1},
    {{0x00, 0x00, 0x00, 0xA3, 0xC6, 0xA1, 0x05, 0x04, 0x04, 0x04, 0x04}, 1, 1},
    {{0x00, 0x00, 0x00, 0xA3, 0x06, 0xA1, 0x08, 0x07, 0x07, 0x04, 0x04}, 2, 1},
    {{0x00, 0x00, 0x00, 0xA3, 0xC6, 0xA1, 0x05, 0x04, 0x04, 0x04, 0x04}, 1, 1},
    {{0x00, 0x00, 0x00, 0xA3, 0x06, 0xA1, 0x05, 0x04, 0x04, 0x04, 0x04}, 2, 1},
};

// A number at the start waits in state 2 (level 2) and a blank after it in state 10 (level 1). R
// then reads 0xA0, which leaves them at 2 and 1; L reads 0x07, which puts both at 2.
constexpr StateRow kTableRRoundTrip[] = {
    {{0x00, 0x00, 0x07, 0x00, 0x02, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00}, 0, 0},
    {{0x00, 0x00, 0xA7, 0x00, 0xC2, 0xA5, 0x01, 0x00, 0x00, 0x00, 0x00}, 0, 1},
    {{0xA0, 0xA0, 0x07, 0xA0, 0x02, 0xA5, 0x04, 0x03, 0x03, 0x0A, 0x0A}, 1, 1},
    {{0xA0, 0xA0, 0x07, 0xA0, 0xC2, 0xA5, 0x0B, 0x0A, 0x0A, 0x0A, 0x0A}, 0, 1},
    {{0xA0, 0xA0, 0x07, 0xA0, 0x02, 0xA5, 0x04, 0x0A, 0x0A, 0x0A, 0x0A}, 1, 1},
    {{0x00, 0x00, 0x07, 0x00, 0x02, 0x05, 0x01, 0x00, 0x06, 0x00, 0x00}, 1, 0},
    {{0x00, 0x00, 0xA7, 0x00, 0xA4, 0x05, 0xA1, 0x00, 0x00, 0x00, 0x00}, 0, 1},
    {{0x00, 0x00, 0x07, 0x00, 0x09, 0x05, 0x08, 0x08, 0x08, 0x08, 0x08}, 1, 0},
    {{0x00, 0x00, 0x07, 0x00, 0x09, 0xA5, 0x08, 0x08, 0x08, 0x08, 0x08}, 0, 1},
    {{0x00, 0x00, 0x07, 0x00, 0x09, 0x05, 0x07, 0x08, 0x08, 0x08, 0x08}, 1, 0},
    {{0xA0, 0xA0, 0x07, 0xA0, 0x02, 0xA5, 0x0B, 0x0A, 0x0A, 0x0A, 0x0A}, 0, 1},
};

struct Table {
    const StateRow* rows;
    int count;
};
// startParagraph computes the index as the base level plus 2 for the round-trip pair, so this
// order matters. The counts must match the rows, because stateStep checks state numbers against
// them.
constexpr Table kTables[] = {{kTableL, 9}, {kTableR, 10}, {kTableLRoundTrip, 9}, {kTableRRoundTrip, 11}};

// Without the national bit, this mark lets buildOutput turn a national digit into a nominal one or
// mirror a character.
constexpr uint8_t kMarkChange = 0x80;
constexpr uint8_t kMarkNational = 0x20;

// A class numbered above ON reads the ON column, which keeps the index within the 11 entries of a
// row.
int columnOf(int cls) { return cls == kClassAL ? kClassR : (cls <= kClassON ? cls : kClassON); }

bool isNational(const BidiEngineState& s, size_t i) {
    return (s.marks[i] & (kMarkChange | kMarkNational)) == (kMarkChange | kMarkNational);
}

// inOrientation, roundTrip and impToImp must be set before the call. During twoPass impToImp is 4
// or more, which rules out the round-trip tables there.
void startParagraph(BidiEngineState& s) {
    s.baseLevel = s.inOrientation == kRtl ? 1 : 0;
    s.state = 0;
    s.pendingStart = -1;
    s.pendingLineSeparator = -1;
    s.table = (s.roundTrip && s.impToImp < 4 ? 2 : 0) + s.baseLevel;
    s.level = s.baseLevel;
}

// One step of the state machine with class k at position p (p may be the length, for the closing B).
void stateStep(BidiEngineState& s, int k, size_t p) {
    const Table& t = kTables[s.table];
    // A state can be left from an earlier call that used a longer table, so one outside this table
    // restarts at 0.
    int state = s.state < t.count ? s.state : 0;
    uint8_t entry = t.rows[state].next[columnOf(k)];
    int next = entry & 0x1F;
    if (next >= t.count) next = 0;
    uint8_t action = entry & 0xE0;
    // The action deals with the waiting run before the new row is looked at: 0x60 fixes it at
    // level 1, 0x80 restarts the wait at p, 0xA0 ends the wait and keeps the stored levels, and
    // 0xC0 raises the character before p by one level without ending the wait.
    switch (action) {
        case 0x60:
            if (s.pendingStart >= 0)
                for (size_t i = static_cast<size_t>(s.pendingStart); i < p; ++i) s.levels[i] = 1;
            s.pendingStart = -1;
            break;
        case 0x80: s.pendingStart = static_cast<long>(p); break;
        case 0xA0: s.pendingStart = -1; break;
        case 0xC0:
            if (p >= 1) s.levels[p - 1] = static_cast<uint8_t>(s.levels[p - 1] + 1);
            break;
        default: break;
    }
    const StateRow& row = t.rows[next];
    int nextLevel = s.baseLevel + row.level;
    // A settled row decides the run from pendingStart up to, but not including, p. The caller
    // stores the level of p itself after the step.
    if (row.pending == 0) {
        if (s.pendingStart >= 0) {
            for (size_t i = static_cast<size_t>(s.pendingStart); i < p; ++i) {
                // The mirror mark was set for the provisional level, so it flips when the parity
                // changes. An opening bracket waiting at level 1 carries the mark; if L settles it
                // at level 0, the mark comes off again. This relies on callers storing a level
                // after each step.
                if (((s.levels[i] ^ nextLevel) & 1) && s.swappingChanges) s.marks[i] ^= kMarkChange;
                s.levels[i] = static_cast<uint8_t>(nextLevel);
            }
            s.pendingStart = -1;
        }
        // A waiting run may span the U+2028 position and overwrite its level, so the 0 is put back
        // after the run has been written.
        if (s.pendingLineSeparator >= 0) {
            s.levels[static_cast<size_t>(s.pendingLineSeparator)] = 0;
            s.pendingLineSeparator = -1;
        }
    } else if (s.pendingStart < 0) {
        s.pendingStart = static_cast<long>(p);
    }
    s.state = next;
    s.level = nextLevel;
}

bool isStrongRtl(int cls) { return cls == kClassR || cls == kClassAL; }

// Contextual numerals: whether the European digit at p becomes national.
bool contextualNational(const BidiEngineState& s, size_t p) {
    if (s.lastClass == kClassAN) return true;
    if (p == 0) return false;
    int prev = s.resolvedClass[p - 1];
    bool prevNeutral = prev == kClassES || prev == kClassCS || prev == kClassWS || prev == kClassON;
    if (prevNeutral && !isNational(s, p - 1)) {
        for (size_t j = p - 1; j-- > 0;) {
            int c = s.resolvedClass[j];
            if (c == kClassL) return false;
            if (isNational(s, j) || isStrongRtl(c)) return true;
            if (c == kClassEN) return false;
        }
        return false;
    }
    // lastClass skips combining marks, so a digit after a vowel mark still sees the letter that
    // carries the mark.
    return isNational(s, p - 1) || isStrongRtl(s.lastClass);
}

// Gives the class before numeral handling, since the next character has not been processed yet.
// The end of the text counts as B.
int classAfter(const BidiEngineState& s, size_t p) {
    return p + 1 < s.inLength ? static_cast<int>(bidiClassOf(s.input[p + 1])) : static_cast<int>(kClassB);
}

// Positions must come in ascending order from 0, because the step reads the resolved classes and
// marks of earlier positions. Position 0 also clears what is remembered from the previous text.
void characterStep(BidiEngineState& s, size_t p) {
    char16_t c = s.input[p];
    if (p == 0) {
        s.arabicPresent = false;
        s.lastClass = 0;
    }
    if ((c >= 0x0601 && c <= 0x067E) || (c >= 0xFE71 && c <= 0xFEFE)) s.arabicPresent = true;
    int cls = bidiClassOf(c);
    // With this option bit a blank acts as a segment separator: it ends a waiting run and takes
    // the base level.
    if ((s.optionC[1] & 0x80000000u) && cls == kClassWS) cls = kClassS;
    // Stored before the numeral and neutral rules change cls, so tableClass and resolvedClass can
    // differ for one position.
    s.tableClass[p] = static_cast<uint8_t>(cls);
    uint8_t marks = 0;
    bool topToBottom = s.inOrientation >= kTtbRl || s.outOrientation >= kTtbRl;
    // A blank right after a letter of the seen or sad group becomes U+200B in the input itself and
    // counts as AL, so it stays in the Arabic run. Of two blanks just the first changes, since the
    // second then follows U+200B.
    if ((s.outClass == 0 || s.outClass == 2) && s.outTypeOfText == kVisual && p >= 1 && !topToBottom &&
        c == u' ') {
        char16_t prev = s.input[p - 1];
        if ((prev >= 0x0633 && prev <= 0x0636) || (prev >= 0xFEB1 && prev <= 0xFEC0)) {
            s.input[p] = c = 0x200B;
            cls = kClassAL;
        }
    }
    // Returns without a state step, so the line separator neither ends the paragraph nor settles a
    // waiting run.
    if (c == 0x2028) {
        s.pendingLineSeparator = static_cast<long>(p);
        s.resolvedClass[p] = kClassB;
        s.marks[p] = 0;
        s.levels[p] = 0;
        return;
    }
    switch (cls) {
        case kClassB:
            // The step comes first, so that the waiting run is settled with the old paragraph's
            // base level before startParagraph clears it.
            stateStep(s, kClassB, p);
            s.resolvedClass[p] = kClassB;
            s.marks[p] = 0;
            s.levels[p] = 0;
            startParagraph(s);
            return;
        case kClassS:
            stateStep(s, kClassS, p);
            s.resolvedClass[p] = kClassS;
            s.marks[p] = 0;
            s.levels[p] = static_cast<uint8_t>(s.baseLevel);
            return;
        // The digit and shaping controls act from here on. They take the current level without a
        // state step, so they do not break the run around them.
        case kClassFormat:
            if (c == 0x206C) s.shapingEnabled = false;
            if (c == 0x206D) s.shapingEnabled = true;
            if (c == 0x206E) s.numeralsAction = kNumNational;
            if (c == 0x206F) s.numeralsAction = kNumNominal;
            s.resolvedClass[p] = kClassON;
            s.marks[p] = 0;
            s.levels[p] = static_cast<uint8_t>(s.level);
            return;
        default: break;
    }
    // Numerals.
    if (s.numeralsAction == kNumNominal) {
        if (cls == kClassEN || cls == kClassAN) {
            marks |= kMarkChange;
            cls = kClassEN;
        }
    } else if (s.numeralsAction == kNumNational) {
        if (cls == kClassEN) {
            marks |= kMarkChange | kMarkNational;
            cls = kClassAN;
        }
    } else if (s.numeralsAction == kNumContextual && cls == kClassEN && contextualNational(s, p)) {
        marks |= kMarkChange | kMarkNational;
        cls = kClassAN;
    }
    // Arabic context.
    bool arabicRange = (c >= 0x0600 && c <= 0x06EF) || (c >= 0xFB50 && c <= 0xFEFC);
    // Digits and neutrals leave arabicRun alone, so it reflects the last strong character. A
    // Hebrew letter clears it, being outside both ranges.
    if (isStrongRtl(cls))
        s.arabicRun = arabicRange;
    else if (cls == kClassL)
        s.arabicRun = false;
    if (c >= 0xFB50 && c <= 0xFEFC && s.shapingAction != 0 && s.shapingAction != kShapeNominal &&
        s.shapingEnabled)
        marks |= kMarkChange;
    // A terminator joins a European number on either side. In "$$5" after Latin text, the first
    // sign looks past the second to the 5 and becomes EN; the second then follows EN and becomes
    // EN too. After an Arabic letter the first sign becomes ON instead.
    if (cls == kClassET) {
        if (s.lastClass == kClassEN) {
            cls = kClassEN;
        } else if (s.lastClass == kClassAN) {
            cls = kClassON;
        } else {
            size_t q = p + 1;
            while (q < s.inLength && bidiClassOf(s.input[q]) == kClassET) ++q;
            int after = q < s.inLength ? static_cast<int>(bidiClassOf(s.input[q])) : static_cast<int>(kClassB);
            if (after == kClassEN) cls = s.arabicRun ? kClassON : kClassEN;
            else if (after == kClassAN) cls = kClassON;
        }
    } else if (cls == kClassES || cls == kClassCS) {
        int after = classAfter(s, p);
        if (s.lastClass == kClassEN) cls = after == kClassEN ? kClassEN : kClassON;
        else if (cls == kClassCS && s.lastClass == kClassAN) cls = after == kClassEN ? kClassAN : kClassON;
        else cls = kClassON;
    }
    s.resolvedClass[p] = static_cast<uint8_t>(cls);
    // Combining marks are transparent: the next character is judged by what stood before them.
    if (!isCombiningMark(c)) s.lastClass = cls;
    s.marks[p] = marks;
    stateStep(s, cls, p);
    s.levels[p] = static_cast<uint8_t>(s.level);
    // Must follow the step, which sets s.level. For a waiting neutral this mark is provisional,
    // and stateStep flips it if the final parity differs.
    if (cls == kClassON && (s.level & 1) && s.swappingChanges) s.marks[p] |= kMarkChange;
}

// Reverses, for each level from the highest down to the lowest odd one, every maximal run of map
// positions at or above it; levelAt(k) is the level of map position k.
template <typename LevelAt>
void reorderByLevels(std::vector<uint32_t>& order, size_t n, LevelAt levelAt, bool rtlOutput) {
    int maxLevel = 0, minLevel = 100;
    for (size_t k = 0; k < n; ++k) {
        int l = levelAt(k);
        maxLevel = std::max(maxLevel, l);
        minLevel = std::min(minLevel, l);
    }
    // If the lowest level is 2, going down to 1 would reverse the whole text twice to no effect.
    // For n = 0 the start values give 101, so the loop does not run.
    int lowestOdd = (minLevel & 1) ? minLevel : minLevel + 1;
    std::vector<uint8_t> lv(n);
    // The levels are copied first because a caller's levelAt may read through order, which the
    // reversals change. The copy is reversed along with order, so lower levels find their runs in
    // the new positions.
    for (size_t k = 0; k < n; ++k) lv[k] = static_cast<uint8_t>(levelAt(k));
    for (int l = maxLevel; l >= lowestOdd; --l) {
        size_t k = 0;
        while (k < n) {
            if (lv[k] < l) {
                ++k;
                continue;
            }
            size_t end = k;
            while (end < n && lv[end] >= l) ++end;
            std::reverse(order.begin() + static_cast<long>(k), order.begin() + static_cast<long>(end));
            std::reverse(lv.begin() + static_cast<long>(k), lv.begin() + static_cast<long>(end));
            k = end;
        }
    }
    if (rtlOutput) std::reverse(order.begin(), order.begin() + static_cast<long>(n));
}

// order maps an output position to its input position, and inverse maps back. A marked national
// digit moves by 0x630, so '5' (0x35) becomes 0x665. The digit tests come before mirroring.
void buildOutput(BidiEngineState& s) {
    size_t n = s.inLength;
    for (size_t i = 0; i < n; ++i) {
        uint32_t j = s.order[i];
        s.inverse[j] = static_cast<uint32_t>(i);
        char16_t c = s.input[j];
        if (s.marks[j] & kMarkChange) {
            if ((s.marks[j] & kMarkNational) && c >= u'0' && c <= u'9')
                c = static_cast<char16_t>(c + 0x630);
            else if (c >= 0x0660 && c <= 0x0669 && s.numeralsAction == kNumNominal)
                c = static_cast<char16_t>(c - 0x630);
            else if (s.swappingChanges)
                c = bidiMirrorOf(c);
        }
        if (c == 0x066A) c = u'%';
        s.output[i] = c;
    }
    s.outLength = n;
}

// The classes of the two-pass algorithm, over the characters in the order given by at(k).
template <typename At>
void preResolve(BidiEngineState& s, size_t n, At at, std::vector<uint8_t>& out) {
    bool arabic = false;
    for (size_t k = 0; k < n; ++k) {
        int cls = bidiClassOf(s.input[at(k)]);
        switch (cls) {
            case kClassB: case kClassL: case kClassR: arabic = false; break;
            case kClassAL: arabic = true; break;
            case kClassS: break;
            case kClassEN:
                if (!arabic) {
                    // Joins a sign between two numbers, as the plus in "1+2". k >= 2 keeps the
                    // look at out[k - 2] in range.
                    if (k >= 2 && bidiClassOf(s.input[at(k - 1)]) == kClassES && out[k - 2] == kClassEN)
                        out[k - 1] = kClassEN;
                    for (size_t j = k; j-- > 0 && bidiClassOf(s.input[at(j)]) == kClassET;) out[j] = kClassEN;
                }
                if (k >= 2 && bidiClassOf(s.input[at(k - 1)]) == kClassCS && out[k - 2] == kClassEN)
                    out[k - 1] = arabic ? kClassAN : kClassEN;
                if (arabic) cls = kClassAN;
                break;
            case kClassAN:
                if (k >= 2 && bidiClassOf(s.input[at(k - 1)]) == kClassCS && out[k - 2] == kClassAN)
                    out[k - 1] = kClassAN;
                break;
            case kClassET: cls = k >= 1 && out[k - 1] == kClassEN ? kClassEN : kClassON; break;
            case kClassWS: cls = (s.optionC[1] & 0x80000000u) ? kClassS : kClassWS; break;
            default: cls = kClassON; break;
        }
        out[k] = static_cast<uint8_t>(cls);
    }
}

// The caller must set bit 4 or 8 of impToImp first, as bit 4 picks the reading direction of pass
// 2. Orientation and swapping are changed for each pass; inOrientation is restored at the end.
void twoPass(BidiEngineState& s, const TransformRequest& r) {
    size_t n = s.inLength;
    std::vector<uint8_t> classes(n);
    uint32_t savedIn = s.inOrientation, savedOut = s.outOrientation;
    // Pass 1: logical order into a left-to-right visual order.
    s.pass = 1;
    s.outOrientation = kLtr;
    s.swappingChanges = r.swapping[0] == kSwapYes;
    startParagraph(s);
    preResolve(s, n, [](size_t k) { return k; }, classes);
    for (size_t p = 0; p < n; ++p) {
        int cls = classes[p];
        if (cls == kClassAL) s.arabicPresent = true;
        s.marks[p] = 0;
        stateStep(s, cls, p);
        s.levels[p] = static_cast<uint8_t>(s.level);
        if (cls == kClassON && (s.level & 1) && s.swappingChanges) s.marks[p] |= kMarkChange;
    }
    // Closes the text so that waiting levels are settled before they are used for reordering.
    stateStep(s, kClassB, n);
    for (size_t i = 0; i < n; ++i) s.order[i] = static_cast<uint32_t>(i);
    reorderByLevels(s.order, n, [&](size_t k) { return s.levels[s.order[k]]; }, false);
    // Pass 2: that visual order read back in the output orientation. The state machine works on
    // positions of the order (its pending runs resolve levels and toggle mirror marks there), so the
    // levels and marks are held in that order for the pass and returned to input positions after it.
    s.pass = 2;
    s.outOrientation = savedOut;
    bool inputLtr = (s.impToImp & 4) != 0;
    // For left-to-right input, pass 2 reads the visual order from its right end with base level 1.
    // Otherwise it reads from the left with base level 0. inOrientation has to be set before
    // startParagraph, which derives the base level from it.
    if (inputLtr) std::reverse(s.order.begin(), s.order.begin() + static_cast<long>(n));
    s.inOrientation = inputLtr ? kRtl : kLtr;
    s.swappingChanges = r.swapping[1] == kSwapYes;
    startParagraph(s);
    preResolve(s, n, [&](size_t k) { return s.order[k]; }, classes);
    std::vector<uint8_t> inputMarks(s.marks.begin(), s.marks.begin() + static_cast<long>(n));
    for (size_t k = 0; k < n; ++k) s.marks[k] = inputMarks[s.order[k]];
    for (size_t k = 0; k < n; ++k) {
        int cls = classes[k];
        stateStep(s, cls, k);
        s.levels[k] = static_cast<uint8_t>(s.level);
        // Toggles rather than sets: a bracket mirrored in both passes ends up unmarked and is
        // written unchanged.
        if (cls == kClassON && (s.level & 1) && s.swappingChanges) s.marks[k] ^= kMarkChange;
    }
    stateStep(s, kClassB, n);
    std::vector<uint8_t> orderLevels(s.levels.begin(), s.levels.begin() + static_cast<long>(n));
    for (size_t k = 0; k < n; ++k) {
        inputMarks[s.order[k]] = s.marks[k];
        s.levels[s.order[k]] = orderLevels[k];
    }
    std::copy(inputMarks.begin(), inputMarks.end(), s.marks.begin());
    reorderByLevels(s.order, n, [&](size_t k) { return orderLevels[k]; }, s.outOrientation == kRtl);
    s.inOrientation = savedIn;
    // buildOutput mirrors marked characters when this is set, so it must be true if either pass
    // could have left a mark.
    s.swappingChanges = r.swapping[0] == kSwapYes || r.swapping[1] == kSwapYes;
    s.pass = 0;
    buildOutput(s);
}

// The buffers grow but do not shrink, so they can be longer than the current text; code working on
// them must stop at inLength. input is not resized here and must already hold inLength characters.
bool grow(BidiEngineState& s, size_t n) {
    try {
        if (s.order.size() < n) s.order.resize(n);
        if (s.inverse.size() < n) s.inverse.resize(n);
        if (s.tableClass.size() < n) s.tableClass.resize(n);
        if (s.resolvedClass.size() < n) s.resolvedClass.resize(n);
        if (s.marks.size() < n) s.marks.resize(n);
        if (s.levels.size() < n) s.levels.resize(n);
        if (s.output.size() < n) s.output.resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void fullAlgorithm(BidiEngineState& s) {
    size_t n = s.inLength;
    // While streamState is nonzero, the base level and table of the earlier call stay in force.
    // Setting it to 0 makes startParagraph choose them again.
    if (s.streamState == 0) {
        startParagraph(s);
        s.streamState = 1;
    }
    s.arabicRun = false;
    for (size_t p = 0; p < n; ++p) characterStep(s, p);
    stateStep(s, kClassB, n);
    for (size_t i = 0; i < n; ++i) s.order[i] = static_cast<uint32_t>(i);
    reorderByLevels(s.order, n, [&](size_t k) { return s.levels[s.order[k]]; }, s.outOrientation == kRtl);
    buildOutput(s);
}

// Converts the maps and levels from positions in the reversed input to positions in the caller's
// text: with n = 5, index 0 becomes 4. It must run after buildOutput, which needs the indexes of
// the reversed text.
void reverseMapsAndLevels(BidiEngineState& s) {
    size_t n = s.inLength;
    for (size_t i = 0; i < n; ++i) s.order[i] = static_cast<uint32_t>(n - 1 - s.order[i]);
    for (size_t i = 0; i < n; ++i) s.inverse[s.order[i]] = static_cast<uint32_t>(i);
    std::reverse(s.levels.begin(), s.levels.begin() + static_cast<long>(n));
}

}  // namespace

// A contextual orientation follows the first character of class L or R. If there is none, as in an
// empty text, kContextLtr gives left-to-right and other contexts give right-to-left.
uint32_t resolveOrientation(uint32_t orientation, uint32_t context, const char16_t* text, size_t count) {
    if (orientation != kContextual) return orientation;
    for (size_t i = 0; i < count; ++i) {
        int cls = bidiClassOf(text[i]);
        if (cls == kClassL) return kLtr;
        if (cls == kClassR) return kRtl;
    }
    return context == kContextLtr ? kLtr : kRtl;
}

// Returns 12 when the buffers cannot grow, before any text is converted, and 0 otherwise.
int bidiTransform16(BidiEngineState& s, const TransformRequest& r) {
    size_t n = s.inLength;
    if (!grow(s, n)) return 12;
    const char16_t* in = s.input.data();
    s.inOrientation = resolveOrientation(r.orientation[0], r.context[0], in, n);
    s.outOrientation = resolveOrientation(r.orientation[1], r.context[1], in, n);
    s.inTypeOfText = r.typeOfText[0];
    s.outTypeOfText = r.typeOfText[1];
    s.swapping[0] = r.swapping[0];
    s.swapping[1] = r.swapping[1];
    // Swapping, shaping and numerals take effect where the two sides differ; equal settings mean
    // the text already has the wanted form.
    s.swappingChanges = r.swapping[0] != r.swapping[1];
    s.shapingAction = r.shaping[0] != r.shaping[1] ? r.shaping[1] : 0;
    s.numeralsAction = r.numerals[0] != r.numerals[1] ? r.numerals[1] : 0;
    bool bothImplicit = s.inTypeOfText == kImplicit && s.outTypeOfText == kImplicit;
    uint32_t mode = s.impToImp & 3;
    // Mode 1 rules out the two passes and mode 2 asks for them whatever the classes. Other modes
    // need both classes to be 6 or above.
    if (mode != 1 && bothImplicit && s.inOrientation != s.outOrientation &&
        (mode == 2 || (s.inClass >= 6 && s.outClass >= 6))) {
        s.impToImp = mode | (s.inOrientation == kLtr ? 4u : 8u);
        twoPass(s, r);
        // The direction bits belong to this one call; leaving them would keep later calls away
        // from the round-trip tables.
        s.impToImp = mode;
    } else if (s.inTypeOfText == s.outTypeOfText) {
        // Visual text whose orientation changes is turned around whole; otherwise it is copied as
        // it is. This path returns before shaping, and neither mirrors nor converts digits.
        bool reverse = s.inTypeOfText == kVisual && s.inOrientation != s.outOrientation;
        for (size_t i = 0; i < n; ++i) {
            uint32_t j = reverse ? static_cast<uint32_t>(n - 1 - i) : static_cast<uint32_t>(i);
            s.order[i] = j;
            s.inverse[j] = static_cast<uint32_t>(i);
            s.output[i] = in[j];
            s.levels[i] = s.inOrientation == kRtl ? 1 : 0;
        }
        s.outLength = n;
        return 0;
    } else {
        // The state machine needs visual input in the output's orientation, so the input is
        // reversed in place for the run and turned back afterwards.
        bool reversedInput = s.inTypeOfText == kVisual && s.inOrientation != s.outOrientation;
        uint32_t savedIn = s.inOrientation;
        if (reversedInput) {
            s.inOrientation = s.outOrientation;
            std::reverse(s.input.begin(), s.input.begin() + static_cast<long>(n));
            // Forces startParagraph to run, so that the base level follows the inOrientation just
            // set.
            s.streamState = 0;
        }
        fullAlgorithm(s);
        if (reversedInput) {
            std::reverse(s.input.begin(), s.input.begin() + static_cast<long>(n));
            reverseMapsAndLevels(s);
            s.inOrientation = savedIn;
        }
    }
    if (s.arabicPresent) shapeArabic(s);
    return 0;
}

}  // namespace hlx::bidi
