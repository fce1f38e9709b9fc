// Publishes a table file over and over, as a writer in another process would:
//   table_file_publisher <source file> <target path> <count>
// Each round writes the source's bytes to a temporary file beside the target and renames it into place.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "os/shared_files.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return 3;
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
        if (hlx::os::publishFile(argv[2], bytes.data(), bytes.size(), 0644) != 0) return 4;
    }
    return 0;
}
