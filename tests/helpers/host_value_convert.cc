// Converts host values given on standard input, one per line:
//   <host type> <client type> <host scale> <client precision> <client scale> <target length> <source hex or ->
//   [<host CCSID> <offset> <date/time format> <separator> <host precision> <client CCSID> <output separator>]
// and prints "<code> <out-length> <target hex>" per line, the target pre-filled with EE bytes.
// A line that starts with a letter runs one of the date-time forms instead:
//   days                          every date from 0001-01-01 to 9999-12-31: "<day of year> <month> <day>"
//                                 of dateToDayOfYear and dayOfYearToDate back, one line per date, then "end"
//   date <format> <separator> <year> <month> <day>   "<code> <out-length> <text>"
//   time <format> <separator> <hour> <minute> <second>
//   timestamp <year> <month> <day> <hour> <minute> <second> <fraction>
//   unhex <target length> <pad> <text hex>        hexTextToBinary: "<code> <out-length> <target hex>"
// (texts printed as hex, "-" when empty).
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "database/character_forms.h"
#include "database/conversion_frame.h"
#include "database/date_time_forms.h"

namespace {

void printText(uint32_t code, uint32_t outLength, const char* text) {
    std::printf("%u %u ", code, outLength);
    for (const char* p = text; *p; ++p) std::printf("%02X", static_cast<uint8_t>(*p));
    std::printf("%s\n", *text ? "" : "-");
}

bool runForm(const std::string& verb, std::istringstream& in) {
    if (verb == "days") {
        for (int32_t year = 1; year <= 9999; ++year) {
            bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
            for (uint32_t day = 1; day <= (leap ? 366u : 365u); ++day) {
                uint16_t month = 0, dayOfMonth = 0;
                dayOfYearToDate(year, day, &month, &dayOfMonth);
                std::printf("%u %u %u\n", dateToDayOfYear(year, month, dayOfMonth), month, dayOfMonth);
            }
        }
        std::printf("end\n");
        return true;
    }
    char text[64];
    std::memset(text, 0, sizeof text);
    uint32_t outLength = 0;
    if (verb == "date") {
        int32_t format, separator, year, month, day;
        if (!(in >> format >> separator >> year >> month >> day)) return false;
        DateRecord date{static_cast<int16_t>(year), static_cast<uint16_t>(month), static_cast<uint16_t>(day)};
        uint32_t code = formatDateText(date, text, &outLength, static_cast<uint16_t>(format), static_cast<uint16_t>(separator));
        printText(code, outLength, text);
        return true;
    }
    if (verb == "time") {
        int32_t format, separator, hour, minute, second;
        if (!(in >> format >> separator >> hour >> minute >> second)) return false;
        TimeRecord time{static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), static_cast<uint16_t>(second)};
        uint32_t code = formatTimeText(time, text, &outLength, static_cast<int16_t>(format), static_cast<uint16_t>(separator));
        printText(code, outLength, text);
        return true;
    }
    if (verb == "timestamp") {
        int32_t year, month, day, hour, minute, second;
        uint32_t fraction;
        if (!(in >> year >> month >> day >> hour >> minute >> second >> fraction)) return false;
        TimestampRecord stamp{static_cast<int16_t>(year),  static_cast<uint16_t>(month),  static_cast<uint16_t>(day),
                              static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), static_cast<uint16_t>(second),
                              fraction};
        uint32_t code = formatTimestampText(stamp, text, &outLength);
        printText(code, outLength, text);
        return true;
    }
    if (verb == "unhex") {
        uint32_t targetLength, pad;
        std::string hex;
        if (!(in >> targetLength >> pad >> hex)) return false;
        std::vector<uint8_t> source;
        for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
            source.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        source.push_back(0);
        std::vector<uint8_t> target(targetLength + 1, 0xEE);
        uint32_t code = hexTextToBinary(source.data(), static_cast<uint32_t>(source.size() - 1), target.data(),
                                        targetLength, &outLength, static_cast<uint8_t>(pad));
        std::printf("%u %u ", code, outLength);
        for (uint32_t i = 0; i < targetLength; ++i) std::printf("%02X", target[i]);
        std::printf("%s\n", targetLength ? "" : "-");
        return true;
    }
    return false;
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        if (!line.empty() && std::isalpha(static_cast<unsigned char>(line[0]))) {
            std::string verb;
            in >> verb;
            if (!runForm(verb, in)) return 2;
            continue;
        }
        int32_t hostType, clientType;
        uint32_t hostScale, clientPrecision, clientScale, targetLength;
        std::string hex;
        if (!(in >> hostType >> clientType >> hostScale >> clientPrecision >> clientScale >> targetLength >> hex)) return 2;
        uint32_t hostCcsid = 0, offset = 0, format = 0, separator = 0, hostPrecision = 0, clientCcsid = 0,
                 outputSeparator = 0;
        in >> hostCcsid >> offset >> format >> separator >> hostPrecision >> clientCcsid >> outputSeparator;
        std::vector<uint8_t> source;
        for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
            source.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        source.push_back(0);  // a valid pointer for an empty value
        std::vector<uint8_t> target(targetLength + 1, 0xEE);
        SqlFieldDesc host{};
        host.scale = static_cast<uint16_t>(hostScale);
        host.ccsid = static_cast<uint16_t>(hostCcsid);
        host.offset = offset;
        host.dateTimeFormat = static_cast<uint16_t>(format);
        host.dateTimeSeparator = static_cast<uint16_t>(separator);
        host.precision = static_cast<uint16_t>(hostPrecision);
        SqlFieldDesc client{};
        client.precision = static_cast<uint16_t>(clientPrecision);
        client.scale = static_cast<uint16_t>(clientScale);
        client.ccsid = static_cast<uint16_t>(clientCcsid);
        ConvertOptions options{};
        options.outputSeparator = static_cast<uint16_t>(outputSeparator);
        uint32_t outLength = 0;
        uint32_t code = ConvertHostToC(hostType, clientType, source.data(), target.data(),
                                       static_cast<uint32_t>(source.size() - 1), targetLength, &host, &client,
                                       &outLength, nullptr, &options);
        std::printf("%u %u ", code, outLength);
        for (uint32_t i = 0; i < targetLength; ++i) std::printf("%02X", target[i]);
        std::printf("%s\n", targetLength ? "" : "-");
    }
    return 0;
}
