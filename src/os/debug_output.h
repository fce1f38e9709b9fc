// The debugger output (OutputDebugStringA on Windows): texts for a developer, not a trace.
//
// Texts go to a capture sink when a test installs one, and to stderr when HLX_DEBUG_OUTPUT is set;
// otherwise they are dropped.
#pragma once

#include <functional>
#include <string_view>

namespace hlx::os {

void outputDebugString(std::string_view text);

// Installs (or, with an empty function, removes) a sink that receives every text. For tests.
void setDebugOutputCapture(std::function<void(std::string_view)> sink);

}  // namespace hlx::os
