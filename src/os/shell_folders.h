// The shell folders (SHGetFolderPath): the documents and application-data folders of the calling user
// and of all users, as places on Linux.
//
//   documents (CSIDL_PERSONAL)            the documents directory of user-dirs.dirs, else the home directory
//   application data (CSIDL_APPDATA)      $XDG_DATA_HOME, else ~/.local/share
//   common documents                      <machine data>/Documents
//   common application data               <machine data>/AppData
//
// With HLX_ROOT set everything lies under it: the home directory is $HLX_ROOT/home (its user-dirs.dirs
// in $HLX_ROOT/home/.config, "$HOME" there meaning $HLX_ROOT/home, the data home
// $HLX_ROOT/home/.local/share) and the machine data directory that of os/places.h; the XDG variables
// and $HOME are then not read. Without it, relative XDG values are ignored, as the XDG rules say.
//
// With CSIDL_FLAG_CREATE a missing folder is created with the directories above it: a user's 0700; a
// common folder 01777 (every user may create entries, only the owner remove or rename them, as in
// /tmp), the directories above it 0755. Existing directories are left as they are. Paths on disk are
// UTF-8; the wide form hands them back as UTF-16, the ANSI form in the process ANSI code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hlx::os {

inline constexpr int32_t kCsidlPersonal = 5;
inline constexpr int32_t kCsidlAppData = 26;
inline constexpr int32_t kCsidlCommonAppData = 35;
inline constexpr int32_t kCsidlCommonDocuments = 46;
inline constexpr int32_t kCsidlFlagCreate = 0x8000;
inline constexpr int32_t kCsidlFlagMask = 0xFF00;

inline constexpr uint32_t kShgfpTypeCurrent = 0;
inline constexpr uint32_t kShgfpTypeDefault = 1;

// Results (HRESULTs as 32-bit numbers).
inline constexpr uint32_t kSOk = 0;
inline constexpr uint32_t kEFail = 0x80004005u;
inline constexpr uint32_t kEInvalidArg = 0x80070057u;
constexpr uint32_t hresultFromWin32(uint32_t code) { return code == 0 ? 0 : (code & 0xFFFFu) | 0x80070000u; }

// The directory that stands for a shell folder (CSIDL without flags) of the calling user, and whether
// it is a common folder; an empty path for a folder the stand-in does not know.
struct ShellFolderPlace {
    std::string path;
    bool common = false;
};
ShellFolderPlace shellFolderPlace(int32_t csidl);

// The documents directory that the text of a user-dirs.dirs file names for the home directory `home`:
// the last valid XDG_DOCUMENTS_DIR="$HOME/..." or ="/..." line (backslash escapes taken, trailing
// slashes dropped), else `home`. Lines without the closing quote and values holding a NUL are skipped.
std::string documentsDirectoryOf(std::string_view userDirs, const std::string& home);

// SHGetFolderPathW / SHGetFolderPathA. `window` is ignored. `token` 0 is the calling thread's user; any
// other token names no user here (0x80070006) for a user's folder and is ignored for a common one.
// `type` is 0 (current) or 1 (default), which give the same path. The path (at most 259 characters of
// the form, else 0x800700CE) and its terminator go into `path`, a buffer of 260 characters; on every
// failure it is set to "". Results: 0; 0x80070057 for an unknown folder, a bad type or a null buffer;
// 0x80004005 for a folder that is missing (without CSIDL_FLAG_CREATE), not a directory, or whose path
// cannot be converted; 0x80070000 + the Windows code of a failed creation.
uint32_t shGetFolderPathW(uint32_t window, int32_t folder, uint32_t token, uint32_t type, char16_t* path);
uint32_t shGetFolderPathA(uint32_t window, int32_t folder, uint32_t token, uint32_t type, char* path);

}  // namespace hlx::os
