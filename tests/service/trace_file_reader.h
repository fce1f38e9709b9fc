// A small reader of communications trace files for the tests, written from the file's grammar alone:
//
//   line    = prefix body "\n"
//   prefix  = "t=" hex{4,} " " hh ":" mm ":" ss "." mmm " [" digits{2,} "] " component{>=20} ": "
//   body    = "** WRAP wrapCount=" n " " header | "** OPTIONS wrapSize=" n " ssl=" n " filter=" text
//           | "** YYYY-MM-DD " yyyy "-" mm "-" dd | record text
//   dump    = "[" nnnnn "] " hex{64} "  <" ascii{32} "> [" ebcdic{32} "]" | " +++++  " n " identical
//             lines omitted -- " n " bytes"       (lines of a dump record, without a prefix)
//   file    = line* "<EOF>" older-bytes
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "service/comm_trace_layout.h"

namespace hlx::test {

// Writes options into a trace-control block as a trace-control tool does, the change counter last.
inline void setTraceOptions(uint8_t* block, uint8_t on, uint32_t wrapSize, std::initializer_list<uint32_t> filter,
                            const std::string& filePath, uint8_t ssl = 0) {
    namespace ct = hlx::service::commtrace;
    ASSERT_NE(block, nullptr);
    hlx::platform::put32le(block + ct::kWrapSize, wrapSize);
    block[ct::kOnFlag] = on;
    block[ct::kSslFlag] = ssl;
    std::memset(block + ct::kFilter, 0, ct::kFilterSize);
    for (uint32_t row : filter) block[ct::kFilter + row] = 1;
    std::memset(block + ct::kPath, 0, 2 * ct::kPathUnits);
    for (size_t i = 0; i < filePath.size() && i + 1 < ct::kPathUnits; ++i) {
        hlx::platform::put16le(block + ct::kPath + 2 * i, static_cast<uint8_t>(filePath[i]));
    }
    hlx::platform::put32le(block, hlx::platform::get32le(block) + 1);
}

struct TraceLine {
    enum Kind { kWrap, kOptions, kDate, kRecord, kDump } kind = kRecord;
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
        static const std::regex dump(
            R"(^(\[\d{5}\] [0-9a-f ]{64}  <.{32}> \[.{32}\]| \+\+\+\+\+  [ \d]{3,} identical lines omitted -- \d+ bytes)$)");
        std::smatch match;
        if (std::regex_match(text, dump)) {
            TraceLine line;
            line.kind = TraceLine::kDump;
            line.body = text;
            file.lines.push_back(line);
            continue;
        }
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

// The kinds of the lines in order, one letter each: W, O, D, R, X (dump).
inline std::string lineKinds(const TraceFile& file) {
    std::string kinds;
    for (const TraceLine& line : file.lines) kinds += "WODRX"[line.kind];
    return kinds;
}

}  // namespace hlx::test
