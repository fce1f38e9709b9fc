/*
 * Creates a benchmark's scratch directory, exports its path to the process and later deletes it.
 */
#include "support/bench_root.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/registry.h"
#include "support/test_root.h"

namespace hlx::test {

BenchRoot::BenchRoot(const char* tag) {
    std::string pattern = std::string("/tmp/hlxbench-") + tag + "-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = pattern;
    setenv("HLX_ROOT", path_.c_str(), 1);
}

BenchRoot::~BenchRoot() {
    hlx::os::registryCloseConnections();
    removeTree(path_);
}

}  // namespace hlx::test
