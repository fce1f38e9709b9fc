// gen_nl_tables: writes the conversion-table files that the library ships, from the machine's
// character data (ICU's converters, glibc iconv where ICU has no table).
//
//   gen_nl_tables <recipes.txt> <pairs.txt> <output directory> <ebcdic column header>
//
// For each pair of the pair list it writes "<output>/Shared/%04x%04x.tbl" in the single-byte form
// (length word, code point, one entry per source byte: 1 byte for a single-byte target, 2 bytes
// big-endian for 13488), "<output>/manifest.txt" (the ICU and glibc versions, every file with its
// size) and the header of the trace's EBCDIC column from the 37 characters. A byte is decoded and its
// character encoded strictly (no fallback mapping, no substitution); an unmapped byte takes the value
// of its own entry for byte 0x00, the mark by which the converter reports an unconvertible character.
// A pair whose CCSIDs have no source gets no file. The same inputs give the same bytes.
#include <gnu/libc-version.h>
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/uversion.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr uint32_t kUcs2 = 13488;
constexpr uint16_t kTableCodePoint = 0x0004;  // the code point of the host's table parameter

struct Recipe {
    std::string kind;  // icu, iconv, unicode
    std::string name;
};

// The character of each byte (nullopt: none), or nothing when the source cannot be opened.
using Characters = std::vector<std::optional<char16_t>>;

bool decodeIcu(const std::string& name, Characters* out) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status)) return false;
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    out->assign(256, std::nullopt);
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        UChar unit[4];
        status = U_ZERO_ERROR;
        ucnv_reset(cnv);
        const int32_t n = ucnv_toUChars(cnv, unit, 4, &byte, 1, &status);
        if (U_SUCCESS(status) && n == 1) (*out)[b] = static_cast<char16_t>(unit[0]);
    }
    ucnv_close(cnv);
    return true;
}

bool decodeIconv(const std::string& name, Characters* out) {
    iconv_t cd = iconv_open("UTF-16BE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out->assign(256, std::nullopt);
    for (int b = 0; b < 256; ++b) {
        char byte = static_cast<char>(b);
        unsigned char unit[8];
        char* in = &byte;
        size_t inLeft = 1;
        char* outPtr = reinterpret_cast<char*>(unit);
        size_t outLeft = sizeof(unit);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && sizeof(unit) - outLeft == 2) {
            (*out)[b] = static_cast<char16_t>((unit[0] << 8) | unit[1]);
        }
    }
    iconv_close(cd);
    return true;
}

// The byte of a character in the CCSID (encoded strictly), or nothing.
class Encoder {
public:
    explicit Encoder(const Characters& characters) {
        for (int b = 0; b < 256; ++b) {
            // The first byte of a character wins, as a strict encoder's round-trip mapping does.
            if (characters[b] && !reverse_.count(*characters[b])) reverse_[*characters[b]] = static_cast<uint8_t>(b);
        }
    }
    std::optional<uint8_t> encode(char16_t c) const {
        auto it = reverse_.find(c);
        if (it == reverse_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::map<char16_t, uint8_t> reverse_;
};

// Strict encoding of ICU's own (its round-trip mappings only), for targets with an ICU recipe.
std::optional<uint8_t> encodeIcu(UConverter* cnv, char16_t c) {
    UErrorCode status = U_ZERO_ERROR;
    char out[4];
    ucnv_reset(cnv);
    const UChar unit = static_cast<UChar>(c);
    const int32_t n = ucnv_fromUChars(cnv, out, 4, &unit, 1, &status);
    if (U_FAILURE(status) || n != 1) return std::nullopt;
    return static_cast<uint8_t>(out[0]);
}

void put32le(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

std::map<uint32_t, Recipe> readRecipes(const std::string& path) {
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

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The C++ text of the trace dump's EBCDIC column: each byte's 37 character when it is printable
// ASCII, else ".".
std::string ebcdicColumn(const Characters& characters) {
    std::string text =
        "// Generated by tools/gen_nl_tables from the characters of CCSID 37: each byte's character when\n"
        "// it is printable ASCII, else \".\".\n#pragma once\n\ninline constexpr char kEbcdicColumn[] =";
    for (int row = 0; row < 4; ++row) {
        text += "\n    \"";
        for (int b = row * 64; b < row * 64 + 64; ++b) {
            const char16_t c = characters[b].value_or(u'.');
            const char ch = c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '.';
            if (ch == '"' || ch == '\\') text += '\\';
            text += ch;
        }
        text += "\"";
    }
    text += ";\nstatic_assert(sizeof kEbcdicColumn == 257);\n";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: gen_nl_tables <recipes> <pairs> <output directory> <ebcdic column header>\n");
        return 2;
    }
    const std::map<uint32_t, Recipe> recipes = readRecipes(argv[1]);
    const std::string output = argv[3];
    const std::string shared = output + "/Shared";
    mkdir(output.c_str(), 0755);
    mkdir(shared.c_str(), 0755);

    std::map<uint32_t, Characters> characters;
    for (const auto& [ccsid, recipe] : recipes) {
        Characters decoded;
        const bool ok = recipe.kind == "icu"     ? decodeIcu(recipe.name, &decoded)
                        : recipe.kind == "iconv" ? decodeIconv(recipe.name, &decoded)
                                                 : false;
        if (ok) characters[ccsid] = decoded;
        else if (recipe.kind != "unicode") std::fprintf(stderr, "gen_nl_tables: no source for %u (%s)\n", ccsid, recipe.name.c_str());
    }

    UVersionInfo icuVersion;
    u_getVersion(icuVersion);
    char icuText[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(icuVersion, icuText);
    std::string manifest = std::string("# Conversion tables generated by tools/gen_nl_tables\nicu ") + icuText +
                           "\nglibc " + gnu_get_libc_version() + "\n";

    std::ifstream pairs(argv[2]);
    std::string line;
    while (std::getline(pairs, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        uint32_t source = 0, target = 0;
        if (!(fields >> source >> target)) continue;
        const auto from = characters.find(source);
        const bool toUnicode = target == kUcs2;
        const auto to = characters.find(target);
        if (from == characters.end() || (!toUnicode && to == characters.end())) {
            manifest += "none " + std::to_string(source) + " " + std::to_string(target) + "\n";
            continue;
        }
        UConverter* icuTarget = nullptr;
        if (!toUnicode && recipes.at(target).kind == "icu") {
            UErrorCode status = U_ZERO_ERROR;
            icuTarget = ucnv_open(recipes.at(target).name.c_str(), &status);
            ucnv_setFromUCallBack(icuTarget, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
            ucnv_setFallback(icuTarget, false);
        }
        const Encoder encoder(toUnicode ? Characters(256) : to->second);
        const auto entryOf = [&](int b) -> std::optional<uint32_t> {
            const std::optional<char16_t> c = from->second[b];
            if (!c) return std::nullopt;
            if (toUnicode) return *c;
            const std::optional<uint8_t> byte = icuTarget != nullptr ? encodeIcu(icuTarget, *c) : encoder.encode(*c);
            if (!byte) return std::nullopt;
            return *byte;
        };
        const uint32_t mark = entryOf(0).value_or(0);
        std::vector<uint8_t> file;
        const uint32_t length = 6 + 256 * (toUnicode ? 2 : 1);
        put32le(file, length);
        file.push_back(kTableCodePoint >> 8);
        file.push_back(kTableCodePoint & 0xFF);
        for (int b = 0; b < 256; ++b) {
            const uint32_t value = entryOf(b).value_or(mark);
            if (toUnicode) file.push_back(static_cast<uint8_t>(value >> 8));
            file.push_back(static_cast<uint8_t>(value));
        }
        if (icuTarget != nullptr) ucnv_close(icuTarget);
        char name[16];
        std::snprintf(name, sizeof(name), "%04x%04x.tbl", source, target);
        if (!writeFile(shared + "/" + name, file)) {
            std::fprintf(stderr, "gen_nl_tables: cannot write %s\n", name);
            return 1;
        }
        manifest += std::string(name) + " " + std::to_string(file.size()) + "\n";
    }
    if (!writeFile(output + "/manifest.txt", std::vector<uint8_t>(manifest.begin(), manifest.end()))) return 1;

    const auto ebcdic = characters.find(37);
    if (ebcdic == characters.end()) {
        std::fprintf(stderr, "gen_nl_tables: no characters of 37 for the trace column\n");
        return 1;
    }
    const std::string column = ebcdicColumn(ebcdic->second);
    return writeFile(argv[4], std::vector<uint8_t>(column.begin(), column.end())) ? 0 : 1;
}
