// Names and paths of the registry stand-in: folding, splitting and the stand-in's limits.
//
// Names are compared without regard to case by folding each 16-bit unit to its simple upper-case form
// from a fixed table (the same in every locale, so that stored hives never change meaning); the
// folded form also orders sub-keys. A path is a backslash-separated list of names below a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hlx::os::registry {

// Limits of the stand-in, in 16-bit units unless bytes are said.
inline constexpr size_t kMaxKeyNameUnits = 255;
inline constexpr size_t kMaxClassUnits = 255;
inline constexpr size_t kMaxValueNameUnits = 16383;
inline constexpr size_t kMaxValueDataBytes = 1024 * 1024;
inline constexpr size_t kMaxPathDepth = 512;

struct FoldRange {
    char16_t first;
    char16_t last;
    int32_t stride;  // 1: every unit of the range; 2: every second unit from first
    int32_t delta;   // added to the unit
};

extern const FoldRange kFoldRanges[];
extern const size_t kFoldRangeCount;

char16_t foldUnit(char16_t unit);
std::u16string fold(std::u16string_view text);

// Splits a sub-key path into its names. Null or empty text, or a single trailing backslash after the
// last name, are allowed ("" names the key itself). Returns 0; 161 for an empty name anywhere else (a
// leading backslash, two backslashes in a row, or two trailing ones); 87 for a name longer than 255
// units or a path deeper than 512 names (counted with `depthAbove`, the names of the key it starts
// from).
uint32_t splitPath(std::u16string_view text, size_t depthAbove, std::vector<std::u16string>* names);

// 16-bit text as UTF-16LE bytes (how string data and names are stored), and back (an odd last byte
// is dropped).
std::string toUtf16le(std::u16string_view text);
std::u16string fromUtf16le(std::string_view bytes);

// The length of a NUL-terminated text, or 0 for null.
size_t unitLength(const char16_t* text);

}  // namespace hlx::os::registry
