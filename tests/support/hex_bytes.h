// Bytes written as hexadecimal text, two lower-case digits per byte, as the tests' tables and reference
// scripts give them. fromHex reads "-" as no bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hlx::test {

inline std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    if (hex == "-") return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

inline std::string toHex(const uint8_t* data, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0xF]);
    }
    return out;
}

// The text's bytes in hexadecimal, as toHex gives them.
inline std::string hexOf(const std::string& text) {
    return toHex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// True when the haystack holds the hexadecimal text in lower or upper case.
inline bool holdsEitherCase(const std::string& haystack, const std::string& hex) {
    std::string upper = hex;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    return haystack.find(hex) != std::string::npos || haystack.find(upper) != std::string::npos;
}

// True when the haystack holds the hexadecimal text in lower or upper case, with or without blanks
// between the bytes (as the trace's dumps write them).
inline bool holdsHexInAnyForm(const std::string& haystack, const std::string& lowerHex) {
    std::string spaced;
    for (size_t i = 0; i + 1 < lowerHex.size(); i += 2) spaced += lowerHex.substr(i, 2) + " ";
    if (!spaced.empty()) spaced.pop_back();
    return holdsEitherCase(haystack, lowerHex) || holdsEitherCase(haystack, spaced);
}

}  // namespace hlx::test
