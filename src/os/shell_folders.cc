/*
 * Resolves four folder ids to UTF-8 paths and delivers them in the caller's buffer as UTF-16 or
 * ANSI text. The ANSI call runs through the wide one, which leaves checking, conversion and
 * creation to resolveFolder. The environment, the password entry and user-dirs.dirs are consulted
 * anew on each call that needs them, so nothing is cached here. The buffer's size is not passed
 * in, so callers must provide room for kMaxPath characters; it is emptied first and filled only on
 * success.
 */
#include "os/shell_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/access_spec.h"
#include "os/code_pages.h"
#include "os/last_error.h"
#include "os/places.h"
#include "os/process_identity.h"
#include "os/win_errors.h"

namespace hlx::os {

namespace {

constexpr size_t kMaxPath = 260;                 // characters of the caller's buffer, terminator included
constexpr size_t kUserDirsLimit = 64 * 1024;     // bytes of user-dirs.dirs that are read
constexpr uint32_t kUserFolderMode = 0700;
constexpr uint32_t kCommonFolderMode = 0777 | kRestrictedDelete;
constexpr uint32_t kCommonParentMode = 0755;

bool isAbsolute(const char* value) { return value != nullptr && value[0] == '/'; }

// A lone "/" stays as it is, while "/home/u//" becomes "/home/u".
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// sysconf gives -1 when it knows no limit, hence the 4096 bytes. The entry's strings point into
// scratch, so the directory must be copied into the returned string before scratch goes away. A
// failed lookup, a missing entry or a relative directory gives "/".
std::string passwdHome() {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> scratch(suggested > 0 ? static_cast<size_t>(suggested) : 4096);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found != nullptr &&
        isAbsolute(found->pw_dir)) {
        return found->pw_dir;
    }
    return "/";
}

// The home, configuration and data directories of the calling user (see the header).
struct UserBase {
    std::string home;
    std::string configHome;
    std::string dataHome;
};

// A non-empty hlxRoot() decides all three directories and the environment is not looked at.
// Otherwise each variable counts only when it is absolute: a relative XDG_CONFIG_HOME is treated
// like an unset one and falls back to .config below home.
UserBase userBase() {
    UserBase base;
    std::string root = hlxRoot();
    if (!root.empty()) {
        base.home = joinPath(root, "home");
        base.configHome = joinPath(base.home, ".config");
        base.dataHome = joinPath(base.home, ".local/share");
        return base;
    }
    const char* home = std::getenv("HOME");
    base.home = withoutTrailingSlashes(isAbsolute(home) ? std::string(home) : passwdHome());
    const char* config = std::getenv("XDG_CONFIG_HOME");
    base.configHome = isAbsolute(config) ? std::string(config) : joinPath(base.home, ".config");
    const char* data = std::getenv("XDG_DATA_HOME");
    base.dataHome = isAbsolute(data) ? std::string(data) : joinPath(base.home, ".local/share");
    return base;
}

// The value of one `NAME="value"` line of user-dirs.dirs, unescaped, or false when the line is not
// one of that form.
bool quotedValue(const std::string& line, const std::string& name, std::string* value) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, name.size(), name) != 0) return false;
    at += name.size();
    // The bounds test covers both characters read after it. A longer name that merely starts with
    // the wanted one fails here, because its next character is not '='.
    if (at + 1 >= line.size() || line[at] != '=' || line[at + 1] != '"') return false;
    value->clear();
    for (size_t i = at + 2; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') return true;
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value: a\"b is read as a"b.
        if (c == '\\' && i + 1 < line.size()) c = line[++i];
        value->push_back(c);
    }
    return false;  // no closing quote
}

// The documents directory of the user's user-dirs.dirs (the first kUserDirsLimit bytes), or home.
std::string documentsDirectory(const UserBase& base) {
    FILE* file = std::fopen(joinPath(base.configHome, "user-dirs.dirs").c_str(), "re");
    if (file == nullptr) return base.home;
    std::string text(kUserDirsLimit, '\0');
    // Shrinks the text to the bytes really read. A line cut off at the limit before its closing
    // quote is then rejected by quotedValue.
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return documentsDirectoryOf(text, base.home);
}

// Creates what is missing of `path`: the directories above it with parentMode, the last with
// leafMode. Returns 0 or a Windows code.
uint32_t createMissing(const std::string& path, uint32_t leafMode, uint32_t parentMode) {
    // Starts after the leading slash, so "/a/b" is handled as "/a" and then "/a/b"; parents must
    // exist before their children can be made.
    size_t at = 1;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        std::string prefix = path.substr(0, slash);
        at = slash + 1;
        struct stat st {};
        // Directories that already exist are accepted as they are, with their modes unchanged.
        if (stat(prefix.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return err::kDirectory;
            continue;
        }
        AccessSpec spec;
        spec.owner = effectiveUserId();
        // Only the last prefix ends at path.size(), so it alone gets leafMode.
        spec.mode = slash == path.size() ? leafMode : parentMode;
        uint32_t rc = createDirectory(prefix, &spec);
        // Another process may have made the directory since the stat above; that counts as success
        // when a directory is what now stands there.
        if (rc == err::kAlreadyExists && stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        if (rc != 0) return rc;
    }
    return 0;
}

// The folder's path after the checks and the creation of SHGetFolderPath, in UTF-16 and with its
// terminator; 0 or an HRESULT. The length is checked before anything is created.
uint32_t resolveFolder(int32_t folder, uint32_t token, uint32_t type, char16_t (&wide)[kMaxPath]) {
    if (type != kShgfpTypeCurrent && type != kShgfpTypeDefault) return kEInvalidArg;
    // The flag bits are removed for the lookup only; the create flag is tested further down on the
    // original value.
    ShellFolderPlace place = shellFolderPlace(folder & ~kCsidlFlagMask);
    if (place.path.empty()) return kEInvalidArg;
    // Common folders belong to no user, so their token is not checked.
    if (!place.common && !userIdOfToken(token, nullptr)) return hresultFromWin32(err::kInvalidHandle);
    // The length of -1 converts the terminator too, so a path of 259 units fits and one of 260
    // does not. Invalid UTF-8 fails instead of being replaced.
    if (multiByteToWideChar(kCpUtf8, kMbErrInvalidChars, place.path.c_str(), -1, wide, kMaxPath) <= 0) {
        return getLastError() == err::kInsufficientBuffer ? hresultFromWin32(err::kFilenameExcedRange) : kEFail;
    }
    struct stat st {};
    // An existing directory succeeds with or without the create flag; anything else at the path
    // fails and is left alone.
    if (stat(place.path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? kSOk : kEFail;
    if ((folder & kCsidlFlagCreate) == 0) return kEFail;
    uint32_t rc = place.common ? createMissing(place.path, kCommonFolderMode, kCommonParentMode)
                               : createMissing(place.path, kUserFolderMode, kUserFolderMode);
    return hresultFromWin32(rc);
}

}  // namespace

std::string documentsDirectoryOf(std::string_view text, const std::string& home) {
    // Home stands until a usable line replaces it, and a later usable line overrides an earlier
    // one.
    std::string found = home;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        start = end + 1;
        std::string value;
        // An embedded NUL would cut the path short in the C calls that use it later, so such a
        // line is skipped.
        if (!quotedValue(line, "XDG_DOCUMENTS_DIR", &value) || value.find('\0') != std::string::npos) continue;
        // With home "/home/u", "$HOME/Docs" gives "/home/u/Docs" and "$HOME" alone gives home.
        // "$HOMER/x" fails the check of the sixth character and, not being absolute, is ignored.
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
            found = withoutTrailingSlashes(home + value.substr(5));
        } else if (!value.empty() && value[0] == '/') {
            found = withoutTrailingSlashes(value);
        }
    }
    return found;
}

// An id not listed leaves the path empty, which resolveFolder reports as an invalid argument.
ShellFolderPlace shellFolderPlace(int32_t csidl) {
    ShellFolderPlace place;
    switch (csidl) {
        case kCsidlPersonal:
            place.path = documentsDirectory(userBase());
            break;
        case kCsidlAppData:
            place.path = userBase().dataHome;
            break;
        case kCsidlCommonDocuments:
            place.path = joinPath(currentPlaces().machineData, "Documents");
            place.common = true;
            break;
        case kCsidlCommonAppData:
            place.path = joinPath(currentPlaces().machineData, "AppData");
            place.common = true;
            break;
        default:
            break;
    }
    return place;
}

uint32_t shGetFolderPathW(uint32_t, int32_t folder, uint32_t token, uint32_t type, char16_t* path) {
    if (path == nullptr) return kEInvalidArg;
    path[0] = u'\0';
    char16_t wide[kMaxPath];
    uint32_t rc = resolveFolder(folder, token, type, wide);
    // Copies just the text and its terminator, so the rest of the caller's buffer is untouched.
    if (rc == kSOk) std::memcpy(path, wide, (std::char_traits<char16_t>::length(wide) + 1) * sizeof(char16_t));
    return rc;
}

uint32_t shGetFolderPathA(uint32_t window, int32_t folder, uint32_t token, uint32_t type, char* path) {
    if (path == nullptr) return kEInvalidArg;
    path[0] = '\0';
    char16_t wide[kMaxPath];
    uint32_t rc = shGetFolderPathW(window, folder, token, type, wide);
    if (rc != kSOk) return rc;
    // The ANSI text can need more bytes than the wide text has units: 200 characters of two bytes
    // each need 401 with the terminator and give the out-of-range error, though the wide call
    // succeeded. Converting into a local array keeps the caller's buffer empty in that case.
    char narrow[kMaxPath];
    int32_t bytes = wideCharToMultiByte(kCpAcp, 0, wide, -1, narrow, kMaxPath, nullptr, nullptr);
    if (bytes <= 0) {
        return getLastError() == err::kInsufficientBuffer ? hresultFromWin32(err::kFilenameExcedRange) : kEFail;
    }
    std::memcpy(path, narrow, static_cast<size_t>(bytes));
    return kSOk;
}

}  // namespace hlx::os
