// Converts host values given on standard input, one per line:
//   <host type> <client type> <host scale> <client precision> <client scale> <target length> <source hex or ->
// and prints "<code> <out-length> <target hex>" per line, the target pre-filled with EE bytes.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "database/conversion_frame.h"

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        int32_t hostType, clientType;
        uint32_t hostScale, clientPrecision, clientScale, targetLength;
        std::string hex;
        if (!(in >> hostType >> clientType >> hostScale >> clientPrecision >> clientScale >> targetLength >> hex)) return 2;
        std::vector<uint8_t> source;
        for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
            source.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        source.push_back(0);  // a valid pointer for an empty value
        std::vector<uint8_t> target(targetLength + 1, 0xEE);
        SqlFieldDesc host{};
        host.scale = static_cast<uint16_t>(hostScale);
        SqlFieldDesc client{};
        client.precision = static_cast<uint16_t>(clientPrecision);
        client.scale = static_cast<uint16_t>(clientScale);
        ConvertOptions options{};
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
