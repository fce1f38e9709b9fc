// LogFile: the log of the toolkit command tool's runs ("keyringdb.txt" in the trace folder), which
// the library and the tool, as a child with this file as its standard output and error, write to.
//
// Opened for appending only (os/append_file.h: created 0600, no symbolic link, this user's regular
// file only), so the header, the tool's output and the result line follow each other. Failures are
// traced ("CreateFile: <name> rc=<code>", "WriteFile: rc=", "SetFilePointer: rc=") and returned as
// Windows error codes; the file is closed when the object goes away.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "os/append_file.h"

class LogFile {
public:
    static constexpr uint32_t kFileBegin = 0;
    static constexpr uint32_t kFileCurrent = 1;
    static constexpr uint32_t kFileEnd = 2;

    // Opens or creates the file for writing at its end.
    uint32_t create(std::u16string_view name);
    // All bytes, or the Windows error.
    uint32_t write(const void* data, uint32_t count);
    uint32_t write(std::string_view text) { return write(text.data(), static_cast<uint32_t>(text.size())); }
    uint32_t seek(int64_t distance, uint32_t method);
    // What a child is given as its standard output and error.
    int descriptor() const { return file_.descriptor(); }

private:
    hlx::os::AppendFile file_;
};
