// The characters of a single-byte CCSID as an independent reference gives them: glibc iconv, with the
// committed list of where the generated tables differ from it (data/nltables/glibc_differences.txt).
#pragma once

#include <iconv.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace hlx::test {

// Builds the 256 characters of one single-byte CCSID for tests to hold a generated table against.
// iconvName gives the name that iconv_open takes, glibcCharacters asks iconv about one byte at a
// time, and referenceCharacters lays the rows of the committed list over that answer. An empty
// optional in the result means that the byte has no character. The list is read from disk anew on
// each call, so no state is shared between calls.
inline const char* iconvName(uint32_t ccsid) {
    switch (ccsid) {
        case 37: return "IBM037";
        case 273: return "IBM273";
        case 500: return "IBM500";
        case 1140: return "IBM1140";
        case 1252: return "CP1252";
        case 437: return "IBM437";
        case 850: return "IBM850";
        case 420: return "IBM420";
        case 424: return "IBM424";
        case 870: return "IBM870";
        case 875: return "IBM875";
        case 891: return "IBM891";
        case 904: return "IBM904";
        case 1025: return "IBM1025";
        case 1026: return "IBM1026";
        case 1046: return "IBM1046";
        case 1112: return "IBM1112";
        case 1130: return "IBM1130";
        default: return nullptr;
    }
}

// Both members are UTF-16 units. referenceCharacters reads a table value of 0 as "the table has no
// character here".
struct Difference {
    uint16_t table;
    uint16_t glibc;
};

// (ccsid, byte) -> the committed difference.
inline std::map<std::pair<uint32_t, uint32_t>, Difference> glibcDifferences() {
    std::map<std::pair<uint32_t, uint32_t>, Difference> list;
    std::ifstream in(std::string(HLX_SOURCE_DIR) + "/data/nltables/glibc_differences.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        uint32_t ccsid = 0;
        std::string byte, table, glibc;
        fields >> ccsid >> byte >> table >> glibc;
        // The CCSID is decimal and the other three fields are hexadecimal. A later row for the
        // same CCSID and byte replaces the earlier one, and a row with a missing field makes
        // std::stoul throw.
        list[{ccsid, std::stoul(byte, nullptr, 16)}] = {static_cast<uint16_t>(std::stoul(table, nullptr, 16)),
                                                        static_cast<uint16_t>(std::stoul(glibc, nullptr, 16))};
    }
    return list;
}

// glibc's character of each byte (nullopt: none).
inline std::array<std::optional<char16_t>, 256> glibcCharacters(uint32_t ccsid) {
    std::array<std::optional<char16_t>, 256> out{};
    iconv_t cd = iconv_open("UTF-16BE", iconvName(ccsid));
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    for (int b = 0; b < 256; ++b) {
        char byte = static_cast<char>(b);
        unsigned char unit[8];
        char* in = &byte;
        size_t inLeft = 1;
        char* o = reinterpret_cast<char*>(unit);
        size_t left = sizeof unit;
        // Returns the descriptor to its initial state, so that a byte that failed before has no
        // effect on this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Exactly two bytes written means one UTF-16 unit. A byte that iconv rejects, or one that
        // yields more than a unit, stays nullopt.
        if (iconv(cd, &in, &inLeft, &o, &left) != static_cast<size_t>(-1) && sizeof unit - left == 2) {
            // The encoding is big-endian: 0x20 then 0xAC gives U+20AC.
            out[b] = static_cast<char16_t>((unit[0] << 8) | unit[1]);
        }
    }
    iconv_close(cd);
    return out;
}

// The reference: glibc's characters with the committed differences applied.
inline std::array<std::optional<char16_t>, 256> referenceCharacters(uint32_t ccsid) {
    auto out = glibcCharacters(ccsid);
    for (const auto& [key, difference] : glibcDifferences()) {
        if (key.first != ccsid) continue;
        // A difference can take a character away as well as replace or add one.
        if (difference.table == 0) out[key.second].reset();
        else out[key.second] = static_cast<char16_t>(difference.table);
    }
    return out;
}

}  // namespace hlx::test
