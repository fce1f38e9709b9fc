// Converts client values given on standard input into host values, one per line:
//   <client type> <host type> <host CCSID> <host precision> <host scale> <rounding> <target length> <source hex>
// and prints "<code> <out-length> <target hex>" per line, the target pre-filled with EE bytes (the
// source is followed by zero bytes). A line "decfloat <precision> <rounding> <text hex>" converts the
// char text into DECFLOAT and the value back into char text: "<code> <text>".
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "database/conversion_frame.h"

namespace {

std::vector<uint8_t> unhex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        if (line.rfind("decfloat", 0) == 0) {
            std::string verb, hex;
            uint32_t precision, rounding;
            if (!(in >> verb >> precision >> rounding >> hex)) return 2;
            std::vector<uint8_t> text = unhex(hex);
            text.push_back(0);
            SqlFieldDesc host{};
            host.precision = static_cast<uint16_t>(precision);
            SqlFieldDesc client{};
            ConvertOptions options{};
            options.rounding = rounding;
            uint8_t value[16];
            uint32_t width = precision == 16 ? 8 : 16, outLength = 0;
            uint32_t code = ConvertCToHost(1, 996, text.data(), value, static_cast<uint32_t>(text.size() - 1), width,
                                           &client, &host, &outLength, nullptr, &options);
            char back[64] = {};
            ConvertHostToC(996, 1, value, reinterpret_cast<uint8_t*>(back), width, sizeof back - 1, &host, &client,
                           &outLength, nullptr, &options);
            std::printf("%u %s\n", code, back);
            continue;
        }
        int32_t clientType, hostType;
        uint32_t ccsid, precision, scale, rounding, targetLength;
        std::string hex;
        if (!(in >> clientType >> hostType >> ccsid >> precision >> scale >> rounding >> targetLength >> hex)) return 2;
        std::vector<uint8_t> source = unhex(hex);
        uint32_t sourceLength = static_cast<uint32_t>(source.size());
        source.resize(source.size() + 32, 0);
        std::vector<uint8_t> target(targetLength + 1, 0xEE);
        SqlFieldDesc host{};
        host.ccsid = static_cast<uint16_t>(ccsid);
        host.precision = static_cast<uint16_t>(precision);
        host.scale = static_cast<uint16_t>(scale);
        SqlFieldDesc client{};
        client.ccsid = 1252;
        ConvertOptions options{};
        options.rounding = rounding;
        uint32_t outLength = 0;
        uint32_t code = ConvertCToHost(clientType, hostType, source.data(), target.data(), sourceLength, targetLength,
                                       &client, &host, &outLength, nullptr, &options);
        std::printf("%u %u ", code, outLength);
        for (uint32_t i = 0; i < targetLength; ++i) std::printf("%02X", target[i]);
        std::printf("%s\n", targetLength ? "" : "-");
    }
    return 0;
}
