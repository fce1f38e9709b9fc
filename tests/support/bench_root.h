// The temporary HLX_ROOT of a benchmark program: made at construction (0700, below /tmp) and set as
// HLX_ROOT, so that a benchmark never touches the user's stores; removed at destruction after the
// registry's connections are closed.
#pragma once

#include <string>

namespace hlx::test {

class BenchRoot {
public:
    // /tmp/hlxbench-<tag>-XXXXXX. Aborts the program when the directory cannot be made.
    explicit BenchRoot(const char* tag);
    ~BenchRoot();
    BenchRoot(const BenchRoot&) = delete;
    BenchRoot& operator=(const BenchRoot&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace hlx::test
