/*
 * Builds a label from a name and the current local time, using fixed English tables so that the
 * process's locale has no effect on day and month names.
 */
#include "comm/keydb/ca_label.h"

#include <cstdio>

#include "os/clock.h"

namespace {

constexpr size_t kTimeChars = 128;
constexpr size_t kLabelChars = 512;

constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

}  // namespace

PiWString longDateTime(const std::tm& time) {
    char text[kTimeChars] = {};
    const int day = time.tm_wday >= 0 && time.tm_wday < 7 ? time.tm_wday : 0;
    // An index outside the table falls back to entry 0, so a tm_mon of 12 prints January instead
    // of reading past the end.
    const int month = time.tm_mon >= 0 && time.tm_mon < 12 ? time.tm_mon : 0;
    std::snprintf(text, sizeof(text), "%s, %s %02d, %04d %02d:%02d:%02d", kDays[day], kMonths[month], time.tm_mday,
                  time.tm_year + 1900, time.tm_hour, time.tm_min, time.tm_sec);
    PiWString wide;
    for (const char* c = text; *c != '\0'; ++c) wide.push_back(static_cast<char16_t>(*c));
    return wide;
}

PiWString makeCALabel(const PiWString& name) {
    std::tm now{};
    hlx::os::localTime(hlx::os::wallSeconds(), &now);
    return PiWString(name + u" CA - " + longDateTime(now));
}

PiString makeCALabelA(const PiString& name) {
    PiWString label = makeCALabel(name.toWide());
    // The cut takes the end of the label, where the time stands: with a four-digit year, names up
    // to 467 characters keep it whole.
    if (label.size() > kLabelChars - 1) label.resize(kLabelChars - 1);
    return label.toNarrow();
}
