// The directory search: the stand-in for FindFirstFileA, FindNextFileA and FindClose.
//
// A search path is a directory and a name pattern after its last '/' (no '/': the current
// directory). The pattern matches names without regard to ASCII case, as the Windows search does,
// with "?" for exactly one character and "*" for any run. The entries are taken when the search
// starts and given in byte order of their names, so that the order does not depend on the file
// system; "." and ".." are not listed. Windows errors: 3 the directory does not exist (or is no
// directory), 5 it may not be read, 2 no entry matches, 18 no entry is left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hlx::os {

inline constexpr uint32_t kFileAttributeDirectory = 0x10;
inline constexpr uint32_t kFileAttributeNormal = 0x80;

// The fields of WIN32_FIND_DATAA that the library reads.
struct FindData {
    uint32_t attributes = 0;
    std::string fileName;
};

class FileFind {
public:
    // Starts the search and gives its first entry: 0, 3 or 2.
    uint32_t first(const std::string& searchPath, FindData* data);
    // The next entry: 0, or 18 at the end (also before a search started).
    uint32_t next(FindData* data);
    // Ends the search; a later next gives 18.
    void close();

private:
    std::vector<FindData> entries_;
    size_t position_ = 0;
};

// True when the name matches the pattern ("?" one character, "*" any run, ASCII case ignored).
bool matchesFilePattern(const std::string& pattern, const std::string& name);

}  // namespace hlx::os
