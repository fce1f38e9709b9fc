// The options of the communications trace as the library's attach reads them from the configuration
// into the process's trace-control block, and the component filter as text.
//
// The switch is read first from the all-users tree that every user may write and, when that gives 0,
// from the current user's tree; wrap size, SSL flag and filter come from the tree the switch came
// from. The folder of the trace file always comes from the current user's tree (defaulting to the
// user's own trace folder), so that no other user can choose where this user's traffic is written.
// A process whose executable's base name contains "hlxcotrc" never traces.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pi_string.h"
#include "service/comm_trace_layout.h"

class CommTraceFile;

// The 40 filter flags of a list of component names: each name, compared ignoring case with the rows
// of the trace component table, sets its row; a name that matches none (an empty one too) sets row 0.
void parseTraceFilter(const std::vector<PiWString>& names, uint8_t flags[hlx::service::commtrace::kFilterSize]);

// Upper-cases every 16-bit unit (towupper) in place; returns the string.
PiWString& toUpperString(PiWString& text);

// Fills the trace-control block of the file object from the configuration and moves its change
// counter. Without a block (it could not be made) nothing is changed and the trace stays off.
void readCommTraceSettings(CommTraceFile& file);

namespace hlx::service {

// The block's change counter, incremented as one atomic step after the other fields are stored.
void bumpChangeCounter(uint8_t* block);

}  // namespace hlx::service

namespace hlx::platform {

// readCommTraceSettings of the process's own trace file (an attach step).
void loadCommTraceSettings();

}  // namespace hlx::platform
