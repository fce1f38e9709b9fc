// Where closed trace records go until the trace streams of the service subsystem take them over.
//
// Every trace statement of the library is written through a TraceStream (service/trace_stream.h); a
// closed record is handed to the sink installed here, with the stream's component name. With no sink
// the streams are inactive and a statement costs one relaxed load. Tests install a sink to see the
// records; the service subsystem installs its own when the trace streams are complete.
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
