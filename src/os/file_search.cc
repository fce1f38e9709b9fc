/*
 * Lists the entries of one directory that match a wildcard pattern, as a snapshot. Starting a
 * search reads the directory, filters and sorts the names, and hands out the first through the
 * same step that gives the later ones. The disk is not read again after that, so files created or
 * removed meanwhile do not change the result.
 */
#include "os/file_search.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "os/win_errors.h"

namespace hlx::os {

namespace {

bool sameLetter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

}  // namespace

bool matchesFilePattern(const std::string& pattern, const std::string& name) {
    // Iterative matching with one back-tracking point for the last "*" seen.
    size_t p = 0;
    size_t n = 0;
    size_t star = std::string::npos;
    size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && sameLetter(pattern[p], name[n])))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string::npos) {
            // The last star takes one more character and matching restarts behind it: with *.txt
            // and a.b.txt it grows until it holds a.b. Earlier stars need no second try, because
            // the last one can absorb whatever they would have taken.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

uint32_t FileFind::first(const std::string& searchPath, FindData* data) {
    entries_.clear();
    position_ = 0;
    const size_t slash = searchPath.rfind('/');
    // The slash stays with the directory, so that a search for /x* opens / and not an empty name.
    const std::string directory = slash == std::string::npos ? "." : searchPath.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? searchPath : searchPath.substr(slash + 1);
    std::error_code ec;
    std::filesystem::directory_iterator it(directory, ec);
    if (ec) return ec == std::errc::permission_denied ? err::kAccessDenied : err::kPathNotFound;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (!matchesFilePattern(pattern, name)) continue;
        std::error_code typeError;
        // The test follows links, so a link to a directory is listed as a directory; an entry
        // whose type cannot be had is listed as a file.
        const bool isDirectory = it->is_directory(typeError);
        entries_.push_back(FindData{isDirectory ? kFileAttributeDirectory : kFileAttributeNormal, std::move(name)});
    }
    std::sort(entries_.begin(), entries_.end(),
              [](const FindData& a, const FindData& b) { return a.fileName < b.fileName; });
    if (entries_.empty()) return err::kFileNotFound;
    return next(data);
}

uint32_t FileFind::next(FindData* data) {
    if (position_ >= entries_.size()) return err::kNoMoreFiles;
    if (data != nullptr) *data = entries_[position_];
    ++position_;
    return 0;
}

void FileFind::close() {
    entries_.clear();
    position_ = 0;
}

}  // namespace hlx::os
