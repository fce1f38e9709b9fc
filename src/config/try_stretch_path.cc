/*
 * Appends a sub-path to a path in the caller's buffer and creates the directories that the
 * appended part lacks. Both entry points join with joinPaths, check the length, write the buffer
 * and then call createMissing; the narrow one converts to UTF-16 first and back before writing.
 * They return 0 in every case, so a caller learns of new directories through created and of a
 * refused join by its unchanged path.
 */
#include "config/try_stretch_path.h"

#include <string>

#include "config/product_text.h"
#include "os/debug_output.h"
#include "os/file_attributes.h"
#include "platform/pi_security_descriptor.h"

namespace {

// Joins base and sub with one '/'; false when nothing is to be appended. *appended is where the
// appended part begins (behind the separator).
bool joinPaths(std::u16string_view base, std::u16string_view sub, std::u16string* joined, size_t* appended) {
    if (sub.empty()) return false;
    if (base.empty()) {
        hlx::os::outputDebugString("tryStretchPath: no base path, nothing appended");
        return false;
    }
    bool baseEnds = base.back() == u'/';
    bool subBegins = sub.front() == u'/';
    joined->assign(base);
    // One of two meeting separators is dropped: "/a/" and "/b" give "/a/b" with the appended part
    // at index 3. "/a" and "b" give the same text and index.
    if (baseEnds && subBegins) joined->pop_back();
    if (!baseEnds && !subBegins) joined->push_back(u'/');
    joined->append(sub);
    *appended = baseEnds ? base.size() : base.size() + 1;
    return true;
}

void tooLong(const std::u16string& joined) {
    hlx::os::outputDebugString("tryStretchPath: joined path too long, nothing appended: " +
                               hlx::config::narrowText(joined));
}

// Creates the missing directories of the joined path from the appended part on.
void createMissing(const std::u16string& joined, size_t appended, uint32_t adminsAccess, uint32_t usersAccess,
                   uint8_t* created) {
    // When the full path exists there is nothing to create, and no security descriptor is built.
    if (hlx::os::getFileAttributesW(joined.c_str()) != hlx::os::kInvalidFileAttributes) return;
    PiSecurityDescriptor descriptor(PiSecurityDescriptor::kFileOrDirectory, 1, adminsAccess, usersAccess,
                                    PiSecurityDescriptor::kNoEntry, PiSecurityDescriptor::kNoEntry);
    // Each prefix ending before a '/' or at the end of the text is tried, parents first. For
    // "/opt/a" and "b/c" the scan starts at 7 and tries "/opt/a/b" at 8 and "/opt/a/b/c" at 10.
    // The base itself is never created.
    for (size_t at = appended; at <= joined.size(); ++at) {
        if (at < joined.size() && joined[at] != u'/') continue;
        std::u16string prefix = joined.substr(0, at);
        if (hlx::os::getFileAttributesW(prefix.c_str()) != hlx::os::kInvalidFileAttributes) continue;
        // A failure ends the scan, since deeper directories would lack their parent; *created
        // keeps the 1 of an earlier success.
        if (hlx::os::createDirectoryW(prefix.c_str(), descriptor.securityAttributes()) != 0) return;
        if (created != nullptr) *created = 1;
    }
}

}  // namespace

uint32_t tryStretchPathW(char16_t* path, const char16_t* subPath, uint32_t adminsAccess, uint32_t usersAccess,
                         uint8_t* created) {
    if (created != nullptr) *created = 0;
    if (path == nullptr || subPath == nullptr) return 0;
    std::u16string joined;
    size_t appended = 0;
    if (!joinPaths(path, subPath, &joined, &appended)) return 0;
    // A length equal to kProductMaxPath is refused too, because the terminator needs a place. The
    // caller's buffer must hold kProductMaxPath characters.
    if (joined.size() >= kProductMaxPath) {
        tooLong(joined);
        return 0;
    }
    // Written before any directory is created, so the caller gets the joined path even if creating
    // fails.
    hlx::config::copyText(path, joined, kProductMaxPath);
    createMissing(joined, appended, adminsAccess, usersAccess, created);
    return 0;
}

uint32_t tryStretchPath(char* path, const char* subPath, uint32_t adminsAccess, uint32_t usersAccess,
                        uint8_t* created) {
    if (created != nullptr) *created = 0;
    if (path == nullptr || subPath == nullptr || subPath[0] == '\0') return 0;
    char16_t widePath[kProductMaxPath];
    char16_t wideSub[kProductMaxPath];
    if (!hlx::config::ansiToWide(path, widePath) || !hlx::config::ansiToWide(subPath, wideSub)) {
        hlx::os::outputDebugString("tryStretchPath: text not convertible, nothing appended");
        return 0;
    }
    std::u16string joined;
    size_t appended = 0;
    if (!joinPaths(widePath, wideSub, &joined, &appended)) return 0;
    char narrow[kProductMaxPath];
    // Converted into a local buffer first, so that a text which does not fit or convert leaves
    // path unchanged.
    if (joined.size() >= kProductMaxPath || !hlx::config::wideToAnsi(joined.c_str(), narrow)) {
        tooLong(joined);
        return 0;
    }
    hlx::config::copyText(path, narrow, kProductMaxPath);
    // Works on the wide text, because appended counts UTF-16 units and may not match a position in
    // the narrow text.
    createMissing(joined, appended, adminsAccess, usersAccess, created);
    return 0;
}
