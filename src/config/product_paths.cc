/*
 * Turns shell folders into the product's own directories, falling back to a registry value or the
 * install path when the shell refuses, and hands the writable paths and the install path to
 * callers. Each algorithm is a template over the character type; small overloads pick the wide or
 * ANSI call, and the public functions only instantiate the templates. The folder steps depend on
 * libraryInitialized: while it is 0 they give an empty path and report success. The writable-path
 * functions work in two stages, first asking a ProductConfig for the base and then stretching it
 * by the caller's sub-path.
 */
#include "config/product_paths.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <type_traits>

#include "config/product_config.h"
#include "config/product_text.h"
#include "config/try_stretch_path.h"
#include "os/code_pages.h"
#include "os/debug_output.h"
#include "os/last_error.h"
#include "os/places.h"
#include "os/process_identity.h"
#include "os/registry.h"
#include "os/shell_folders.h"
#include "os/win_errors.h"
#include "platform/library_state.h"

namespace {

constexpr char16_t kShellFoldersKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr uint32_t kPersonalValueBytes = 522;  // 261 wide characters
constexpr uint32_t kModuleNameBytes = 261;
constexpr uint32_t kUserNameBytes = 50;
constexpr uint32_t kPerUserClasses = 1;  // authenticated users: no entry, so private directories
constexpr uint32_t kCommonClasses = 3;   // authenticated users: full access

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 1,023 characters is cut, since vsnprintf keeps to the array and terminates it. The
// return copies the array into a string before the array goes out of scope.
std::string format(const char* pattern, ...) {
    char text[1024];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// The two forms of the steps, so that each algorithm is written once.
uint32_t shellFolder(int32_t csidl, uint32_t token, char16_t* buffer) {
    // The create flag is added to the caller's csidl, so a folder that does not exist yet is made
    // instead of being reported as an error.
    return hlx::os::shGetFolderPathW(0, csidl | hlx::os::kCsidlFlagCreate, token, hlx::os::kShgfpTypeCurrent,
                                     buffer);
}
uint32_t shellFolder(int32_t csidl, uint32_t token, char* buffer) {
    return hlx::os::shGetFolderPathA(0, csidl | hlx::os::kCsidlFlagCreate, token, hlx::os::kShgfpTypeCurrent,
                                     buffer);
}
// Returns nothing, so the code that the folder steps give back speaks for the shell call alone.
void stretchProductPath(char16_t* buffer, uint32_t usersAccess) {
    tryStretchPathW(buffer, kProductSubPathW, 1, usersAccess, nullptr);
}
void stretchProductPath(char* buffer, uint32_t usersAccess) {
    tryStretchPath(buffer, kProductSubPath, 1, usersAccess, nullptr);
}
uint32_t personalFolder(char16_t* buffer) { return getPersonalShellFolderPathW(buffer); }
uint32_t personalFolder(char* buffer) { return getPersonalShellFolderPath(buffer); }
// Brings either form to narrow text for the %s of format(); a wide path that cannot be converted
// is printed as an empty string.
std::string debugText(const char16_t* text) { return hlx::config::narrowText(text); }
std::string debugText(const char* text) { return text; }

// The result is the shell's code even when the fall-back supplies a path, so a non-zero result can
// come with a usable buffer. A 0 can likewise come with an empty path, so callers must look at
// both.
template <typename Char>
uint32_t newUserSymPath(int32_t csidl, Char* buffer, uint32_t token) {
    if (libraryInitialized.load() == 0) {
        buffer[0] = Char(0);
        return 0;
    }
    uint32_t rc = shellFolder(csidl, token, buffer);
    if (rc == 0) {
        stretchProductPath(buffer, kPerUserClasses);
        return 0;
    }
    // The fall-back's own code is dropped on purpose of the contract: rc must still hold the
    // shell's failure for the debug text and the return.
    personalFolder(buffer);
    hlx::os::outputDebugString(
        format("NewUserSymPath: Unable to get SHGFP, rc = %d. Instead using default writable path: %s ",
               static_cast<int32_t>(rc), debugText(buffer).c_str()));
    // getModuleAndUserName takes no lengths and writes up to these same two constants, so the
    // arrays must not be made smaller than them.
    char module[kModuleNameBytes];
    char user[kUserNameBytes];
    getModuleAndUserName(module, user);
    hlx::os::outputDebugString(format(std::is_same_v<Char, char> ? "(NewUserSymPath called from module %s, user is %s)\n"
                                                                 : "(NewUserSymPath called from module %s, user is %s)",
                                      module, user));
    return rc;
}

void copyInstallPath(char16_t* buffer) {
    ProductConfig config;
    hlx::config::copyText(buffer, config.getInstallPathW(), kProductMaxPath);
}
// The ANSI form goes through the wide path and so meets the limit twice, first in characters and
// then in bytes. A path of 259 characters passes the first step, yet ends as "" if the code page
// needs 260 or more bytes for it.
void copyInstallPath(char* buffer) {
    ProductConfig config;
    char16_t wide[kProductMaxPath];
    hlx::config::copyText(wide, config.getInstallPathW(), kProductMaxPath);
    hlx::config::wideToAnsi(wide, buffer);
}

template <typename Char>
uint32_t newCommonSymPath(int32_t csidl, Char* buffer) {
    if (libraryInitialized.load() == 0) {
        buffer[0] = Char(0);
        return 0;
    }
    uint32_t rc = shellFolder(csidl, 0, buffer);
    if (rc == 0) {
        stretchProductPath(buffer, kCommonClasses);
        return 0;
    }
    copyInstallPath(buffer);
    constexpr bool kAnsi = std::is_same_v<Char, char>;
    hlx::os::outputDebugString(format(kAnsi ? "NewCommonSymPath(%d): SHGFP rc = %d" : "NewCommonSymPathW(%d): SHGFP rc = %d",
                                      csidl, static_cast<int32_t>(rc)));
    char module[kModuleNameBytes];
    char user[kUserNameBytes];
    getModuleAndUserName(module, user);
    hlx::os::outputDebugString(format(kAnsi ? "(NewCommonSymPath called from module %s, user is %s)"
                                            : "(NewCommonSymPathW called from module %s, user is %s)",
                                      module, user));
    return rc;
}

// To ask only for the size, a caller passes a real buffer with *size 0, because a null buffer is
// refused before anything is measured. When no path is recorded, *size keeps its old value.
template <typename Char>
uint32_t productInstallPath(Char* buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr) return hlx::config::kErrNullPointer;
    std::basic_string<Char> path;
    if constexpr (std::is_same_v<Char, char>) {
        path = theProductConfig.getInstallPath();
    } else {
        path = theProductConfig.getInstallPathW();
    }
    if (path.empty()) return hlx::config::kErrNoInstallPath;
    // Worked out in 64 bits so that the sum cannot wrap before the range check below. A path of 10
    // characters needs 11 bytes in the ANSI form and (10 + 1) * 2 = 22 in the wide one.
    uint64_t needed = (static_cast<uint64_t>(path.size()) + 1) * sizeof(Char);
    if (needed > 0xFFFFFFFFu) return hlx::os::err::kBufferOverflow;
    // The caller's size must be saved first, because *size is overwritten with the needed size on
    // success and on overflow alike.
    uint32_t given = *size;
    *size = static_cast<uint32_t>(needed);
    if (needed > given) return hlx::os::err::kBufferOverflow;
    std::char_traits<Char>::copy(buffer, path.c_str(), path.size() + 1);
    return 0;
}

}  // namespace

uint32_t getPersonalShellFolderPathW(char16_t* buffer) {
    hlx::os::HKEY key = 0;
    uint32_t rc = hlx::os::regOpenKeyExW(hlx::os::kHkeyCurrentUser, kShellFoldersKey, 0, hlx::os::reg::kQueryValue, &key);
    if (rc != 0) return rc;
    uint8_t data[kPersonalValueBytes];
    uint32_t size = sizeof data;
    uint32_t type = 0;
    rc = hlx::os::regQueryValueExW(key, u"Personal", &type, data, &size);
    // Closed before rc is looked at, so that the failed read and the good one both release the
    // key.
    hlx::os::regCloseKey(key);
    if (rc != 0) return rc;
    if (type != hlx::os::reg::kSz && type != hlx::os::reg::kExpandSz) return hlx::os::err::kInvalidData;
    std::u16string value;
    // Registry strings need not be terminated, so the loop ends at the first null or at the end of
    // the data, whichever comes first. An odd last byte is ignored: 7 bytes give at most 3 units.
    // Building each unit from two bytes keeps the result independent of the host's byte order.
    for (uint32_t i = 0; i + 1 < size; i += 2) {
        char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));  // stored UTF-16LE
        if (unit == u'\0') break;
        value.push_back(unit);
    }
    // Without this case an empty value would become "/VYR/Velmora", a directory at the root of the
    // file system.
    if (value.empty()) {
        buffer[0] = u'\0';
        return 0;
    }
    while (value.size() > 1 && value.back() == u'/') value.pop_back();
    // Trailing slashes are gone by now, so "/home/u//" gives "/home/u/VYR/Velmora". The suffix has
    // 12 characters, which leaves 247 for the value in a buffer of 260 with its terminator.
    value.append(kProductSubPathW);
    return hlx::config::copyText(buffer, value, kProductMaxPath) ? 0 : hlx::os::err::kMoreData;
}

uint32_t getPersonalShellFolderPath(char* buffer) {
    char16_t wide[kProductMaxPath] = {};
    uint32_t rc = getPersonalShellFolderPathW(wide);
    // A path that fails the conversion is reported with the same code as a joined wide path that
    // is too long, and both leave "".
    if (rc == 0) {
        if (!hlx::config::wideToAnsi(wide, buffer)) rc = hlx::os::err::kMoreData;
    } else if (rc == hlx::os::err::kMoreData) {
        buffer[0] = '\0';
    }
    return rc;
}

void getModuleAndUserName(char* module, char* user) {
    if (hlx::os::getModuleFileNameA(nullptr, module, kModuleNameBytes) == 0) {
        std::snprintf(module, kModuleNameBytes, "(GetModuleFilename failed, rc=%d)", 0);
    }
    uint32_t size = kUserNameBytes;
    // The last error is read as an argument of the very next call, before any other system call
    // can replace it.
    if (hlx::os::getUserNameA(user, &size) == hlx::os::kFalse) {
        std::snprintf(user, kUserNameBytes, "(GetUserName failed, rc=%d)",
                      static_cast<int32_t>(hlx::os::getLastError()));
    }
}

uint32_t NewUserSymPathW(int32_t csidl, char16_t* buffer, uint32_t token) { return newUserSymPath(csidl, buffer, token); }

uint32_t NewUserSymPath(int32_t csidl, char* buffer, uint32_t token) { return newUserSymPath(csidl, buffer, token); }

void userDataFallbackPathW(char16_t* buffer) {
    // Cleared first, so that the early return below already leaves the empty path that callers
    // test for.
    buffer[0] = u'\0';
    std::string base;
    if (hlx::os::ensureUserDataDirectory(&base) != 0) return;
    constexpr size_t kSuffix = std::char_traits<char16_t>::length(kProductSubPathW);
    // The strict flag makes invalid UTF-8 fail instead of being replaced, which would name a
    // different directory. With length -1 the returned count includes the terminator.
    int32_t units = hlx::os::multiByteToWideChar(hlx::os::kCpUtf8, hlx::os::kMbErrInvalidChars, base.c_str(), -1,
                                                 buffer, kProductMaxPath);
    // As units already counts the terminator, a base of 247 characters gives 248 + 12 = 260 and
    // just fits, while one of 248 is refused.
    if (units <= 0 || static_cast<size_t>(units) + kSuffix > kProductMaxPath) {
        buffer[0] = u'\0';  // the joined path would not fit
        return;
    }
    tryStretchPathW(buffer, kProductSubPathW, 1, kPerUserClasses, nullptr);
}

uint32_t NewCommonSymPathW(int32_t csidl, char16_t* buffer) { return newCommonSymPath(csidl, buffer); }

uint32_t NewCommonSymPath(int32_t csidl, char* buffer) { return newCommonSymPath(csidl, buffer); }

// The sub-path is created with the same access class as the base, so directories below the common
// path stay writable for other users.
char16_t* getCommonWritablePathW(char16_t* buffer, const char16_t* subPath) {
    ProductConfig config;
    config.getCommonWritablePathW(buffer);
    tryStretchPathW(buffer, subPath, 1, kCommonClasses, nullptr);
    return buffer;
}

char* getCommonWritablePath(char* buffer, const char* subPath) {
    ProductConfig config;
    config.getCommonWritablePath(buffer);
    tryStretchPath(buffer, subPath, 1, kCommonClasses, nullptr);
    return buffer;
}

// The token only selects whose base path is taken; the directories of the sub-path get the private
// class.
char16_t* getUserWritablePathW(char16_t* buffer, const char16_t* subPath, uint32_t token) {
    ProductConfig config;
    config.getUserWritablePathW(buffer, token);
    tryStretchPathW(buffer, subPath, 1, kPerUserClasses, nullptr);
    return buffer;
}

char* getUserWritablePath(char* buffer, const char* subPath, uint32_t token) {
    ProductConfig config;
    config.getUserWritablePath(buffer, token);
    tryStretchPath(buffer, subPath, 1, kPerUserClasses, nullptr);
    return buffer;
}

uint32_t getProductInstallPath(char* buffer, uint32_t* size) { return productInstallPath(buffer, size); }

uint32_t getProductInstallPathW(char16_t* buffer, uint32_t* size) { return productInstallPath(buffer, size); }
