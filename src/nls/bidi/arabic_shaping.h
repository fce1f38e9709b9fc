// Arabic shaping of the bidirectional layout: turns letters into their presentation forms for shaped
// output (forming lam-alef ligatures in visual output) and presentation forms back into letters for
// nominal output (splitting lam-alef ligatures where the line has room), on the engine's output; and
// the byte shaping step of code page 1046.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nls/bidi/bidi_engine.h"

namespace hlx::bidi {

// The cell freed by a lam-alef ligature while shaping.
constexpr char16_t kLamAlefPlaceholder = 0xF8FF;

// Shapes state.output[0..outLength) by state.shapingAction for the output layout. The length stays.
void shapeArabic(BidiEngineState& state);

// The code page 1046 byte shaping step on visual output bytes: from the end when direction is 1.
void shape1046Bytes(uint8_t* bytes, size_t count, uint32_t optionB, uint32_t optionA, int direction,
                    uint32_t shaping);

}  // namespace hlx::bidi
