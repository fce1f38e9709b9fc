// File handles: the stand-in for CreateFileW, ReadFile, WriteFile, CloseHandle, MoveFileExW and
// DeleteFileW on the sequential files that callers hand to the library (the environment files).
//
// A file handle is a 32-bit kernel handle (kernel_handles.h) with a file pointer of its own. Reads and
// writes behave as the Windows calls do: a read at or near the end of the file succeeds with fewer
// bytes (0 at the end), so callers that need whole records compare the count. Failures return FALSE
// (or kInvalidHandleValue) with the Windows code as the thread's last error.
#pragma once

#include <cstdint>
#include <string>

#include "os/win_types.h"

namespace hlx::os {

inline constexpr uint32_t kInvalidHandleValue = 0xFFFFFFFFu;

inline constexpr uint32_t kFileGenericRead = 0x80000000u;
inline constexpr uint32_t kFileGenericWrite = 0x40000000u;

// Creation dispositions.
inline constexpr uint32_t kCreateAlways = 2;  // created or emptied
inline constexpr uint32_t kOpenExisting = 3;

// Opens or creates a regular file by its UTF-8 path (pathFromWide for wide names). Files are created
// 0600 and never through a symbolic link; writing a file that another user owns is refused (5). Only
// the two access masks above and the two dispositions are known (87 otherwise).
uint32_t createFile(const std::string& path, uint32_t access, uint32_t disposition);
uint32_t createFileW(const char16_t* path, uint32_t access, uint32_t disposition);

BOOL readFile(uint32_t handle, void* data, uint32_t size, uint32_t* done);
BOOL writeFile(uint32_t handle, const void* data, uint32_t size, uint32_t* done);
// Closes any kernel handle (CloseHandle).
BOOL closeHandle(uint32_t handle);

// Renames `from` to `to`, replacing `to` (MoveFileExW with MOVEFILE_REPLACE_EXISTING), and deletes a
// file (DeleteFileW): 0 or the Windows code.
uint32_t moveFileReplace(const std::string& from, const std::string& to);
uint32_t deleteFile(const std::string& path);

}  // namespace hlx::os
