// tryStretchPath: appends a relative path to a directory path in a caller's buffer of 260 characters
// and creates the directories of the appended part that are missing.
//
// The two parts are joined with exactly one '/' (a trailing '/' of the sub-path stays). The
// directories are created with the access of a PiSecurityDescriptor for directories, inherited, with
// the given classes for administrators and authenticated users and no entry for everyone and the local
// system: (1, 1) gives private directories (0700), (1, 3) directories that every user may write,
// sticky (01777). The directories of the base path are never created; the walk ends at the first
// directory that cannot be created. The result is always 0; *created (when given) says whether at
// least one directory was made.
//
// Nothing is appended (the buffer is left as it is, nothing is created) when the sub-path is null or
// empty, when the base path is empty (the join would name a directory at the root of the file system),
// or when the joined path would not fit the buffer (259 characters and the terminator). The ANSI form
// works on text of the process ANSI code page.
#pragma once

#include <cstdint>

#include "os/win_types.h"

inline constexpr uint32_t kProductMaxPath = 260;

uint32_t tryStretchPathW(char16_t* path, const char16_t* subPath, uint32_t adminsAccess, uint32_t usersAccess,
                         uint8_t* created);
uint32_t tryStretchPath(char* path, const char* subPath, uint32_t adminsAccess, uint32_t usersAccess,
                        uint8_t* created);
