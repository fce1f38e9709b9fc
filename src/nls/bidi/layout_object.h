// The bidirectional layout object: one set of layout attributes (orientation, context, type of text,
// implicit algorithm, swapping, numerals, shaping) for an input side and an output side, and the
// transforms of byte and 16-bit text from the one layout to the other, with the index maps between
// input and output positions and the embedding level of each input character.
//
// Errors are reported through the result (-1) and errno: EINVAL for bad arguments, refused attributes
// and values; EBADF for an object that is not valid or a code set that is not known at creation;
// E2BIG when the output is too small (what fits is transformed); ENOMEM for memory. An object is used
// by one thread at a time.
#pragma once

#include <cstdint>

struct LayoutObject;

// One attribute of a list: its mask and a pointer to its value; a list ends with a mask of 0.
struct LayoutValue {
    uint32_t mask;
    void* value;
};

// Attribute masks.
namespace layout_mask {
constexpr uint32_t kOrientation = 0x1, kContext = 0x2, kTypeOfText = 0x4, kImplicitAlg = 0x8,
                   kSwapping = 0x10, kNumerals = 0x20, kShaping = 0x40, kDescriptors = 0x7F;
constexpr uint32_t kBidiActive = 0x10000, kShapingActive = 0x20000, kShapeCharset = 0x40000,
                   kShapeCharsetSize = 0x80000, kShapeContextSize = 0x100000, kInOutMask = 0x200000,
                   kInOnly = 0x400000, kOutOnly = 0x800000, kCheckMode = 0x1000000, kQuerySize = 0x2000000,
                   kOptionA = 0x4000000, kOptionB = 0x8000000, kOptionC = 0x10000000,
                   kLamAlefOption = 0x20000000;
}  // namespace layout_mask

// Creates an object for the code set of a locale-like text "<language>.<code set>", optionally
// followed by "@ls ..." modifiers; null takes the character-type locale of the environment. Null
// on failure (errno ENOMEM, EBADF, or EINVAL for refused modifiers).
LayoutObject* layoutCreate(const char* text);
int32_t layoutDestroy(LayoutObject* object);
// Descriptor values are pairs of u32 (input, output); the code-set name is a char buffer that holds
// at least the size the size-query bit answers; other values are u32 or pairs as documented by mask.
// *index names the pair being worked on, and the failing one on -1.
int32_t layoutGetValues(LayoutObject* object, LayoutValue* list, int32_t* index);
int32_t layoutSetValues(LayoutObject* object, const LayoutValue* list, int32_t* index);
// Applies "@ls item..." modifiers; -1 with EINVAL when the text is refused.
int32_t layoutParseModifiers(LayoutObject* object, const char* modifiers);

// Input size -1 means up to a terminating zero unit. *outSize is in output units; 0 asks for the
// size needed. Maps (u32 per unit) and levels (a byte per input unit) are optional. *inIndex, when
// given, is where the transform starts and is advanced by the units consumed.
int32_t layoutTransform(LayoutObject* object, const uint8_t* in, int32_t inSize, uint8_t* out,
                        uint32_t* outSize, uint32_t* firstMap, uint32_t* secondMap, uint8_t* levels,
                        uint32_t* inIndex);
// The 16-bit entry: the output is 16-bit units when the output code set is a 16-bit one, else bytes.
int32_t layoutWTransform(LayoutObject* object, const char16_t* in, int32_t inSize, void* out,
                         uint32_t* outSize, uint32_t* firstMap, uint32_t* secondMap, uint8_t* levels,
                         uint32_t* inIndex);
