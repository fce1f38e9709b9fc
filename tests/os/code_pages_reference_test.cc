// The code-page stand-in against Python's codecs: code_page_reference.py writes the expected result
// of every case (a table of chosen cases, then every byte and every character of 1252, 437, 850 and
// 932), and each line is run here through the stand-in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "os/code_pages.h"
#include "os/last_error.h"
#include "support/test_root.h"

namespace {

// Debian's python3, or the first python3 on the PATH.
int runPython(const std::string& script, std::string* output) {
    if (access("/usr/bin/python3", X_OK) == 0) return hlx::test::runProgram("/usr/bin/python3", {script}, output);
    return hlx::test::runProgram("/usr/bin/env", {"python3", script}, output);
}

// A lone "-" stands for empty text, since an empty field would vanish when the line is split at
// blanks. Otherwise two digits make a byte: "80" gives 0x80.
std::string fromHex(const std::string& hex) {
    std::string out;
    if (hex == "-") return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Four digits make one UTF-16 unit, high digits first, so "20ac" is U+20AC. A character beyond
// U+FFFF takes two groups.
std::u16string unitsFromHex(const std::string& hex) {
    std::u16string out;
    if (hex == "-") return out;
    for (size_t i = 0; i + 3 < hex.size(); i += 4) out.push_back(static_cast<char16_t>(std::stoi(hex.substr(i, 4), nullptr, 16)));
    return out;
}

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned, because a negative char shifted right would index outside the digits.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out.empty() ? "-" : out;
}

std::string unitsToHex(const std::u16string& units) {
    std::string out;
    // Four digits and the terminating NUL.
    char buffer[5];
    for (char16_t u : units) {
        snprintf(buffer, sizeof buffer, "%04x", static_cast<unsigned>(u));
        out += buffer;
    }
    return out.empty() ? "-" : out;
}

// The stand-in's answer in the reference's notation.
std::string decodeLine(uint32_t codePage, bool strict, const std::string& bytes) {
    const int32_t flags = strict ? hlx::os::kMbErrInvalidChars : 0;
    const int32_t n = static_cast<int32_t>(bytes.size());
    const int32_t needed = hlx::os::multiByteToWideChar(codePage, flags, bytes.data(), n, nullptr, 0);
    // 0 means failure, and 1113 is the Windows code for input that has no Unicode translation,
    // which strict mode reports for invalid bytes.
    if (needed == 0) return hlx::os::getLastError() == 1113 ? "INVALID" : "error " + std::to_string(hlx::os::getLastError());
    std::u16string wide(static_cast<size_t>(needed), u'\0');
    if (hlx::os::multiByteToWideChar(codePage, flags, bytes.data(), n, wide.data(), needed) != needed) return "short";
    return unitsToHex(wide);
}

// Gives the bytes in hex and then 1 if the default character was used, else 0: "A" in 1252 gives
// "41 0". For the pages that get no flag pointer, the second field stays 0.
std::string encodeLine(uint32_t codePage, const std::u16string& units) {
    const int32_t n = static_cast<int32_t>(units.size());
    hlx::os::BOOL used = hlx::os::kFalse;
    // UTF-8 and GB18030 take no used-default flag.
    hlx::os::BOOL* usedPointer = codePage == hlx::os::kCpUtf8 || codePage == 54936 ? nullptr : &used;
    const int32_t needed = hlx::os::wideCharToMultiByte(codePage, 0, units.data(), n, nullptr, 0, nullptr, usedPointer);
    if (needed == 0) return "error " + std::to_string(hlx::os::getLastError());
    std::string bytes(static_cast<size_t>(needed), '\0');
    if (hlx::os::wideCharToMultiByte(codePage, 0, units.data(), n, bytes.data(), needed, nullptr, usedPointer) != needed) {
        return "short";
    }
    return toHex(bytes) + " " + (used != hlx::os::kFalse ? "1" : "0");
}

TEST(CodePagesReferenceTest, EveryCaseMatchesPythonsCodecs) {
    std::string output;
    const std::string script = std::string(HLX_SOURCE_DIR) + "/tests/os/code_page_reference.py";
    // Without the script's output there is nothing to compare, so a failed run ends the test here.
    ASSERT_EQ(runPython(script, &output), 0);

    std::istringstream lines(output);
    std::string line;
    size_t checked = 0;
    std::vector<std::string> mismatches;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind, input, expected;
        uint32_t codePage = 0;
        fields >> kind >> codePage;
        std::string actual;
        // A "D" line holds the page, the strict flag, the bytes and the expected units. Other
        // lines are encodings: the page, the units, the expected bytes and the used flag.
        if (kind == "D") {
            int strict = 0;
            fields >> strict >> input >> expected;
            actual = decodeLine(codePage, strict != 0, fromHex(input));
        } else {
            std::string used;
            fields >> input >> expected >> used;
            // Joined with one blank to match the form encodeLine returns.
            expected += " " + used;
            actual = encodeLine(codePage, unitsFromHex(input));
        }
        ++checked;
        // Only the first 20 mismatches are kept, as one broken table could otherwise print
        // thousands of lines.
        if (actual != expected && mismatches.size() < 20) mismatches.push_back(line + "  -> got " + actual);
    }
    // Guards against a script that succeeds but prints little: with no lines, the loop would find
    // no mismatch and the test would pass.
    EXPECT_GT(checked, 250000u);
    for (const std::string& m : mismatches) ADD_FAILURE() << m;
}

}  // namespace
