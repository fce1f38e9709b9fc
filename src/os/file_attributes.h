// File attributes and directory creation by wide path (GetFileAttributesW, CreateDirectoryW), as the
// library's path code needs them.
//
// Wide paths are UTF-16; on disk they are UTF-8 (pathFromWide of os/file.h; a path that cannot be
// converted or holds a NUL names nothing: 123).
// Nothing here follows a symbolic link where the answer is about the link: a link is reported as a
// reparse point, and its owner is the link's.
#pragma once

#include <cstdint>
#include <string>

#include "os/access_spec.h"

namespace hlx::os {

inline constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;
inline constexpr uint32_t kFileAttributeDirectory = 0x10;
inline constexpr uint32_t kFileAttributeNormal = 0x80;
inline constexpr uint32_t kFileAttributeReparsePoint = 0x400;

// The attributes of what the path names: a directory 0x10, a symbolic link 0x400 (with 0x10 when it
// leads to a directory), anything else 0x80. kInvalidFileAttributes with the last error (2 or 3 when
// nothing is there) when it cannot be had.
uint32_t getFileAttributesW(const char16_t* path);

// The user that owns what the path names (a symbolic link itself, not its target); 0 or a Windows code.
uint32_t getFileOwnerW(const char16_t* path, uint32_t* owner);

// CreateDirectoryW with an access spec (createDirectory of os/access_spec.h): 0 or a Windows code.
uint32_t createDirectoryW(const char16_t* path, const AccessSpec* spec);

// Tests: a probe asked before each createDirectoryW with the UTF-8 path; a non-zero result fails the
// creation with that code. Null removes it.
using CreateDirectoryProbe = uint32_t (*)(const std::string& path);
void setCreateDirectoryProbeForTest(CreateDirectoryProbe probe);

}  // namespace hlx::os
