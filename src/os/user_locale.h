// The user's date and time formats: the stand-in for GetTimeFormatA, GetLocaleInfoA and the run-time
// library's "%x" date form.
//
// The formats come from a locale object built once from the environment (LC_ALL, LC_TIME, LANG; "C" when
// those name no installed locale). The process's own C locale is never changed, so formatting is safe
// from any thread.
#pragma once

#include <ctime>
#include <string>

namespace hlx::os {

// The time of day (hours, minutes, seconds) in the user's time format, without an AM/PM marker.
std::string userTimeOfDay(const std::tm& time);
// The AM/PM marker of the time when the user's locale uses a 12-hour clock; empty otherwise.
std::string userAmPmMarker(const std::tm& time);
// The date in the short form of the user's locale.
std::string userShortDate(const std::tm& time);
// The run-time library's decimal point (that of the process's numeric locale).
std::string runtimeDecimalPoint();

}  // namespace hlx::os
