// What the two conversion-table generators share: reading the pair list, writing a file, and the ICU
// version for the manifests.
#pragma once

#include <unicode/uversion.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace nltool {

// The source of one CCSID's characters (data/nltables/recipes.txt): icu, iconv, unicode or host, and
// the converter's name.
struct Recipe {
    std::string kind;
    std::string name;
};

inline std::map<uint32_t, Recipe> readRecipes(const std::string& path) {
    std::map<uint32_t, Recipe> recipes;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        uint32_t ccsid = 0;
        Recipe recipe;
        if (fields >> ccsid >> recipe.kind) {
            fields >> recipe.name;
            recipes[ccsid] = recipe;
        }
    }
    return recipes;
}


// The (source, target) lines of the pair list, comments and blank lines skipped.
inline std::vector<std::pair<uint32_t, uint32_t>> readPairs(const std::string& path) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        uint32_t source = 0, target = 0;
        if (fields >> source >> target) pairs.emplace_back(source, target);
    }
    return pairs;
}

inline bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

inline std::string icuVersion() {
    UVersionInfo version;
    u_getVersion(version);
    char text[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(version, text);
    return text;
}

}  // namespace nltool
