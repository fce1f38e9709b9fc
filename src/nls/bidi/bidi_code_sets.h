// The code sets of the bidirectional layout: the list of 50 code sets with their classes, the tables
// between their bytes and UCS-2, the byte-to-byte tables between two code sets, and the removal of
// Arabic vowel marks for code sets that cannot hold them.
//
// Classes 0 to 5 are Arabic (shaping active), 6 to 10 Hebrew, 11 the 16-bit form. A byte without a
// character reads as U+F000 + the byte, so that it survives a round trip; a character without a byte
// is written as the byte the code set has for U+001A.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hlx::bidi {

constexpr int kClassUcs2 = 11;
constexpr int kCodeSetCount = 50;

// 1 to 50, or -1 when the name (the decimal CCSID) is not in the list.
int codeSetIndex(std::string_view name);
// The class of an index 1 to 50; -1 for another index.
int codeSetClass(int index);
// The decimal name of an index, or "???".
std::string codeSetName(int index);
inline bool isArabicClass(int cls) { return cls >= 0 && cls <= 5; }

// Which byte tables: the layout's own, or those of the host transform (a few published mappings
// differ there, 864 letters are presentation forms, and the Arabic classes also write the characters
// that their code pages map one way only).
enum class TableSet { kLayout, kHost };

// Byte to UCS-2 in the class (0 to 10; 11 for the 864 table of presentation forms), U+001A where
// the code set has no character.
char16_t byteToChar(TableSet set, int cls, uint8_t byte);
// UCS-2 to a byte of the class (0 to 10); the class's byte for U+001A when it has none.
// found (when given) tells whether the character has a byte of its own.
uint8_t charToByte(TableSet set, int cls, char16_t c, bool* found = nullptr);

// The byte-to-byte table for a pair of code-set indexes: 0 identity (equal classes), 1 to 31 a
// conversion, -1 none.
int byteTableFor(int inIndex, int outIndex);
// The byte b of the input class as a byte of the output class through table `id` (1 to 31).
uint8_t byteTableMap(int inClass, int outClass, uint8_t b);

// The layout facts the byte conversion and the vowel-mark removal look at.
struct ConversionSides {
    int inClass = -1;
    int outClass = -1;
    int byteTable = -1;
    bool inVisual = false;
    bool outVisual = false;
    bool inImplicit = true;
};

// Bytes of the input code set to UCS-2 (the rules of the layout's byte entry).
void bytesToUcs2(const ConversionSides& sides, const uint8_t* bytes, size_t count, char16_t* out);
// UCS-2 to bytes of the class (layout tables).
void ucs2ToBytes(int cls, const char16_t* text, size_t count, uint8_t* out);

// Removes Arabic vowel marks in place, the text closing up and the freed units refilled with blanks
// at the end or the start by the orientations (1 ltr, 2 rtl, 3 ttbrl, 4 ttblr, 5 contextual: no
// removal). Byte text: kind 1 (classes 3, 4), 2 (class 5), 3 (class 1); 16-bit text: kind 0.
void removeVowelMarksBytes(uint8_t* text, size_t count, int kind, uint32_t inOrientation,
                           uint32_t outOrientation);
void removeVowelMarks16(char16_t* text, size_t count, uint32_t inOrientation, uint32_t outOrientation);
// The removal kind of a byte input class, 0 when the class has no marks to remove.
int vowelMarkKind(int inClass);

}  // namespace hlx::bidi
