/*
 * Finds the client's directories from recorded registry values and shell folders, and keeps the
 * registry and the process cache in step with the result. A writable-path call first asks the
 * cache, then runs the matching documents-path function with its chain of fallbacks, compares the
 * outcome with the stored path, and stores and caches it. The folder getters append recorded
 * folder names to those paths through global functions. Wide functions do the work; the narrow
 * forms convert around them. Computing and caching a writable path happens under pathCacheLock.
 */
#include "config/product_config.h"

#include <string>
#include <string_view>

#include "config/product_path_cache.h"
#include "config/product_paths.h"
#include "config/product_text.h"
#include "config/try_stretch_path.h"
#include "os/access_spec.h"
#include "os/debug_output.h"
#include "os/file_attributes.h"
#include "os/init_order.h"
#include "os/process_identity.h"
#include "os/shell_folders.h"
#include "platform/library_state.h"

// Built in priority order among the static objects; one that uses it while being constructed needs
// a higher priority number, which means a later construction.
ProductConfig theProductConfig __attribute__((init_priority(hlx::init::kProductConfig)));

namespace {

constexpr char16_t kInstallPath[] = u"InstallPath";
constexpr char16_t kMriPath[] = u"MRIPath";
constexpr char16_t kServiceFolder[] = u"ServiceFolder";
constexpr char16_t kTraceFolder[] = u"TraceFolder";
constexpr char16_t kCommonPaths[] = u"CommonPaths";
constexpr char16_t kDefaultValue[] = u"";  // the key's default (unnamed) value

// Case-insensitive equality of two paths (the comparison of stored and found paths).
bool samePathIgnoringCase(const char16_t* a, const char16_t* b) {
    // Lowers copies, so the caller's strings stay as they are; "/Data/X" and "/data/x" compare
    // equal.
    PiWString left(a);
    PiWString right(b);
    return left.toLower() == right.toLower();
}

// The ANSI form of a wide buffer operation: the wide result converted into the caller's buffer.
template <typename Operation>
uint32_t intoAnsi(char* buffer, Operation operation) {
    // Zeroed, so an operation that writes nothing yields "" and not leftover stack contents. The
    // conversion runs whatever the code is, because a failing operation may still have supplied a
    // fallback path.
    char16_t wide[kProductMaxPath] = {};
    uint32_t rc = operation(wide);
    hlx::config::wideToAnsi(wide, buffer);
    return rc;
}

// A value into a buffer: "" when it does not fit.
void copyValue(char16_t* buffer, const PiWString& value) { hlx::config::copyText(buffer, value, kProductMaxPath); }

PiWString wideOf(const char* text) {
    // The fixed buffer serves the usual case. When the conversion into it fails, the string
    // classes convert instead, without this buffer's limit. Null gives an empty string.
    char16_t wide[kProductMaxPath];
    if (text == nullptr) return PiWString();
    if (hlx::config::ansiToWide(text, wide)) return PiWString(wide);
    return PiString(text).toWide();
}

// A stored path is the default value of its view: read into a buffer ("" when it does not fit), and
// written without a result (a failed write is not reported).
uint32_t readStoredPath(const PiConfigKeyBase& view, char16_t* buffer) {
    // Returns 0 even when nothing is stored, so callers have to test the buffer and not the code.
    copyValue(buffer, view.key().getAttributeW(kDefaultValue, nullptr, kLookupConfigured));
    return 0;
}

uint32_t writeStoredPath(const PiConfigKeyBase& view, const char16_t* path) {
    view.key().setAttributeW(kDefaultValue, path);
    return 0;
}

}  // namespace

ProductKey::ProductKey(int32_t scope) : PiConfigKeyBase("", "", scope, kPathRoot, kPersistenceOrdinary) {}

ProductKey::~ProductKey() = default;

ProductConfig::ProductConfig()
    : allUsers_(kScopeAllUsers), allUsersWritable_(kScopeAllUsersWritable), perUser_(kScopeCurrentUser) {}

ProductConfig::ProductConfig(uint32_t) : ProductConfig() {}

ProductConfig::~ProductConfig() = default;

// ---- Recorded values ----

PiWString ProductConfig::getInstallPathW() const {
    return allUsers_.key().getAttributeW(kInstallPath, nullptr, kLookupConfigured);
}

PiString ProductConfig::getInstallPath() const { return getInstallPathW().toNarrow(); }

PiWString ProductConfig::getMRIPathW() const { return allUsers_.key().getAttributeW(kMriPath, nullptr, kLookupConfigured); }

PiString ProductConfig::getMRIPath() const { return getMRIPathW().toNarrow(); }

// ---- Folders ----

PiWString ProductConfig::getServiceFolderW() const {
    char16_t buffer[kProductMaxPath];
    PiWString folder = allUsers_.key().getAttributeW(kServiceFolder, nullptr, kLookupConfigured);
    // The leading :: is needed: inside the class the plain name finds the member function, which
    // takes other arguments. The string is built from the returned pointer while the local buffer
    // still exists.
    return PiWString(::getUserWritablePathW(buffer, folder.c_str(), 0));
}

PiString ProductConfig::getServiceFolder() const { return getServiceFolderW().toNarrow(); }

char16_t* ProductConfig::getTraceFolderPathW(char16_t* buffer, uint32_t common) const {
    // With "service" and "trace" recorded, the sub-path becomes "service/trace". The slash is
    // added even when a part is missing, so without a trace folder it is "service/".
    PiWString subPath = allUsers_.key().getAttributeW(kServiceFolder, nullptr, kLookupConfigured);
    subPath += u'/';
    subPath += allUsers_.key().getAttributeW(kTraceFolder, nullptr, kLookupConfigured);
    return common == 0 ? ::getUserWritablePathW(buffer, subPath.c_str(), 0)
                       : ::getCommonWritablePathW(buffer, subPath.c_str());
}

char* ProductConfig::getTraceFolderPath(char* buffer, uint32_t common) const {
    // The wide call returns a pointer while intoAnsi expects a code, so the lambda drops the
    // pointer and reports 0.
    intoAnsi(buffer, [&](char16_t* wide) {
        getTraceFolderPathW(wide, common);
        return 0u;
    });
    return buffer;
}

char16_t* ProductConfig::getTraceFolderPathW(char16_t* buffer) const { return getTraceFolderPathW(buffer, 0); }

char* ProductConfig::getTraceFolderPath(char* buffer) const { return getTraceFolderPath(buffer, 0); }

PiWString ProductConfig::getTraceFolderW(uint32_t common) const {
    char16_t buffer[kProductMaxPath];
    return PiWString(getTraceFolderPathW(buffer, common));
}

PiString ProductConfig::getTraceFolder(uint32_t common) const { return getTraceFolderW(common).toNarrow(); }

PiWString ProductConfig::getTraceFolderW() const { return getTraceFolderW(0); }

PiString ProductConfig::getTraceFolder() const { return getTraceFolder(0); }

PiWString ProductConfig::getClassesFolderW() const {
    // The folder name is fixed here and not read from the registry, unlike the service and trace
    // folders.
    char16_t buffer[kProductMaxPath];
    return PiWString(::getCommonWritablePathW(buffer, u"Classes"));
}

PiString ProductConfig::getClassesFolder() const { return getClassesFolderW().toNarrow(); }

// ---- Stored paths ----

uint32_t ProductConfig::getStoredCommonPathW(char16_t* buffer) const { return readStoredPath(allUsersWritable_, buffer); }

uint32_t ProductConfig::getStoredCommonPath(char* buffer) const {
    return intoAnsi(buffer, [this](char16_t* wide) { return getStoredCommonPathW(wide); });
}

uint32_t ProductConfig::setStoredCommonPathW(const char16_t* path) const { return writeStoredPath(allUsersWritable_, path); }

// The temporary string lives until the end of the full expression, so its pointer is valid during
// the call. A null path arrives as an empty text and replaces the stored one.
uint32_t ProductConfig::setStoredCommonPath(const char* path) const { return setStoredCommonPathW(wideOf(path).c_str()); }

uint32_t ProductConfig::getStoredUserPathW(char16_t* buffer) const { return readStoredPath(perUser_, buffer); }

uint32_t ProductConfig::getStoredUserPath(char* buffer) const {
    return intoAnsi(buffer, [this](char16_t* wide) { return getStoredUserPathW(wide); });
}

uint32_t ProductConfig::setStoredUserPathW(const char16_t* path) const { return writeStoredPath(perUser_, path); }

uint32_t ProductConfig::setStoredUserPath(const char* path) const { return setStoredUserPathW(wideOf(path).c_str()); }

uint32_t ProductConfig::getStoredUserPathOfHiveW(char16_t* buffer, const char16_t* hive) const {
    // Works on a separate view that takes over the settings of perUser_, so the hive is never set
    // on the shared member, which other calls use to read the current user's path.
    ProductKey other(kScopeCurrentUser);
    other.key() = perUser_.key();
    other.key().setUserHiveW(hive);
    readStoredPath(other, buffer);
    other.key().clearUserHive();
    return 0;
}

uint32_t ProductConfig::getStoredUserPathOfHive(char* buffer, const char* hive) const {
    // Converted outside the lambda, so the string outlives the pointer that the lambda passes on.
    PiWString wideHive = wideOf(hive);
    return intoAnsi(buffer, [&](char16_t* wide) { return getStoredUserPathOfHiveW(wide, wideHive.c_str()); });
}

// The result of reading the list is not looked at: if nothing could be read, the list is empty and
// the path is added. With "/data/x" present, "/Data/X" adds nothing.
void ProductConfig::addCommonPathW(const char16_t* path) const {
    if (path == nullptr) return;
    std::vector<PiWString> paths;
    allUsersWritable_.getAttributeListW(kCommonPaths, paths);
    for (const PiWString& known : paths) {
        if (samePathIgnoringCase(known.c_str(), path)) return;
    }
    allUsersWritable_.addToAttributeListW(kCommonPaths, path);
}

void ProductConfig::addCommonPath(const char* path) const {
    // Null has to be caught here, since wideOf would turn it into an empty text, which
    // addCommonPathW would accept as a path.
    if (path != nullptr) addCommonPathW(wideOf(path).c_str());
}

// ---- Shell-folder paths ----

uint32_t ProductConfig::getUserDocumentsPathW(char16_t* buffer, uint32_t token) const {
    // This code is returned even when a later source fills the buffer, so a result other than 0
    // can come with a usable path. The chain relies on the shell-folder step leaving "" when it
    // has none.
    uint32_t rc = NewUserSymPathW(hlx::os::kCsidlPersonal, buffer, token);
    if (buffer[0] == u'\0') getStoredUserPathW(buffer);
    if (buffer[0] == u'\0') getPersonalShellFolderPathW(buffer);
    // Never "": the service folder would then be made relative to the working directory.
    if (buffer[0] == u'\0') userDataFallbackPathW(buffer);
    return rc;
}

uint32_t ProductConfig::getUserDocumentsPath(char* buffer, uint32_t token) const {
    return intoAnsi(buffer, [&](char16_t* wide) { return getUserDocumentsPathW(wide, token); });
}

uint32_t ProductConfig::getCommonDocumentsPathW(char16_t* buffer) const {
    uint32_t rc = NewCommonSymPathW(hlx::os::kCsidlCommonDocuments, buffer);
    if (buffer[0] == u'\0') {
        getStoredCommonPathW(buffer);
        if (!hlx::config::acceptableCommonPath(buffer)) buffer[0] = u'\0';
    }
    // The last source: a missing or overlong install path leaves "" here, so the buffer can still
    // be empty on return, whatever the code.
    if (buffer[0] == u'\0') copyValue(buffer, getInstallPathW());
    return rc;
}

uint32_t ProductConfig::getCommonDocumentsPath(char* buffer) const {
    return intoAnsi(buffer, [this](char16_t* wide) { return getCommonDocumentsPathW(wide); });
}

// Has no stored path to try, so the install path directly follows the shell folder; the common
// application data does the same.
uint32_t ProductConfig::getUserAppDataPathW(char16_t* buffer) const {
    uint32_t rc = NewUserSymPathW(hlx::os::kCsidlAppData, buffer, 0);
    if (buffer[0] == u'\0') copyValue(buffer, getInstallPathW());
    return rc;
}

uint32_t ProductConfig::getUserAppDataPath(char* buffer) const {
    return intoAnsi(buffer, [this](char16_t* wide) { return getUserAppDataPathW(wide); });
}

uint32_t ProductConfig::getCommonAppDataPathW(char16_t* buffer) const {
    uint32_t rc = NewCommonSymPathW(hlx::os::kCsidlCommonAppData, buffer);
    if (buffer[0] == u'\0') copyValue(buffer, getInstallPathW());
    return rc;
}

uint32_t ProductConfig::getCommonAppDataPath(char* buffer) const {
    return intoAnsi(buffer, [this](char16_t* wide) { return getCommonAppDataPathW(wide); });
}

// ---- Writable paths ----

uint32_t ProductConfig::getCommonWritablePathW(char16_t* buffer) const {
    // A first look without pathCacheLock spares the usual call the wait. The look is repeated
    // under the lock, because another thread may have filled the cache meanwhile.
    if (hlx::config::readCachedCommonPath(buffer)) return 0;
    hlx::os::CriticalSectionGuard guard(pathCacheLock);
    if (hlx::config::readCachedCommonPath(buffer)) {
        hlx::os::outputDebugString("Using cached CWP");
        return 0;
    }
    hlx::os::outputDebugString("Getting CWP anew");
    uint32_t rc = getCommonDocumentsPathW(buffer);
    char16_t stored[kProductMaxPath];
    getStoredCommonPathW(stored);
    uint32_t result = 0;
    // After a failed shell-folder step, an acceptable stored path wins over whatever the buffer
    // holds and is not written again. Otherwise a non-empty path that differs from the stored one
    // is recorded: with "/a/VYR/Velmora" found and "/b/VYR/Velmora" stored, the first is stored,
    // added to the list, and the result is 1. An equal path gives 0.
    if (rc != 0 && stored[0] != u'\0' && hlx::config::acceptableCommonPath(stored)) {
        copyValue(buffer, stored);
    } else if (buffer[0] != u'\0' && !samePathIgnoringCase(buffer, stored)) {
        setStoredCommonPathW(buffer);
        addCommonPathW(buffer);
        result = 1;
    }
    // Until the library is initialized nothing is cached, so early calls compute the path each
    // time.
    if (libraryInitialized.load() != 0) hlx::config::storeCommonPath(buffer);
    return result;
}

uint32_t ProductConfig::getCommonWritablePath(char* buffer) const {
    return intoAnsi(buffer, [this](char16_t* wide) { return getCommonWritablePathW(wide); });
}

uint32_t ProductConfig::getUserWritablePathW(char16_t* buffer, uint32_t token) const {
    // Cached by the user's identity; a token that names no known user is not cached.
    uint32_t user = 0;
    // Done before the lock is taken, so the lookup does not hold up other threads. The user number
    // means something only when this returns true, hence the test of known before each cache
    // access.
    bool known = hlx::os::userIdOfToken(token, &user);
    hlx::os::CriticalSectionGuard guard(pathCacheLock);
    if (known && hlx::config::readCachedUserPath(user, buffer)) {
        hlx::os::outputDebugString("Using cached UWP");
        return 0;
    }
    hlx::os::outputDebugString("Getting UWP anew");
    // The code is dropped: a path from one of the fallbacks is compared and stored just like one
    // from the shell folder, unlike in the common case.
    getUserDocumentsPathW(buffer, token);
    char16_t stored[kProductMaxPath];
    getStoredUserPathW(stored);
    uint32_t result = 0;
    // An empty path never overwrites the stored one.
    if (buffer[0] != u'\0' && !samePathIgnoringCase(buffer, stored)) {
        setStoredUserPathW(buffer);
        result = 1;
    }
    if (libraryInitialized.load() != 0 && known) hlx::config::storeUserPath(user, buffer);
    return result;
}

uint32_t ProductConfig::getUserWritablePath(char* buffer, uint32_t token) const {
    return intoAnsi(buffer, [&](char16_t* wide) { return getUserWritablePathW(wide, token); });
}

namespace hlx::config {

// Tests go from cheap to costly: "data/x" is refused for its first character before the file
// system is asked.
bool acceptableCommonPath(const char16_t* path) {
    if (path == nullptr || path[0] != u'/') return false;
    uint32_t attributes = hlx::os::getFileAttributesW(path);
    // The invalid marker is compared first, because its bits are not real attribute flags.
    if (attributes == hlx::os::kInvalidFileAttributes || (attributes & hlx::os::kFileAttributeReparsePoint) != 0 ||
        (attributes & hlx::os::kFileAttributeDirectory) == 0) {
        return false;
    }
    uint32_t owner = 0;
    // An owner that cannot be determined counts as a refusal.
    if (hlx::os::getFileOwnerW(path, &owner) != 0) return false;
    // Owner 0 is root. For a process with effective user 1000, directories of 0 and 1000 pass and
    // one of 1001 is refused.
    return owner == 0 || owner == hlx::os::effectiveUserId();
}

}  // namespace hlx::config
