// A small reader of communications trace files for the tests, written from the file's grammar alone:
//
//   line    = prefix body "\n"
//   prefix  = "t=" hex{4,} " " hh ":" mm ":" ss "." mmm " [" digits{2,} "] " component{>=20} ": "
//   body    = "** WRAP wrapCount=" n " " header | "** OPTIONS wrapSize=" n " ssl=" n " filter=" text
//           | "** YYYY-MM-DD " yyyy "-" mm "-" dd | record text
//   file    = line* "<EOF>" older-bytes
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace hlx::test {

struct TraceLine {
    enum Kind { kWrap, kOptions, kDate, kRecord } kind = kRecord;
    std::string time;       // hh:mm:ss.mmm
    std::string instance;   // the digits in brackets
    std::string component;  // without the padding
    std::string body;       // after the kind's keyword (the record's whole text for a record)
};

struct TraceFile {
    std::vector<TraceLine> lines;  // up to the end marker
    bool hasEndMarker = false;
    std::string afterMarker;
};

inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Parses the text; a line that breaks the grammar fails the calling test.
inline TraceFile parseTraceFile(const std::string& content) {
    static const std::regex prefix(R"(^t=[0-9a-f]{4,} (\d\d:\d\d:\d\d\.\d\d\d) \[(\d{2,})\] ( *)([^:]*): )");
    TraceFile file;
    size_t at = 0;
    while (at < content.size()) {
        if (content.compare(at, 5, "<EOF>") == 0) {
            file.hasEndMarker = true;
            file.afterMarker = content.substr(at + 5);
            break;
        }
        size_t end = content.find('\n', at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "unterminated line at " << at;
            break;
        }
        std::string text = content.substr(at, end - at);
        at = end + 1;
        std::smatch match;
        if (!std::regex_search(text, match, prefix)) {
            ADD_FAILURE() << "no prefix: " << text;
            continue;
        }
        TraceLine line;
        line.time = match[1];
        line.instance = match[2];
        line.component = match[4];
        if (match[3].length() + match[4].length() < 20) ADD_FAILURE() << "component narrower than 20: " << text;
        std::string body = text.substr(static_cast<size_t>(match.length(0)));
        auto take = [&](const char* keyword, TraceLine::Kind kind) {
            std::string k(keyword);
            if (body.compare(0, k.size(), k) != 0) return false;
            line.kind = kind;
            line.body = body.substr(k.size());
            return true;
        };
        if (!take("** WRAP wrapCount=", TraceLine::kWrap) && !take("** OPTIONS ", TraceLine::kOptions) &&
            !take("** YYYY-MM-DD ", TraceLine::kDate)) {
            line.body = body;
        }
        if (line.kind == TraceLine::kDate && !std::regex_match(line.body, std::regex(R"(\d{4}-\d\d-\d\d)"))) {
            ADD_FAILURE() << "bad date line: " << text;
        }
        file.lines.push_back(line);
    }
    return file;
}

// The kinds of the lines in order, one letter each: W, O, D, R.
inline std::string lineKinds(const TraceFile& file) {
    std::string kinds;
    for (const TraceLine& line : file.lines) kinds += "WODR"[line.kind];
    return kinds;
}

}  // namespace hlx::test
