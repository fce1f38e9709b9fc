// The hlxSV_ trace-handle calls: applications and sibling modules write trace data (detail trace) and
// API or SPI entry/exit records through handles of the three trace-handle tables.
//
// Results: 0 success, 6 the handle is not registered, 8 no object could be made, 4014 the out pointer
// is null. The log calls write only while their log is active (the detail or communications trace for
// trace data, the entry/exit trace for API and SPI handles) and return 0 otherwise too. Product and
// component keep at most 32 characters; a null text leaves them unchanged. A handle must not be
// deleted while another thread still logs through it. These calls write no scope trace.
#pragma once

#include <cstdint>

#include "hlx/hlxsv.h"
#include "os/win_types.h"
