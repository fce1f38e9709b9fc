/*
 * Answers who the caller is and where a loaded module's file lies, in the calling conventions of
 * the Windows functions. The narrow user name comes from a cache kept for the current effective
 * user, and the wide one is converted from it unless a test has set a name. The name calls check
 * the buffer before they write and report the size needed, whereas the module path is cut to fit.
 */
#include "os/process_identity.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

#include <algorithm>
#include <string>

#include "os/code_pages.h"
#include "os/last_error.h"
#include "os/win_errors.h"

namespace hlx::os {

bool userIdOfToken(uint32_t token, uint32_t* userId) {
    if (token != 0) {
        setLastError(err::kInvalidHandle);
        return false;
    }
    if (userId != nullptr) *userId = geteuid();
    return true;
}

std::string currentUserName() {
    // Looked up once per effective user: the user database is not read on every call.
    static std::mutex lock;
    // No real user has the ID -1, so the first call always does the lookup; later calls repeat it
    // only when the effective user has changed.
    static uid_t cachedFor = static_cast<uid_t>(-1);
    static std::string cached;
    std::lock_guard<std::mutex> guard(lock);
    uid_t uid = geteuid();
    if (uid != cachedFor) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        std::vector<char> scratch(16384);
        if (getpwuid_r(uid, &entry, scratch.data(), scratch.size(), &found) == 0 && found != nullptr &&
            found->pw_name != nullptr && found->pw_name[0] != '\0') {
            cached = found->pw_name;
        } else {
            cached = std::to_string(uid);
        }
        cachedFor = uid;
    }
    return cached;
}

BOOL getUserNameA(char* buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr) {
        setLastError(err::kInvalidParameter);
        return kFalse;
    }
    std::string name = currentUserName();
    // The terminator counts: the name "anna" needs 5 bytes, and a buffer of 4 is refused with
    // *size set to 5.
    uint32_t needed = static_cast<uint32_t>(name.size() + 1);
    if (*size < needed) {
        *size = needed;
        setLastError(err::kInsufficientBuffer);
        return kFalse;
    }
    std::memcpy(buffer, name.c_str(), needed);
    *size = needed;
    return kTrue;
}

namespace {

std::mutex& wideNameLock() {
    static std::mutex lock;
    return lock;
}

std::u16string& wideNameOverride() {
    static std::u16string name;
    return name;
}

bool& wideNameOverridden() {
    static bool overridden = false;
    return overridden;
}

}  // namespace

void setWideUserNameForTest(const char16_t* name) {
    std::lock_guard<std::mutex> guard(wideNameLock());
    wideNameOverridden() = name != nullptr;
    wideNameOverride() = name != nullptr ? name : u"";
}

BOOL getUserNameW(char16_t* buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr) {
        setLastError(err::kInvalidParameter);
        return kFalse;
    }
    std::u16string name;
    {
        std::lock_guard<std::mutex> guard(wideNameLock());
        if (wideNameOverridden()) name = wideNameOverride();
    }
    if (name.empty()) {
        const std::string login = currentUserName();
        std::lock_guard<std::mutex> guard(wideNameLock());
        // Checked again because the lock was released during the login lookup and a test may have
        // set a name since. An override with an empty string also lands here and stays empty,
        // rather than falling back to the login name.
        if (!wideNameOverridden()) {
            // One unit for each byte is enough, since UTF-8 text never has more UTF-16 units than
            // bytes.
            name.resize(login.size());
            const int32_t n = multiByteToWideChar(kCpUtf8, 0, login.data(), static_cast<int32_t>(login.size()),
                                                  name.data(), static_cast<int32_t>(name.size()));
            name.resize(n > 0 ? static_cast<size_t>(n) : 0);
        }
    }
    const auto needed = static_cast<uint32_t>(name.size() + 1);
    if (*size < needed) {
        *size = needed;
        setLastError(err::kInsufficientBuffer);
        return kFalse;
    }
    std::copy(name.c_str(), name.c_str() + needed, buffer);
    *size = needed;
    return kTrue;
}

uint32_t getModuleFileNameA(ModuleHandle module, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) {
        setLastError(err::kInvalidParameter);
        return 0;
    }
    std::string path;
    if (module == nullptr) {
        char link[PATH_MAX];
        // readlink writes no terminator, so the path is taken by its length.
        ssize_t n = readlink("/proc/self/exe", link, sizeof link);
        if (n <= 0) {
            setLastErrorFromErrno();
            return 0;
        }
        path.assign(link, static_cast<size_t>(n));
    } else {
        Dl_info info {};
        // dladdr accepts any address inside a module; comparing with the load base limits handles
        // to the module's start.
        if (dladdr(module, &info) == 0 || info.dli_fname == nullptr || info.dli_fbase != module) {
            setLastError(err::kModNotFound);
            return 0;
        }
        path = info.dli_fname;
    }
    // Equal lengths do not fit either, because of the terminator: a path of 10 characters in a
    // buffer of 10 is cut to 9 and the result is 10, while a buffer of 11 takes it whole.
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = '\0';
        setLastError(err::kInsufficientBuffer);
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<uint32_t>(path.size());
}

}  // namespace hlx::os
