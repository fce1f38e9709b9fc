// File: the stand-in for the Windows file handles that the library's binary files need.
//
// Reads and writes are positioned (no shared file pointer) and whole: a read that finds fewer bytes than
// asked for fails with 38 (end of file). Other processes may read and write the same file at the same
// time, as with a Windows file opened without sharing restrictions. Every failure returns a Windows error
// code (os/last_error.h maps errno); 0 is success.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hlx::os {

class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { close(); }

    // Opens an existing regular file, for reading only or for reading and writing. A writable open
    // refuses a symbolic link and a file that another user owns (5); neither kind creates the file (2).
    uint32_t openExisting(const std::string& path, bool writable);
    // Opens the file for reading and writing, creating it when it is missing: created 0600, never
    // through a symbolic link, and refused (5) when the file belongs to another user. The content is
    // kept; callers that want it empty truncate under the writer lock.
    uint32_t openOrCreate(const std::string& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    bool isWritable() const { return fd_ >= 0 && writable_; }

    uint32_t readAt(uint64_t offset, void* data, uint32_t size) const;
    uint32_t writeAt(uint64_t offset, const void* data, uint32_t size);
    // The current size of the file in bytes (0 when it cannot be had or the file is not open).
    uint64_t size() const;
    uint32_t truncate(uint64_t size);

    // An exclusive lock between the writers of one file across processes (advisory: readers do not
    // take it). Blocks until it is had.
    uint32_t lockExclusive();
    void unlock();

private:
    uint32_t finishOpen(int fd, bool writable, bool checkOwner);

    int fd_ = -1;
    bool writable_ = false;
};

// The file-system name of a wide (UTF-16) path: UTF-8, as Linux file names are (the code-page
// stand-in's conversion). A name that cannot be converted gives the empty name, which opens nothing.
std::string pathFromWide(std::u16string_view path);
// The wide form of a file-system name (UTF-8): the inverse of pathFromWide.
std::u16string wideFromPath(std::string_view path);

}  // namespace hlx::os
