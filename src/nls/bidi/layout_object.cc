/*
 * Keeps the layout attributes of an input side and an output side and drives the reordering engine
 * with them for byte and 16-bit text. Creation resolves the code set, fills in defaults, registers
 * the object as live and then applies modifiers through the same setter that callers use. The
 * other public calls check the object and go on through its method table. Both transforms share
 * one path: check sizes and cut, load the engine's 16-bit input, run the engine, then write text,
 * maps and levels. The engine belongs to the object and keeps its stream state between calls,
 * until a null input or a change of orientation or text type resets it.
 */
#include "nls/bidi/layout_object.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <new>
#include <string>
#include <string_view>

#include "nls/bidi/arabic_shaping.h"
#include "nls/bidi/bidi_code_sets.h"
#include "nls/bidi/bidi_engine.h"
#include "os/environment.h"

using namespace hlx::bidi;
using namespace hlx::bidi::layout;
namespace m = layout_mask;

namespace {

constexpr uint32_t kValidTag = 0xA5F00F5A;
constexpr size_t kNameCapacity = 27;

// Descriptor slots, in the order of their mask bits.
enum Descriptor { kDOrientation, kDContext, kDTypeOfText, kDImplicitAlg, kDSwapping, kDNumerals, kDShaping };
// The bits each descriptor owns in a value, indexed by Descriptor. The fields do not overlap, so
// one 32-bit word can carry all seven descriptors.
constexpr uint32_t kFieldOf[7] = {0xF, 0xF0, 0xF00, 0xF000, 0xF0000, 0xF00000, 0xF000000};
// The largest accepted value of each field; for context, 0x30 fits the field but exceeds 0x20 and
// is refused.
constexpr uint32_t kHighestOf[7] = {0x5, 0x20, 0x300, 0x2000, 0x20000, 0x300000, 0x6000000};

struct Methods {
    LayoutObject* (*create)(LayoutObject*);
    int32_t (*destroy)(LayoutObject*);
    int32_t (*getValues)(LayoutObject*, LayoutValue*, int32_t*);
    int32_t (*setValues)(LayoutObject*, const LayoutValue*, int32_t*);
    int32_t (*transform)(LayoutObject*, const uint8_t*, int32_t, uint8_t*, uint32_t*, uint32_t*, uint32_t*,
                         uint8_t*, uint32_t*);
    int32_t (*wtransform)(LayoutObject*, const char16_t*, int32_t, void*, uint32_t*, uint32_t*, uint32_t*,
                          uint8_t*, uint32_t*);
};

LayoutObject* createMethod(LayoutObject* object) { return object; }

}  // namespace

// The state behind the opaque pointer of the header. The in and out arrays are indexed by
// Descriptor, and each entry holds its value in the field position given by kFieldOf, so entries
// can be combined with a plain OR.
struct LayoutObject {
    uint32_t tag = 0;
    Methods methods{};
    uint32_t in[7] = {};
    uint32_t out[7] = {};
    uint32_t bidiActive = 1;
    uint32_t shapingActive = 0;
    char codeSetName[kNameCapacity + 1] = {};
    // Multiplier for the size query in prepare(); 0 is treated there as 1.
    uint32_t shapeCharsetSize = 0;
    uint32_t inOutMask = 0;
    uint32_t checkMode = 2;
    uint32_t shapeContextSize[2] = {0, 0};
    std::unique_ptr<BidiEngineState> engine;
};

namespace {

// The live objects: a pointer is looked up here before its tag is read, so that a destroyed or foreign
// pointer is refused without being dereferenced.
std::mutex& liveLock() {
    // A function-local static is built on first use, so an object may be created during the static
    // initialisation of another source file.
    static std::mutex lock;
    return lock;
}
std::unordered_set<const LayoutObject*>& liveObjects() {
    static std::unordered_set<const LayoutObject*> objects;
    return objects;
}

bool valid(const LayoutObject* o) {
    if (o == nullptr) return false;
    std::lock_guard<std::mutex> hold(liveLock());
    // The lookup must come first: the && keeps the tag from being read unless the address is
    // registered.
    return liveObjects().count(o) != 0 && o->tag == kValidTag;
}

int32_t fail(int error) {
    errno = error;
    return -1;
}

// The classes and the byte table are derived from the two indexes, so this has to run after either
// index changes; otherwise the transforms would go on using the previous code set.
void bindCodeSets(BidiEngineState& e) {
    e.inClass = codeSetClass(e.inIndex);
    e.outClass = codeSetClass(e.outIndex);
    e.byteTable = byteTableFor(e.inIndex, e.outIndex);
}

// Applies one descriptor's bits from a pair; false when the value is refused.
bool setDescriptor(LayoutObject* o, int d, const uint32_t pair[2]) {
    // Bits outside the descriptor's own field are ignored, which lets one pair serve several
    // descriptors. For context, 0x110 is masked to 0x10 and accepted. A field of zero on either
    // side is refused.
    uint32_t vin = pair[0] & kFieldOf[d], vout = pair[1] & kFieldOf[d];
    if (vin == 0 || vout == 0 || vin > kHighestOf[d] || vout > kHighestOf[d]) return false;
    // This check reads the stored text types and not the incoming pair, so a list that changes
    // both must have its text type applied first.
    if (d == kDNumerals) {
        bool bothVisual = o->in[kDTypeOfText] == kVisual && o->out[kDTypeOfText] == kVisual;
        if (vout == kNumContextual && bothVisual) return false;
        if (vout != kNumNominal && !o->shapingActive) return false;
    }
    o->in[d] = vin;
    o->out[d] = vout;
    // Text already passed to the engine was resolved under the former type or orientation, so the
    // next call has to start a new paragraph.
    if (d == kDTypeOfText || d == kDOrientation) o->engine->resetStream();
    if (d == kDTypeOfText) {
        // Restores the rule that the numerals check enforces: contextual output numerals cannot
        // stand once both sides are visual, so they drop to nominal.
        if (o->in[kDTypeOfText] == kVisual && o->out[kDTypeOfText] == kVisual &&
            o->out[kDNumerals] == kNumContextual)
            o->out[kDNumerals] = kNumNominal;
        // With implicit text on either side, an output shaping of shform1 to shform4 falls back to
        // nominal; shaped and nominal are kept.
        if ((o->in[kDTypeOfText] == kImplicit || o->out[kDTypeOfText] == kImplicit) &&
            o->out[kDShaping] != kShaped && o->out[kDShaping] != kShapeNominal)
            o->out[kDShaping] = kShapeNominal;
    }
    return true;
}

void setCodeSetName(LayoutObject* o, const char* name) {
    // Reads at most 27 characters, so the terminator written below still fits the 28-byte buffer.
    size_t len = strnlen(name, kNameCapacity);
    std::memcpy(o->codeSetName, name, len);
    o->codeSetName[len] = '\0';
    int index = codeSetIndex(o->codeSetName);
    if (index > 0) {
        o->engine->outIndex = index;
        bindCodeSets(*o->engine);
    }
    o->shapeCharsetSize = 1;
}

// The size of an attribute's value for the size query.
uint32_t valueSize(const LayoutObject* o, uint32_t mask) {
    // The terminator is counted, since the value is copied out with it.
    if (mask == m::kShapeCharset) return static_cast<uint32_t>(std::strlen(o->codeSetName) + 1);
    // Pairs take 8 bytes and single words 4. The >= comparison covers the option masks, which are
    // the only masks from kOptionA upwards that knownGetMask lets through.
    if ((mask & ~m::kDescriptors) == 0 || mask == m::kShapeContextSize || mask >= m::kOptionA) return 8;
    return 4;
}

// Descriptor bits may be combined freely in one entry, while each other attribute has to be asked
// for alone.
bool knownGetMask(uint32_t mask) {
    if (mask == 0) return false;
    if ((mask & ~m::kDescriptors) == 0) return true;
    switch (mask) {
        case m::kBidiActive: case m::kShapingActive: case m::kShapeCharset: case m::kShapeCharsetSize:
        case m::kShapeContextSize: case m::kInOutMask: case m::kInOnly: case m::kOutOnly:
        case m::kCheckMode: case m::kOptionA: case m::kOptionB: case m::kOptionC: case m::kLamAlefOption:
            return true;
        default: return false;
    }
}

// Returns the engine's own storage, so a write through the result changes the next transform
// directly.
uint32_t* optionPair(LayoutObject* o, uint32_t mask) {
    BidiEngineState& e = *o->engine;
    switch (mask) {
        case m::kOptionA: return e.optionA;
        case m::kOptionB: return e.optionB;
        case m::kOptionC: return e.optionC;
        case m::kLamAlefOption: return e.lamAlefOption;
        default: return nullptr;
    }
}

int32_t getValues(LayoutObject* o, LayoutValue* list, int32_t* index) {
    int32_t dummy = 0;
    if (!index) index = &dummy;
    if (!valid(o)) {
        *index = -1;
        return fail(EINVAL);
    }
    if (!list) return fail(EINVAL);
    for (int32_t i = 0; list[i].mask != 0; ++i) {
        *index = i;
        // The query bit is stripped before the mask is checked; with it set, the entry receives
        // the size of the value in bytes instead of the value.
        uint32_t mask = list[i].mask & ~m::kQuerySize;
        bool query = (list[i].mask & m::kQuerySize) != 0;
        if (!knownGetMask(mask) || list[i].value == nullptr) return fail(EINVAL);
        auto* u32 = static_cast<uint32_t*>(list[i].value);
        if (query) {
            *u32 = valueSize(o, mask);
            continue;
        }
        if ((mask & ~m::kDescriptors) == 0) {
            // The words are cleared and then gathered by OR. With the creation defaults, a mask of
            // 0x3 returns 0x1 | 0x10 = 0x11 for the input side.
            u32[0] = u32[1] = 0;
            for (int d = 0; d < 7; ++d)
                if (mask & (1u << d)) {
                    u32[0] |= o->in[d];
                    u32[1] |= o->out[d];
                }
            continue;
        }
        switch (mask) {
            case m::kBidiActive: *u32 = o->bidiActive; break;
            case m::kShapingActive: *u32 = o->shapingActive; break;
            case m::kShapeCharsetSize: *u32 = o->shapeCharsetSize; break;
            case m::kShapeContextSize: u32[0] = o->shapeContextSize[0]; u32[1] = o->shapeContextSize[1]; break;
            case m::kInOutMask: *u32 = o->inOutMask; break;
            case m::kCheckMode: *u32 = o->checkMode; break;
            case m::kInOnly: case m::kOutOnly: {
                uint32_t v = 0;
                for (int d = 0; d < 7; ++d)
                    if (o->inOutMask & (1u << d)) v |= mask == m::kInOnly ? o->in[d] : o->out[d];
                *u32 = v;
                break;
            }
            case m::kShapeCharset: {
                std::string text = o->shapingActive ? std::string(o->codeSetName) : codeSetName(o->engine->outIndex);
                std::memcpy(list[i].value, text.c_str(), text.size() + 1);
                break;
            }
            default: {
                const uint32_t* pair = optionPair(o, mask);
                u32[0] |= pair[0];
                u32[1] |= pair[1];
                break;
            }
        }
    }
    errno = 0;
    return 0;
}

bool setOption(LayoutObject* o, uint32_t mask, const uint32_t pair[2]) {
    uint32_t* target = optionPair(o, mask);
    // Both halves are checked in this copy before the target is written, so a refused pair leaves
    // the option unchanged.
    uint32_t v[2];
    for (int k = 0; k < 2; ++k) {
        switch (mask) {
            case m::kOptionA:
                // Unrelated bits are dropped silently. Either of the two option bits may be set,
                // but not both.
                v[k] = pair[k] & 0x30000000u;
                if (v[k] == 0x30000000u) return false;
                break;
            case m::kOptionB: v[k] = pair[k] & 0x40000000u; break;
            case m::kOptionC: v[k] = pair[k] & 0x80000000u; break;
            default:
                // Three results are accepted: 0, 0xA0000000 and 0xB0000000. A lone 0x80000000, for
                // example, is refused.
                v[k] = pair[k] & 0xB0000000u;
                if (v[k] != 0 && v[k] != 0xA0000000u && v[k] != 0xB0000000u) return false;
                break;
        }
    }
    target[0] = v[0];
    target[1] = v[1];
    return true;
}

int32_t setValues(LayoutObject* o, const LayoutValue* list, int32_t* index) {
    int32_t dummy = 0;
    if (!index) index = &dummy;
    if (!valid(o)) {
        *index = -1;
        return fail(EINVAL);
    }
    if (!list) return fail(EINVAL);
    // The text type goes first because the numerals check reads it, and because setting it may
    // rewrite output numerals and shaping. Values given for those two in the same entry are
    // applied afterwards and so replace the adjusted ones.
    static constexpr int kApplyOrder[7] = {kDTypeOfText, kDOrientation, kDContext, kDImplicitAlg,
                                           kDSwapping, kDNumerals, kDShaping};
    // Entries take effect one by one. When one is refused, those before it stay applied, and
    // *index tells the caller how far the list got.
    for (int32_t i = 0; list[i].mask != 0; ++i) {
        *index = i;
        uint32_t mask = list[i].mask;
        if (list[i].value == nullptr) return fail(EINVAL);
        if ((mask & ~m::kDescriptors) == 0) {
            const auto* pair = static_cast<const uint32_t*>(list[i].value);
            // The same pair is passed for every descriptor in the mask, and setDescriptor picks
            // out the field it needs.
            for (int d : kApplyOrder)
                if ((mask & (1u << d)) && !setDescriptor(o, d, pair)) return fail(EINVAL);
            continue;
        }
        if (mask == m::kShapeCharset) {
            setCodeSetName(o, static_cast<const char*>(list[i].value));
            continue;
        }
        if (mask == m::kOptionA || mask == m::kOptionB || mask == m::kOptionC || mask == m::kLamAlefOption) {
            if (!setOption(o, mask, static_cast<const uint32_t*>(list[i].value))) return fail(EINVAL);
            continue;
        }
        return fail(EINVAL);  // read-only, unknown or combined masks
    }
    errno = 0;
    return 0;
}

// Grows the work area but never shrinks it, so callers must use their own count and not v.size().
// An allocation failure becomes false, which the callers turn into ENOMEM.
template <typename T>
bool growTo(std::vector<T>& v, size_t n) {
    try {
        if (v.size() < n) v.resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Copies the descriptors into the engine's form, input at index 0 and output at index 1. The
// implicit algorithm is stored in the object but has no place in the request.
TransformRequest requestOf(const LayoutObject* o) {
    TransformRequest r{};
    for (int k = 0; k < 2; ++k) {
        const uint32_t* side = k == 0 ? o->in : o->out;
        r.orientation[k] = side[kDOrientation];
        r.context[k] = side[kDContext];
        r.typeOfText[k] = side[kDTypeOfText];
        r.swapping[k] = side[kDSwapping];
        r.numerals[k] = side[kDNumerals];
        r.shaping[k] = side[kDShaping];
    }
    r.shapingActive = o->shapingActive != 0;
    return r;
}

// The common front of both transforms: the checks and the cut. Returns 1 to go on, else the result.
int32_t prepare(LayoutObject* o, int32_t inSize, size_t zeroLength, uint32_t* outSize, const void* out,
                uint32_t* inIndex, size_t* start, size_t* count, bool* cut) {
    size_t n;
    if (inSize == -1) n = zeroLength;
    else if (inSize < 0) return fail(EINVAL);
    else n = static_cast<size_t>(inSize);
    // Empty input succeeds before the output arguments are checked, so outSize and out may both be
    // null here.
    if (n == 0) {
        if (outSize) *outSize = 0;
        return 0;
    }
    if (!outSize) return fail(EINVAL);
    // A size of 0 is a query: it is answered without running the engine and needs no output
    // buffer.
    if (*outSize == 0) {
        *outSize = static_cast<uint32_t>(n * (o->shapeCharsetSize ? o->shapeCharsetSize : 1));
        return 0;
    }
    if (!out) return fail(EINVAL);
    *start = inIndex ? *inIndex : 0;
    // A start equal to n is allowed and leaves zero units to transform.
    if (*start > n) return fail(EINVAL);
    *count = n - *start;
    *cut = *count > *outSize;
    // Input is limited to as many units as the output has room for. With n = 10, start = 2 and
    // room for 5, count drops from 8 to 5 and cut tells the caller to report E2BIG.
    if (*cut) *count = *outSize;
    return 1;
}

// Runs the engine on e.input[0..count) and writes its output (16-bit units or bytes of the output
// code set), the maps and the levels.
int32_t runAndWrite(LayoutObject* o, size_t count, void* out, uint32_t* outSize, uint32_t* firstMap,
                    uint32_t* secondMap, uint8_t* levels, bool fromBytes) {
    BidiEngineState& e = *o->engine;
    e.inLength = count;
    // The request is built anew on each run, so attribute changes made since the previous call
    // take effect.
    TransformRequest r = requestOf(o);
    // Byte input has its marks handled in transform() before conversion, so this step is for the
    // 16-bit entry alone. It works on the engine's copy and leaves the caller's text unchanged.
    if (!fromBytes && e.inClass == kClassUcs2 && (e.outClass == 0 || e.outClass == 2))
        removeVowelMarks16(e.input.data(), count, r.orientation[0], r.orientation[1]);
    if (bidiTransform16(e, r) != 0) return fail(ENOMEM);
    // The engine may produce fewer units than it read when lam-alef handling closes up, so the
    // produced length and the input count are kept apart from here on.
    size_t produced = std::min<size_t>(e.outLength, *outSize);
    if (e.outClass == kClassUcs2 || e.outClass < 0) {
        if (produced > 0) std::memcpy(out, e.output.data(), produced * sizeof(char16_t));
    } else {
        auto* bytes = static_cast<uint8_t*>(out);
        ucs2ToBytes(e.outClass, e.output.data(), produced, bytes);
        // Visual-to-visual output in this class is shaped as bytes, after conversion, and only
        // when the engine reports a shaping action.
        if (e.outClass == 3 && r.typeOfText[0] == kVisual && r.typeOfText[1] == kVisual &&
            o->shapingActive && e.shapingAction != 0)
            shape1046Bytes(bytes, produced, e.optionB[1], e.optionA[1], 1, e.shapingAction);
    }
    // The first map has an entry per output unit and stops at produced; the second map and the
    // levels have one per input unit and run over the whole count. Positions count from the start
    // of this piece, not from the start of the caller's buffer.
    for (size_t i = 0; i < count; ++i) {
        if (firstMap && i < produced) firstMap[i] = e.order[i];
        if (secondMap) secondMap[i] = e.inverse[i];
        if (levels) levels[i] = static_cast<uint8_t>(e.levels[i] & 0x7F);
    }
    *outSize = static_cast<uint32_t>(produced);
    return 0;
}

// Both transforms: the checks, the cut and the input index around `load`, which fills the engine's
// 16-bit input from in[start, start + count) and answers 0 or the failure.
template <typename Unit, typename Load>
int32_t transformUnits(LayoutObject* o, const Unit* in, int32_t inSize, void* out, uint32_t* outSize,
                       uint32_t* firstMap, uint32_t* secondMap, uint8_t* levels, uint32_t* inIndex,
                       bool fromBytes, Load load) {
    if (!valid(o)) return fail(EBADF);
    BidiEngineState& e = *o->engine;
    // A null input is the request to forget the stream state; no other argument is looked at.
    if (!in) {
        e.resetStream();
        return 0;
    }
    size_t zero = 0;
    // The terminator is searched from the beginning of the buffer, even when *inIndex is greater
    // than 0, because prepare() subtracts the start from the full length.
    if (inSize == -1)
        while (in[zero] != 0) ++zero;
    size_t start = 0, count = 0;
    bool cut = false;
    // Any result other than 1 is final: 0 for empty input or a size query, -1 for an error.
    int32_t go = prepare(o, inSize, zero, outSize, out, inIndex, &start, &count, &cut);
    if (go != 1) return go;
    if (!growTo(e.input, count)) return fail(ENOMEM);
    if (int32_t failed = load(e, start, count); failed != 0) return fail(failed);
    if (runAndWrite(o, count, out, outSize, firstMap, secondMap, levels, fromBytes) != 0) return -1;
    // Advanced only after a successful run, and also when the text was cut, so the caller can pass
    // the same index again to go on. In the example of 10 units started at 2 with room for 5, it
    // becomes 7.
    if (inIndex) *inIndex = static_cast<uint32_t>(start + count);
    // E2BIG is reported last: the output, the maps and the index already describe the part that
    // fitted.
    if (cut) return fail(E2BIG);
    return 0;
}

int32_t wtransform(LayoutObject* o, const char16_t* in, int32_t inSize, void* out, uint32_t* outSize,
                   uint32_t* firstMap, uint32_t* secondMap, uint8_t* levels, uint32_t* inIndex) {
    // The false argument makes runAndWrite apply the 16-bit vowel-mark step where the code sets
    // call for it.
    return transformUnits(o, in, inSize, out, outSize, firstMap, secondMap, levels, inIndex, false,
                          [in](BidiEngineState& e, size_t start, size_t count) {
                              std::copy(in + start, in + start + count, e.input.begin());
                              return 0;
                          });
}

int32_t transform(LayoutObject* o, const uint8_t* in, int32_t inSize, uint8_t* out, uint32_t* outSize,
                  uint32_t* firstMap, uint32_t* secondMap, uint8_t* levels, uint32_t* inIndex) {
    // The request is needed by the loader below, but an invalid object must not be read. The empty
    // request is never used in that case, since transformUnits refuses the object before loading.
    TransformRequest r = valid(o) ? requestOf(o) : TransformRequest{};
    return transformUnits(o, in, inSize, out, outSize, firstMap, secondMap, levels, inIndex, true,
                          [in, &r](BidiEngineState& e, size_t start, size_t count) {
        if (!growTo(e.byteWork, count) || !growTo(e.convertedInput, count)) return ENOMEM;
        // Works on a copy because mark removal edits the bytes in place and the caller's input is
        // const.
        std::copy(in + start, in + start + count, e.byteWork.begin());
        // Code sets without vowel marks: the marks go before the conversion.
        int kind = vowelMarkKind(e.inClass);
        if (kind != 0 && (e.outClass == 0 || e.outClass == 2))
            removeVowelMarksBytes(e.byteWork.data(), count, kind, r.orientation[0], r.orientation[1]);
        // Conversion depends on the layout as well as on the code sets, so the text types of both
        // sides go along with the classes.
        ConversionSides sides;
        sides.inClass = e.inClass;
        sides.outClass = e.outClass;
        sides.byteTable = e.byteTable;
        sides.inVisual = r.typeOfText[0] == kVisual;
        sides.outVisual = r.typeOfText[1] == kVisual;
        sides.inImplicit = r.typeOfText[0] == kImplicit;
        // One byte becomes one 16-bit unit, with the same count on both sides, so map and level
        // positions hold for the caller's bytes too.
        bytesToUcs2(sides, e.byteWork.data(), count, e.convertedInput.data());
        std::copy(e.convertedInput.begin(), e.convertedInput.begin() + static_cast<long>(count), e.input.begin());
        e.byteInClass = e.inClass;
        return 0;
    });
}

int32_t destroy(LayoutObject* o) {
    if (!valid(o)) return fail(EBADF);
    {
        std::lock_guard<std::mutex> hold(liveLock());
        // The address leaves the live set before the memory is released; a later call with this
        // pointer is then refused without reading freed memory.
        liveObjects().erase(o);
    }
    o->tag = 0;
    delete o;
    return 0;
}

// The character-type locale the environment selects, as setlocale(LC_CTYPE, "") would choose it,
// read without changing the process's locale.
std::string environmentLocale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const std::optional<std::string> v = hlx::os::environmentVariable(name);
        // A variable set to an empty string counts as unset, and the search moves on to the next
        // name.
        if (v && !v->empty()) return *v;
    }
    // This fallback has no code-set part, so layoutCreate ends with EBADF when the environment
    // selects nothing.
    return "C";
}

}  // namespace

LayoutObject* layoutCreate(const char* text) {
    std::string spec = text ? std::string(text) : environmentLocale();
    // Splits "<language>.<code set>@..." at the first '@'. The modifiers keep their '@', because
    // the modifier parser expects to see "@ls".
    size_t at = spec.find('@');
    std::string locale = spec.substr(0, at);
    std::string modifiers = at == std::string::npos ? std::string() : spec.substr(at);
    size_t dot = locale.find('.');
    if (dot == std::string::npos) {
        errno = EBADF;
        return nullptr;
    }
    std::string name = locale.substr(dot + 1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    int index = codeSetIndex(name);
    // The length check protects the memcpy into codeSetName below, which copies the name and its
    // terminator without a limit.
    if (index < 0 || name.size() > kNameCapacity) {
        errno = EBADF;
        return nullptr;
    }
    LayoutObject* o = new (std::nothrow) LayoutObject;
    if (!o) {
        errno = ENOMEM;
        return nullptr;
    }
    o->engine.reset(new (std::nothrow) BidiEngineState);
    if (!o->engine) {
        delete o;
        errno = ENOMEM;
        return nullptr;
    }
    o->methods = {createMethod, destroy, getValues, setValues, transform, wtransform};
    std::memcpy(o->codeSetName, name.c_str(), name.size() + 1);
    // Listed in Descriptor order. By default the object turns implicit text into visual text, left
    // to right on both sides, with swapping set on the output only.
    static constexpr uint32_t kInDefaults[7] = {kLtr, kContextLtr, kImplicit, 0x1000, kSwapNo, kNumNominal, kShapeNominal};
    static constexpr uint32_t kOutDefaults[7] = {kLtr, kContextLtr, kVisual, 0x1000, kSwapYes, kNumNominal, kShapeNominal};
    std::copy(std::begin(kInDefaults), std::end(kInDefaults), o->in);
    std::copy(std::begin(kOutDefaults), std::end(kOutDefaults), o->out);
    int cls = codeSetClass(index);
    // Active shaping also opens the numerals setting: without it, setDescriptor refuses any output
    // numerals other than nominal.
    if (isArabicClass(cls)) {
        o->shapingActive = 1;
        o->shapeCharsetSize = 1;
        o->shapeContextSize[0] = 2;
        o->shapeContextSize[1] = 3;
        o->out[kDNumerals] = kNumContextual;
        o->out[kDShaping] = kShaped;
    }
    o->checkMode = 2;
    BidiEngineState& e = *o->engine;
    e.inIndex = e.outIndex = index;
    bindCodeSets(e);
    const std::optional<std::string> roundTrip = hlx::os::environmentVariable("BidiRoundTrip");
    // Indexing position 0 of an empty std::string yields a null character, so a variable that is
    // set but empty simply leaves the option off.
    e.roundTrip = roundTrip && (*roundTrip)[0] == '1';
    const std::optional<std::string> impToImp = hlx::os::environmentVariable("BidiImpToImp");
    // Unset gives 0, a text starting with '0' gives 1, one starting with '1' gives 2, and anything
    // else gives 0.
    e.impToImp = !impToImp ? 0 : (*impToImp)[0] == '0' ? 1 : (*impToImp)[0] == '1' ? 2 : 0;
    o->tag = kValidTag;
    try {
        // Registration has to precede the modifiers, which are applied through layoutSetValues and
        // would be refused for an object not yet live.
        std::lock_guard<std::mutex> hold(liveLock());
        liveObjects().insert(o);
    } catch (const std::bad_alloc&) {
        // The insertion failed, so the object is not in the live set and is deleted directly
        // instead of going through destroy().
        delete o;
        errno = ENOMEM;
        return nullptr;
    }
    if (!modifiers.empty() && layoutParseModifiers(o, modifiers.c_str()) != 0) {
        destroy(o);
        // Set after destroy() so that the caller sees EINVAL whatever the cleanup did to errno.
        // Text after '@' that does not begin with "ls" also ends here.
        errno = EINVAL;
        return nullptr;
    }
    return o;
}

int32_t layoutDestroy(LayoutObject* object) {
    // The check has to come before the method table is touched, because the table is stored inside
    // the object itself.
    if (!valid(object)) return fail(EBADF);
    return object->methods.destroy(object);
}

int32_t layoutGetValues(LayoutObject* object, LayoutValue* list, int32_t* index) {
    if (!valid(object)) {
        if (index) *index = -1;
        return fail(EINVAL);
    }
    return object->methods.getValues(object, list, index);
}

int32_t layoutSetValues(LayoutObject* object, const LayoutValue* list, int32_t* index) {
    // An invalid object gives EINVAL and an index of -1 in the attribute calls, whereas
    // destruction and the transforms report EBADF.
    if (!valid(object)) {
        if (index) *index = -1;
        return fail(EINVAL);
    }
    return object->methods.setValues(object, list, index);
}

int32_t layoutTransform(LayoutObject* object, const uint8_t* in, int32_t inSize, uint8_t* out,
                        uint32_t* outSize, uint32_t* firstMap, uint32_t* secondMap, uint8_t* levels,
                        uint32_t* inIndex) {
    if (!valid(object)) return fail(EBADF);
    return object->methods.transform(object, in, inSize, out, outSize, firstMap, secondMap, levels, inIndex);
}

int32_t layoutWTransform(LayoutObject* object, const char16_t* in, int32_t inSize, void* out,
                         uint32_t* outSize, uint32_t* firstMap, uint32_t* secondMap, uint8_t* levels,
                         uint32_t* inIndex) {
    if (!valid(object)) return fail(EBADF);
    return object->methods.wtransform(object, in, inSize, out, outSize, firstMap, secondMap, levels, inIndex);
}
