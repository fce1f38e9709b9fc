// Files in directories that every user may write (the common writable directory of the conversion
// tables): read without following a symbolic link, and published whole.
//
// A reader must never see a file half written, and a writer must never write through a link another
// user planted: a file is written to a temporary file created exclusively beside it (O_EXCL,
// O_NOFOLLOW) and renamed into place, so a reader sees either the old file or the whole new one. A
// reader that finds a file bad deletes it only while the path still names the file it read, so it
// never deletes a good file that a writer has just renamed over the bad one. Every failure returns a
// Windows error code (2 missing, 5 a link or not a regular file, 38 a read beyond the end).
#pragma once

#include <cstdint>
#include <string>

namespace hlx::os {

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
};

class SharedFileReader {
public:
    SharedFileReader() = default;
    SharedFileReader(const SharedFileReader&) = delete;
    SharedFileReader& operator=(const SharedFileReader&) = delete;
    ~SharedFileReader() { close(); }

    // Opens a regular file for reading; `followLinks` false refuses a symbolic link as the last part.
    uint32_t open(const std::string& path, bool followLinks = false);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // Reads exactly `size` bytes from the current position (38 when the file ends before).
    uint32_t read(void* data, uint32_t size);
    // The file's size when it was opened.
    uint64_t size() const { return size_; }
    const FileIdentity& identity() const { return identity_; }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    FileIdentity identity_;
};

// Writes the bytes to a new file beside `path` and renames it over `path`; the file gets `mode`
// exactly (not narrowed by the umask). 0 or the error; on failure the temporary file is gone.
uint32_t publishFile(const std::string& path, const void* data, size_t size, uint32_t mode);

// Deletes the file at `path` when it is still the one identified (never a link's target); true when
// it was deleted.
bool removeFileIfSame(const std::string& path, const FileIdentity& identity);

}  // namespace hlx::os
