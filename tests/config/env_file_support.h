// Shared by the environment-file tests: the reference reader and writer in Python, a dump of a
// registry tree in the reference's notation, and a tree of one value of each type.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "config/env_file_layout.h"
#include "os/code_pages.h"
#include "os/registry.h"
#include "support/test_root.h"

namespace hlx::test::envfile {

inline std::string referenceScript() { return std::string(HLX_SOURCE_DIR) + "/tests/config/env_file_reference.py"; }

// Puts the script's path in front of the arguments and returns what runProgram returns. Where
// /usr/bin/python3 can't be executed, env looks python3 up on the PATH, so "python3" must then
// stand before the script. The output may be null, as it is when a file is only written.
inline int runReference(const std::vector<std::string>& args, std::string* output) {
    std::vector<std::string> all{referenceScript()};
    all.insert(all.end(), args.begin(), args.end());
    if (access("/usr/bin/python3", X_OK) == 0) return runProgram("/usr/bin/python3", all, output);
    all.insert(all.begin(), "python3");
    return runProgram("/usr/bin/env", all, output);
}

// An empty view returns early, before the conversion is asked for zero units. A failed conversion
// also gives an empty string, so it shows up as a missing name in a compared line rather than as
// an error.
inline std::string utf8(std::u16string_view text) {
    if (text.empty()) return std::string();
    // Three bytes for each UTF-16 unit are enough: a single unit needs at most three, and a
    // surrogate pair needs four for its two units. "Vä" gets 6 bytes here and is cut to the 3 it
    // uses.
    std::string out(text.size() * 3, '\0');
    int32_t n = hlx::os::wideCharToMultiByte(hlx::os::kCpUtf8, 0, text.data(), static_cast<int32_t>(text.size()),
                                             out.data(), static_cast<int32_t>(out.size()), nullptr, nullptr);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

inline std::string hex(const uint8_t* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    // The dash keeps the last field of a "value" line filled when there are no bytes. An empty
    // text isn't such a case, because its NUL makes it 0000.
    return out.empty() ? "-" : out;
}

// Writes the low byte of each unit first, as the registry stores texts: "A" with its NUL becomes
// 41 00 00 00.
inline std::vector<uint8_t> wide(std::u16string_view text, bool nul = true) {
    std::vector<uint8_t> out;
    for (char16_t u : text) {
        out.push_back(static_cast<uint8_t>(u));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    if (nul) out.insert(out.end(), {0, 0});
    return out;
}

// "key <depth> <name> | <class>" and "value <name> | <type> | <hex>" lines of a key and its sub-keys,
// in the registry's order (the order an export writes).
inline void dumpKey(hlx::os::HKEY parent, const std::u16string& name, uint32_t depth, std::vector<std::string>* lines) {
    using namespace hlx::os;
    // Goes depth first: the key's own line, then its values, then each sub-key with all that lies
    // below it. The tests compare these lines in order, so this sequence has to match the one in
    // the reference's output.
    HKEY key = 0;
    if (regOpenKeyExW(parent, name.c_str(), 0, reg::kRead, &key) != 0) {
        // A key that can't be opened becomes a line of its own, so a comparison fails with the
        // name in its message instead of with an empty list.
        lines->push_back("missing " + utf8(name));
        return;
    }
    char16_t keyClass[300];
    uint32_t classLength = 300;
    RegKeyInfo info;
    regQueryInfoKeyW(key, keyClass, &classLength, &info);
    lines->push_back("key " + std::to_string(depth) + " " + utf8(name) + " | " + utf8({keyClass, classLength}));
    for (uint32_t i = 0;; ++i) {
        char16_t valueName[16384];
        // The length goes in as the room in the buffer and comes back as the length of the name,
        // so it's set again in each round. The same holds for size and childLength.
        uint32_t nameLength = 16384;
        uint32_t type = 0;
        std::vector<uint8_t> data(1024 * 1024 + 1);
        auto size = static_cast<uint32_t>(data.size());
        // A non-zero result of whatever kind ends the listing, so a value has to fit these buffers
        // to appear in the dump.
        if (regEnumValueW(key, i, valueName, &nameLength, &type, data.data(), &size) != 0) break;
        lines->push_back("value " + utf8({valueName, nameLength}) + " | " + std::to_string(type) + " | " +
                         hex(data.data(), size));
    }
    for (uint32_t i = 0;; ++i) {
        char16_t child[256];
        uint32_t childLength = 256;
        if (regEnumKeyExW(key, i, child, &childLength, nullptr, nullptr, nullptr) != 0) break;
        // The child is opened relative to this key, which therefore stays open until the recursion
        // has returned. Only the line of depth 0 shows the whole path the caller gave; the lines
        // below show single names.
        dumpKey(key, std::u16string(child, childLength), depth + 1, lines);
    }
    regCloseKey(key);
}

// The lines of a reference read that describe keys and values (and the errors it found).
inline std::vector<std::string> contentLines(const std::string& output, std::vector<std::string>* errors = nullptr) {
    // Header and tree lines are dropped and the order of the rest is kept, which makes the result
    // directly comparable with the lines of dumpKey. Errors are appended to the caller's list
    // without clearing it.
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("key ", 0) == 0 || line.rfind("value ", 0) == 0) lines.push_back(line);
        if (errors != nullptr && line.rfind("error", 0) == 0) errors->push_back(line);
    }
    return lines;
}

// Gives the first match, or an empty string when no line has the prefix. Calling rfind with
// position 0 tests the start of the line only.
inline std::string lineStarting(const std::string& output, const std::string& prefix) {
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) return line;
    }
    return std::string();
}

// A file that can't be opened gives an empty vector, so callers check the size before they index
// into it.
inline std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One value of each type.
struct Value {
    std::u16string name;
    // The registry's type number. It's passed on as it stands; registryData and jsonValue choose
    // their encoding by the alternative held in data, so the two must be kept matching by hand.
    uint32_t type;
    std::variant<std::u16string, std::vector<std::u16string>, uint32_t, std::vector<uint8_t>> data;
};

// The text goes into a plain string, an expandable string and a list, so characters of a code page
// are tried in all three. The explicit types in the table select the alternative of the variant.
inline std::vector<Value> everyType(const std::u16string& text) {
    return {
        {u"", 1, std::u16string(u"default")},
        {u"Text", 1, text},
        {u"Expand", 2, std::u16string(u"%HOME%\\") + text},
        {u"Binary", 3, std::vector<uint8_t>{0x00, 0x01, 0xFE, 0xFF}},
        {u"Number", 4, uint32_t{0x12345678}},
        {u"List", 7, std::vector<std::u16string>{u"a", text}},
        {u"Empty list", 7, std::vector<std::u16string>{}},
        {u"Quad", 11, std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}},
        {u"Empty text", 1, std::u16string()},
    };
}

// Gives the bytes as the registry holds them. The list "a", "t" becomes 61 00 00 00 74 00 00 00 00
// 00, each item with its NUL and one more at the end; the number 0x12345678 becomes 78 56 34 12.
inline std::vector<uint8_t> registryData(const Value& value) {
    if (auto* text = std::get_if<std::u16string>(&value.data)) return wide(*text);
    if (auto* list = std::get_if<std::vector<std::u16string>>(&value.data)) {
        std::vector<uint8_t> out;
        for (const auto& item : *list) {
            auto bytes = wide(item);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        // An empty list has no item to supply the first NUL, so it's added here and the data is
        // two NUL units, four bytes.
        if (list->empty()) out.insert(out.end(), {0, 0});
        out.insert(out.end(), {0, 0});
        return out;
    }
    if (auto* number = std::get_if<uint32_t>(&value.data)) {
        return {static_cast<uint8_t>(*number), static_cast<uint8_t>(*number >> 8), static_cast<uint8_t>(*number >> 16),
                static_cast<uint8_t>(*number >> 24)};
    }
    return std::get<std::vector<uint8_t>>(value.data);
}

inline std::string jsonText(std::u16string_view text) {
    std::string out = "\"";
    char buffer[8];
    for (char16_t u : text) {
        if (u >= 0x20 && u < 0x7F && u != '"' && u != '\\') {
            out.push_back(static_cast<char>(u));
        } else {
            snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(u));
            out += buffer;
        }
    }
    return out + "\"";
}

// Builds the triple of name, type and data for a spec, for example ["Number",4,305419896]. Texts
// and lists carry no NULs here, unlike in registryData, and raw bytes are given as hex.
inline std::string jsonValue(const Value& value) {
    std::string data;
    if (auto* text = std::get_if<std::u16string>(&value.data)) {
        data = jsonText(*text);
    } else if (auto* list = std::get_if<std::vector<std::u16string>>(&value.data)) {
        data = "[";
        for (size_t i = 0; i < list->size(); ++i) data += (i ? "," : "") + jsonText((*list)[i]);
        data += "]";
    } else if (auto* number = std::get_if<uint32_t>(&value.data)) {
        data = std::to_string(*number);
    } else {
        const auto& bytes = std::get<std::vector<uint8_t>>(value.data);
        data = "\"" + hex(bytes.data(), bytes.size()) + "\"";
    }
    return "[" + jsonText(value.name) + "," + std::to_string(value.type) + "," + data + "]";
}

inline void setValues(hlx::os::HKEY key, const std::vector<Value>& values) {
    for (const auto& value : values) {
        auto data = registryData(value);
        // The result isn't checked; a value that wasn't stored shows when the tree is dumped. An
        // empty name sets the key's default value.
        hlx::os::regSetValueExW(key, value.name.c_str(), value.type, data.data(), static_cast<uint32_t>(data.size()));
    }
}

inline std::u16string environmentKey(const std::u16string& name) {
    // The name is joined on directly, so the path constant has to end with its backslash.
    return std::u16string(hlx::config::envfile::kEnvironmentsPath) + name;
}

// The environment of the golden tree: every type at its top, a sub-key with a class holding one
// with a value, and an empty sub-key.
inline void makeEnvironment(const std::u16string& name, const std::u16string& text) {
    using namespace hlx::os;
    // Handles of the four keys. They're opened from the top down, since each sub-key is made
    // through its parent's handle.
    HKEY top = 0, systems = 0, system = 0, empty = 0;
    regCreateKeyExW(kHkeyCurrentUser, environmentKey(name).c_str(), nullptr, 0, reg::kAllAccess, nullptr, &top, nullptr);
    setValues(top, everyType(text));
    regCreateKeyExW(top, u"Empty", nullptr, 0, reg::kAllAccess, nullptr, &empty, nullptr);
    regCreateKeyExW(top, u"Systems", u"PexilRegTree_Key", 0, reg::kAllAccess, nullptr, &systems, nullptr);
    regCreateKeyExW(systems, u"SYS1", nullptr, 0, reg::kAllAccess, nullptr, &system, nullptr);
    setValues(system, {{u"Port", 4, uint32_t{8471}}});
    for (HKEY key : {top, systems, system, empty}) regCloseKey(key);
}

// The same tree as a reference spec.
inline std::string environmentSpec(const char* form, uint32_t codePage, const std::u16string& name,
                                   const std::u16string& text) {
    // Both builders take the top-level values from everyType, so a new entry there reaches both.
    // The sub-keys, the class and the port are spelled out in each, so a change to them has to be
    // made twice.
    std::string values;
    for (const auto& value : everyType(text)) values += (values.empty() ? "" : ",") + jsonValue(value);
    return std::string("{\"form\":\"") + form + "\",\"codepage\":" + std::to_string(codePage) +
           ",\"environment\":" + jsonText(name) + ",\"records\":[{\"name\":" + jsonText(environmentKey(name)) +
           ",\"class\":\"\",\"values\":[" + values +
           "],\"subkeys\":[{\"name\":\"Empty\"},{\"name\":\"Systems\",\"class\":\"PexilRegTree_Key\","
           "\"subkeys\":[{\"name\":\"SYS1\",\"values\":[[\"Port\",4,8471]]}]}]}]}";
}

}  // namespace hlx::test::envfile
