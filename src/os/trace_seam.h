// A window on closed trace records, for tests.
//
// Trace statements are written through a TraceStream (service/trace_stream.h), whose closed records go
// to the communications trace file and to the service daemon's detail trace. A sink installed here
// also sees every closed record's text with the stream's component name, and makes the streams active
// while it is installed (without one, the test costs one relaxed load per statement).
#pragma once

#include <string_view>

namespace hlx::os {

using TraceSink = void (*)(std::string_view component, std::string_view record);

// Installs the sink (null removes it) and returns the previous one.
TraceSink setTraceSink(TraceSink sink);

bool traceSinkActive();

// Hands one closed record to the sink, if one is installed.
void deliverTraceRecord(std::string_view component, std::string_view record);

}  // namespace hlx::os
