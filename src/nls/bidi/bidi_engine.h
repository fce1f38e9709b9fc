// The reordering engine of the bidirectional layout: takes UCS-2 text in the input layout, resolves
// the embedding level of every character with a state machine over bidirectional classes, reorders by
// levels into the output layout, mirrors paired characters and converts digits as the layout asks,
// and hands Arabic text to the shaping step. It returns both index maps and the level of each input
// character, and keeps a stream state so that one text can be transformed in consecutive pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nls/bidi/bidi_code_sets.h"

namespace hlx::bidi {

// Layout descriptor values shared by the engine, the shaping step and the layout object.
namespace layout {
constexpr uint32_t kLtr = 0x1, kRtl = 0x2, kTtbRl = 0x3, kTtbLr = 0x4, kContextual = 0x5;
constexpr uint32_t kContextLtr = 0x10, kContextRtl = 0x20;
constexpr uint32_t kImplicit = 0x100, kExplicit = 0x200, kVisual = 0x300;
constexpr uint32_t kSwapNo = 0x10000, kSwapYes = 0x20000;
constexpr uint32_t kNumNominal = 0x100000, kNumNational = 0x200000, kNumContextual = 0x300000;
constexpr uint32_t kShaped = 0x1000000, kShapeNominal = 0x2000000, kShForm1 = 0x3000000,
                   kShForm2 = 0x4000000, kShForm3 = 0x5000000, kShForm4 = 0x6000000;
}  // namespace layout

struct BidiEngineState {
    uint32_t streamState = 0;  // 0: the next call starts a new paragraph
    // Option pairs (input, output) and the swapping values.
    uint32_t optionB[2] = {0x40000000, 0};
    uint32_t optionC[2] = {0, 0};
    uint32_t lamAlefOption[2] = {0xB0000000, 0xB0000000};
    uint32_t optionA[2] = {0, 0};
    uint32_t swapping[2] = {layout::kSwapNo, layout::kSwapYes};

    // Code sets: classes of the input, of the input as given to the byte entry, of the output;
    // indexes (input, output); the byte-to-byte table of the pair.
    int inClass = -1, byteInClass = -1, outClass = -1;
    int inIndex = -1, outIndex = -1;
    int byteTable = -1;

    // Work areas, grown to the longest text seen.
    std::vector<uint32_t> order, inverse, firstOrder;
    std::vector<uint8_t> tableClass, resolvedClass, marks, levels;
    std::vector<char16_t> input, output;
    std::vector<char16_t> convertedInput;
    std::vector<uint8_t> byteWork;

    size_t inLength = 0, outLength = 0;
    // Resolved orientations (1 ltr, 2 rtl, 3, 4 as given), types of text and actions of one call.
    uint32_t inOrientation = layout::kLtr, outOrientation = layout::kLtr;
    uint32_t inTypeOfText = layout::kImplicit, outTypeOfText = layout::kVisual;
    uint32_t shapingAction = 0;  // the output shaping value when the two differ, else 0
    uint32_t numeralsAction = 0;
    bool arabicPresent = false;
    bool shapingEnabled = true;
    bool swappingChanges = false;
    bool arabicRun = false;

    bool roundTrip = false;
    uint32_t impToImp = 0;  // 0, 1 or 2, plus bit 4 (input ltr) or 8 (input rtl) in a two-pass call
    int pass = 0;

    // The state machine.
    int table = 0;  // 0 L, 1 R, 2 L round trip, 3 R round trip
    int state = 0;
    int baseLevel = 0;
    long pendingStart = -1;
    long pendingLineSeparator = -1;
    int level = 0;
    int lastClass = 0;
    size_t position = 0;

    void resetStream() { streamState = 0; }
};

// The descriptors of one 16-bit transform as the layout object gives them.
struct TransformRequest {
    uint32_t orientation[2];
    uint32_t context[2];
    uint32_t typeOfText[2];
    uint32_t swapping[2];
    uint32_t numerals[2];
    uint32_t shaping[2];
    bool shapingActive;
};

// Transforms state.input[0..inLength) into state.output (inLength units, or fewer where lam-alef
// handling closes up), state.order (output position -> input position), state.inverse and
// state.levels (per input position). Returns 0, or 12 when a work area cannot grow.
int bidiTransform16(BidiEngineState& state, const TransformRequest& request);

// Resolves "contextual" orientation: the first strong character of the text, else the context.
uint32_t resolveOrientation(uint32_t orientation, uint32_t context, const char16_t* text, size_t count);

}  // namespace hlx::bidi
