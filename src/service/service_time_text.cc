/*
 * Turns a time stamp into local date or time text. Both functions first return an empty text for a
 * missing or inconvertible time, then fetch the locale's pieces, cut each to its buffer size and
 * join them.
 */
#include "service/service_time_text.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "os/clock.h"
#include "os/user_locale.h"

namespace {

// The Windows formatting calls write into buffers of these sizes (terminator included).
constexpr size_t kTimeTextMax = 30;
constexpr size_t kMarkerMax = 6;
constexpr size_t kDateTextMax = 30;

bool localTime(uint32_t seconds, std::tm& out) { return hlx::os::localTime(seconds, &out); }

// Keeps at most bufferSize - 1 bytes, so 6 keeps five; bufferSize must not be 0, as the
// subtraction would wrap.
std::string cut(std::string text, size_t bufferSize) {
    if (text.size() > bufferSize - 1) text.resize(bufferSize - 1);
    return text;
}

}  // namespace

PiString formatServiceTime(uint32_t seconds, uint32_t microseconds) {
    std::tm local{};
    if ((seconds == 0 && microseconds == 0) || !localTime(seconds, local)) return PiString();
    std::string text = cut(hlx::os::userTimeOfDay(local), kTimeTextMax);
    std::string marker = cut(hlx::os::userAmPmMarker(local), kMarkerMax);
    char hundredths[12];  // two digits, a leading zero for one
    // The division truncates: 987654 gives "98" and 50000 gives "05".
    std::snprintf(hundredths, sizeof hundredths, "%02u", microseconds / 10000);
    text += hlx::os::runtimeDecimalPoint();
    text += hundredths;
    // A 24-hour locale has no marker, and then no trailing blank is added.
    if (!marker.empty()) text += " " + marker;
    return PiString(text.c_str());
}

PiString formatServiceDate(uint32_t seconds, uint32_t microseconds) {
    std::tm local{};
    if ((seconds == 0 && microseconds == 0) || !localTime(seconds, local)) return PiString();
    return PiString(cut(hlx::os::userShortDate(local), kDateTextMax).c_str());
}
