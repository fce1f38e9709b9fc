// The date and time texts of a service time stamp (seconds since 1970-01-01 00:00 UTC and microseconds
// within the second), as the record interface shows them: local date and time in the user's formats.
//
// Both texts are empty when both words are 0 (no time) or the seconds cannot be converted. The seconds
// are taken as unsigned, so stamps up to the format's own limit (2106) convert.
#pragma once

#include <cstdint>

#include "os/win_types.h"
#include "platform/pi_string.h"

// The local time of day without the AM/PM marker, the run-time library's decimal point, the hundredths
// of the second (two digits), and, when the user's locale uses a 12-hour clock, a blank and the marker.
HLX_EXPORT PiString formatServiceTime(uint32_t seconds, uint32_t microseconds);
// The local date in the short form of the user's locale.
HLX_EXPORT PiString formatServiceDate(uint32_t seconds, uint32_t microseconds);
