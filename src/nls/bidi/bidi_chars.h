// What the bidirectional layout knows of a UCS-2 character: its bidirectional class (the engine's
// numbering), its mirror, its Arabic joining value and its base letter when it is a presentation form.
#pragma once

#include <cstdint>

namespace hlx::bidi {

// Bidirectional classes, in the engine's numbering.
enum BidiClass : uint8_t {
    kClassB = 0,    // paragraph separator
    kClassS = 1,    // segment separator
    kClassL = 2,
    kClassR = 3,
    kClassEN = 4,   // European number
    kClassAN = 5,   // Arabic number
    kClassET = 6,   // European terminator
    kClassES = 7,   // European separator
    kClassCS = 8,   // common separator
    kClassWS = 9,   // white space
    kClassON = 10,  // other neutral
    kClassFormat = 11,
    kClassAL = 12,  // Arabic letter
};

// Joining bits: joins to the preceding letter, to the following one, transparent, lam, alef.
constexpr uint16_t kJoinsPreceding = 0x01;
constexpr uint16_t kJoinsFollowing = 0x02;
constexpr uint16_t kJoinTransparent = 0x04;
constexpr uint16_t kJoinLam = 0x10;
constexpr uint16_t kJoinAlef = 0x20;

// Form offsets of presentation forms from the isolated one.
enum ArabicForm : uint8_t { kIsolated = 0, kFinal = 1, kInitial = 2, kMedial = 3 };

uint8_t bidiClassOf(char16_t c);
char16_t bidiMirrorOf(char16_t c);
// Letters: isolated-form offset from U+FE70 in the high byte, joining bits below; presentation
// forms: base offset from U+0600 in the high byte, the form (and lam, alef bits) below; 0 for others.
uint16_t arabicJoiningOf(char16_t c);
bool isLamAlef(char16_t c);
// Characters that keep the class of the character before them in the engine's look-backs.
bool isCombiningMark(char16_t c);
// The base character of a presentation form U+FE70..U+FEFC (the lam of a lam-alef), else c.
char16_t deshapeOf(char16_t c);
// The alef of a lam-alef ligature, else 0.
char16_t lamAlefAlefOf(char16_t c);
// The form of a letter from the joining bits (0 to 3) of the following, the preceding and the letter.
uint8_t arabicFormOf(unsigned next, unsigned prev, unsigned self);

}  // namespace hlx::bidi
