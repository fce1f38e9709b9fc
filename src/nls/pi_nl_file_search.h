// PiNlFileSearch: the entries of one directory whose names match a pattern, directories only or files
// only; and the language search built on it (hlxNL_LangFindFirst, hlxNL_LangFindNext), whose open
// searches live in langFindHandles.
//
// A search path is the directory prefix (empty, or a path ending in '/') joined with the pattern
// ("?" and "*" wildcards, matched without regard to case). Entries come in byte order of their names
// (os/file_search.h). Results are Windows codes: 3 no such directory, 2 no entry matches, 18 no
// matching entry (left) of the mode. A name longer than the caller's buffer is cut to size - 1
// characters, unreported. One search is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "hlx/hlxnl.h"
#include "os/file_search.h"
#include "os/win_types.h"

inline constexpr uint32_t kNlSearchDirectories = 0x1010;  // directories only
inline constexpr uint32_t kNlSearchFiles = 0;             // every entry that is not a directory

class HLX_EXPORT PiNlFileSearch {
public:
    // Any mode with the directory bit (0x10) lists directories only; every other lists files only.
    PiNlFileSearch(const char* pattern, uint32_t mode);
    PiNlFileSearch(const char* directory, const char* pattern, uint32_t mode);
    ~PiNlFileSearch();
    PiNlFileSearch(const PiNlFileSearch&) = delete;
    PiNlFileSearch& operator=(const PiNlFileSearch&) = delete;

    // Replace the field; a null text leaves it unchanged.
    void setDirectory(const char* directory);
    void setPattern(const char* pattern);

    // Empties the buffer (when given with a non-zero size), starts the search and writes the name of
    // the first entry that fits the mode: 0 or the Windows error.
    uint32_t findFirst(char* buffer, uint32_t size);
    // The same with the next entry of the open search.
    uint32_t findNext(char* buffer, uint32_t size);
    // Ends the search.
    void close();

private:
    uint32_t takeFitting(uint32_t rc, char* buffer, uint32_t size);

    std::string directory_;
    std::string pattern_;
    uint32_t mode_;
    hlx::os::FileFind find_;
    hlx::os::FindData findData_;
};

