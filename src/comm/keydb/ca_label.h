// The label under which an added certificate authority is stored: "<name> CA - <local date and
// time>", the date and time in the long form "Monday, December 28, 2026 08:30:16" (English day and
// month names, 24-hour clock, the process's time zone), at most 128 characters.
#pragma once

#include <ctime>

#include "platform/pi_string.h"

// The long local date and time of the tm.
PiWString longDateTime(const std::tm& time);

// The label of the authority's name at the current local time.
PiWString makeCALabel(const PiWString& name);
// The same for a narrow name: converted to wide, the label built in 512 characters, converted back,
// both with the ANSI code page.
PiString makeCALabelA(const PiString& name);
