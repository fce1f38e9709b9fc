/*
 * Formats a broken-down time in the user's locale. The first call builds one UserLocale, whose
 * constructor works out a time format without its AM/PM marker and whether the clock has 12 hours;
 * later calls read that same object. The decimal point instead comes from the process's current
 * locale on each call.
 */
#include "os/user_locale.h"

#include <langinfo.h>
#include <locale.h>

#include <string_view>

namespace hlx::os {

namespace {

struct UserLocale {
    locale_t locale;
    std::string timePicture;  // the time format with the AM/PM conversions taken out
    bool twelveHour;

    UserLocale() {
        locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
        // newlocale returns null when the environment names a locale that is not installed; "C" is
        // the fallback.
        if (locale == static_cast<locale_t>(nullptr)) locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
        std::string picture = nl_langinfo_l(T_FMT, locale);
        // "%r" is the locale's 12-hour form; "%T" and "%X" stand for 24-hour and the locale's own form.
        std::string expanded;
        // A percent sign is taken together with its next character, so "%%r" stays a literal
        // percent and an "r". With T_FMT "%r" and T_FMT_AMPM "%I:%M:%S %p", timePicture ends as
        // "%I:%M:%S" and twelveHour is true.
        for (size_t i = 0; i < picture.size(); ++i) {
            if (picture[i] == '%' && i + 1 < picture.size()) {
                char c = picture[++i];
                if (c == 'r') expanded += nl_langinfo_l(T_FMT_AMPM, locale);
                else if (c == 'T') expanded += "%H:%M:%S";
                else expanded.append(1, '%').append(1, c);
            } else {
                expanded += picture[i];
            }
        }
        // The hour conversion decides, not the presence of "%p".
        twelveHour = expanded.find("%I") != std::string::npos || expanded.find("%l") != std::string::npos;
        for (std::string_view marker : {"%p", "%P"}) {
            for (size_t at; (at = expanded.find(marker)) != std::string::npos;) expanded.erase(at, 2);
        }
        while (!expanded.empty() && expanded.back() == ' ') expanded.pop_back();
        while (!expanded.empty() && expanded.front() == ' ') expanded.erase(0, 1);
        // An empty picture held no "%I" or "%l", so twelveHour is false and agrees with this
        // 24-hour form.
        timePicture = expanded.empty() ? "%H:%M:%S" : expanded;
    }

    std::string format(const char* picture, const std::tm& time) const {
        char text[64];
        // strftime_l returns 0 when the text and its terminator exceed 64 bytes; the result is
        // then an empty string.
        size_t n = strftime_l(text, sizeof text, picture, &time, locale);
        return std::string(text, n);
    }
};

const UserLocale& userLocale() {
    static const UserLocale instance;  // kept for the life of the process
    return instance;
}

}  // namespace

std::string userTimeOfDay(const std::tm& time) {
    const UserLocale& user = userLocale();
    return user.format(user.timePicture.c_str(), time);
}

std::string userAmPmMarker(const std::tm& time) {
    const UserLocale& user = userLocale();
    return user.twelveHour ? user.format("%p", time) : std::string();
}

std::string userShortDate(const std::tm& time) { return userLocale().format("%x", time); }

std::string runtimeDecimalPoint() {
    const char* point = nl_langinfo(RADIXCHAR);
    return point != nullptr && point[0] != '\0' ? std::string(point) : std::string(".");
}

}  // namespace hlx::os
