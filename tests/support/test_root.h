// A test fixture that gives each test its own HLX_ROOT, so that tests run in parallel and never touch
// the real user's files; the root is removed when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hlx::test {

class TestRoot : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& root() const { return root_; }
    // A path below the root.
    std::string path(const std::string& leaf) const { return root_ + "/" + leaf; }

private:
    std::string root_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// Makes a fresh temporary directory (0700) and returns its path.
std::string makeTempDirectory(const char* prefix);

// Removes a directory tree (never following symbolic links).
void removeTree(const std::string& path);

// The path of a helper program built from tests/helpers/.
std::string helperPath(const char* name);

// Runs a helper program with arguments (no shell), waits, and returns its exit status (-1 if it could
// not be started; 128 + n when killed by signal n). Its standard output goes to *output when given.
int runHelper(const char* name, const std::vector<std::string>& args, std::string* output = nullptr);

// The same for any program by its path (for example a helper run through setpriv).
int runProgram(const std::string& program, const std::vector<std::string>& args, std::string* output = nullptr);

// The same with *input (when given, a few KiB at most) on the program's standard input.
int runProgramWithInput(const std::string& program, const std::vector<std::string>& args, const std::string* input,
                        std::string* output = nullptr);

// Starts a helper without waiting (its output is inherited); returns its process id, or -1.
int startHelper(const char* name, const std::vector<std::string>& args);

// Waits for a process that startHelper started; returns its status as runHelper does.
int waitHelper(int pid);

}  // namespace hlx::test
