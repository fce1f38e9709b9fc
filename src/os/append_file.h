// AppendFile: a log file that this user's processes and the children they start append to.
//
// Opened for writing at the end only (O_APPEND, so the parent's and a child's lines never overwrite
// each other), created 0600 when missing, never through a symbolic link, and refused (5) when it is
// not a regular file of this user. The descriptor may be handed to a started child as its standard
// output and error (os/process.h); it is closed with the object. Failures are Windows error codes.
#pragma once

#include <cstdint>
#include <string>

namespace hlx::os {

class AppendFile {
public:
    AppendFile() = default;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile() { close(); }

    uint32_t open(const std::string& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }

    // Writes all bytes at the end; 0 or the Windows error.
    uint32_t write(const void* data, uint32_t size);
    // The position after a move of distance bytes from the start (0), the current position (1) or
    // the end (2); writes still go to the end. 0 or the Windows error.
    uint32_t seek(int64_t distance, uint32_t method, uint64_t* position = nullptr);

private:
    int fd_ = -1;
};

}  // namespace hlx::os
