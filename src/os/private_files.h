// Private working files: copies and temporary files that hold certificates, key databases or the
// material of a rebuild, in directories that other local users may write too.
//
// A file made here has a name nobody can predict or take first (created exclusively, never through
// a symbolic link) and mode 0600; a copy over an existing name is written beside it and renamed into
// place, so a link planted under that name is replaced, never followed. Failures are Windows error
// codes (2 for a missing source, 5 for a source that is a link or no regular file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hlx::os {

// Creates <directory>/<prefix><six random characters><suffix> holding the bytes; *path is its name.
uint32_t createUniqueFile(const std::string& directory, std::string_view prefix, std::string_view suffix,
                          const void* data, size_t size, std::string* path);
// The same with the content of the regular file `source` (read without following a link).
uint32_t copyToUniqueFile(const std::string& source, const std::string& directory, std::string_view prefix,
                          std::string_view suffix, std::string* path);
// Copies the regular file `source` to `target` (0600), replacing what was there.
uint32_t copyFilePrivate(const std::string& source, const std::string& target);
// Renames `source` over `target` (one step: readers see the old or the new file, never a part);
// a link under `target` is replaced, never followed.
uint32_t replaceFileWith(const std::string& source, const std::string& target);
// Removes the file (a link itself, never its target); 0 when it is gone.
uint32_t removeFile(const std::string& path);

}  // namespace hlx::os
