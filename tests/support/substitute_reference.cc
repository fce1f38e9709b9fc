/*
 * Runs the Python reference as a child process and splits its captured output into one word list
 * per line. A non-zero exit is recorded as a test failure but does not stop the parse, so callers
 * may get an empty or partial list.
 */
#include "support/substitute_reference.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "support/test_root.h"

namespace hlx::test {

std::vector<std::vector<std::string>> substituteReferenceCases() {
    std::string output;
    const std::string script = std::string(HLX_SOURCE_DIR) + "/tests/security/password_substitute_reference.py";
    // Without an executable python3 at the fixed path, env searches PATH for one.
    int rc = access("/usr/bin/python3", X_OK) == 0 ? runProgram("/usr/bin/python3", {script}, &output)
                                                   : runProgram("/usr/bin/env", {"python3", script}, &output);
    EXPECT_EQ(rc, 0) << output;
    std::vector<std::vector<std::string>> cases;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;) fields.push_back(word);
        cases.push_back(fields);
    }
    return cases;
}

}  // namespace hlx::test
