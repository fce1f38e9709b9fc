/*
 * Reads and writes the secure-socket settings through configKey_ and works out from them which key
 * database and stash file apply. Narrow and wide variants share the templates below, so both
 * follow the same naming rules. A setter for the database name checks the name, stores it and then
 * clears the cached password. That password is not kept under this key: it goes through a
 * PiCoCommCfg object made for the one call. Reading the Java update request switches the scope of
 * configKey_ for a moment and puts it back.
 */
#include "transport/pi_co_ssl_cfg.h"

#include <cstring>

#include "config/config_words.h"
#include "config/pi_co_comm_cfg.h"
#include "config/product_paths.h"
#include "platform/signon_cache_age.h"
#include "platform/wiped_bytes.h"

namespace {

constexpr char kKeyName[] = "Secure Sockets";
constexpr char kUseDefault[] = "UseDefaultKeyDatabase";
constexpr char kDatabaseName[] = "KeyDatabaseName";
constexpr char kPromptMode[] = "KDBPromptMode";
constexpr char kUpdateJava[] = "UpdateSSLJava";
constexpr char kDefaultDatabaseFile[] = "/hlxssldf.kdb";
constexpr char kDefaultStashFile[] = "/hlxssldf.sth";
constexpr uint32_t kPathBuffer = 260;

// The common writable directory; where it cannot be had, the user's own writable directory, so that
// the default files never become names relative to the working directory.
PiString writableDirectory() {
    // The zeroed buffer matters: if the first call writes nothing, the buffer still reads as
    // empty, and that is the test that brings in the user's own directory.
    char buffer[kPathBuffer] = {};
    getCommonWritablePath(buffer, nullptr);
    if (buffer[0] == '\0') getUserWritablePath(buffer, nullptr, 0);
    return PiString(buffer);
}

template <class Str>
bool hasKdb(const Str& path) {
    using Char = typename Str::value_type;
    // The pattern is built from the string's own character type, so one body serves PiString and
    // PiWString. The search starts at 0 and ignores case, and a match at any position counts:
    // "keys.KDB.bak" passes.
    static const Char kdb[] = {'.', 'k', 'd', 'b', 0};
    return path.find(kdb, 4, 0, true) != Str::npos;
}

// The stash name of a key-database name: its first ".kdb" (any case) becomes ".sth"; the characters
// after it stay as they are.
template <class Str>
Str stashNameOf(Str name) {
    using Char = typename Str::value_type;
    static const Char kdb[] = {'.', 'k', 'd', 'b', 0};
    static const Char sth[] = {'.', 's', 't', 'h', 0};
    const typename Str::size_type at = name.find(kdb, 4, 0, true);
    // Both extensions have four characters, so the length never changes: "keys.KDB.bak" becomes
    // "keys.sth.bak". An empty name stays empty.
    if (at != Str::npos) name.replace(at, 4, sth, 4);
    return name;
}

template <class Str>
uint32_t checkKeyDatabaseName(const Str& path) {
    // The extension is tested first, so a name that is both too long and without ".kdb" gives 2. A
    // name of 259 characters passes and one of 260 gives 1.
    if (!hasKdb(path)) return 2;
    if (path.size() > PiCoSslCfg::kMaxKeyDatabaseName) return 1;
    return 0;
}

}  // namespace

PiCoSslCfg::PiCoSslCfg() : PiConfigKeyBase("", kKeyName, ">>CURUSER", kPathKey, false) {}

PiCoSslCfg::~PiCoSslCfg() = default;

bool PiCoSslCfg::getUseDefaultKeyDatabase() { return configKey_.getAttributeDword(kUseDefault, 1, kLookupAll) != 0; }

void PiCoSslCfg::setUseDefaultKeyDatabaseOn() {
    configKey_.setAttributeDword(kUseDefault, 1);
    // The cached password belonged to the database used until now, so it must not be offered for
    // the default one.
    setCachedKeyDbPassword(PiString());
}

uint32_t PiCoSslCfg::setUseDefaultKeyDatabaseOff() { return configKey_.setAttributeDword(kUseDefault, 0); }

bool PiCoSslCfg::canModifyUseDefaultKeyDatabase() {
    return configKey_.attributeIsMandated(kUseDefault, kPathOwn, nullptr, nullptr, nullptr, nullptr, kScopeOwn) == 0;
}

PiString PiCoSslCfg::getDefaultKeyDatabaseName() { return writableDirectory() + kDefaultDatabaseFile; }

PiWString PiCoSslCfg::getDefaultKeyDatabaseNameW() { return getDefaultKeyDatabaseName().toWide(); }

PiString PiCoSslCfg::getDefaultStashFileName() { return writableDirectory() + kDefaultStashFile; }

PiWString PiCoSslCfg::getDefaultStashFileNameW() { return getDefaultStashFileName().toWide(); }

PiString PiCoSslCfg::getKeyDatabaseName() { return configKey_.getAttribute(kDatabaseName, "", kLookupAll); }

PiWString PiCoSslCfg::getKeyDatabaseNameW() { return configKey_.getAttributeW(u"KeyDatabaseName", u"", kLookupAll); }

uint32_t PiCoSslCfg::setKeyDatabaseName(const PiString& path) {
    // The check comes before any write, so a refused name leaves both the stored name and the
    // cached password as they were.
    const uint32_t rc = checkKeyDatabaseName(path);
    if (rc != 0) return rc;
    configKey_.setAttribute(kDatabaseName, path.c_str());
    setCachedKeyDbPassword(PiString());
    return 0;
}

uint32_t PiCoSslCfg::setKeyDatabaseNameW(const PiWString& path) {
    const uint32_t rc = checkKeyDatabaseName(path);
    if (rc != 0) return rc;
    configKey_.setAttributeW(u"KeyDatabaseName", path.c_str());
    setCachedKeyDbPassword(PiString());
    return 0;
}

// This works from the stored name even while the default database is switched on;
// getKeyDatabaseFiles is the method that takes the switch into account.
PiString PiCoSslCfg::getStashFileName() { return stashNameOf(getKeyDatabaseName()); }

PiWString PiCoSslCfg::getStashFileNameW() { return stashNameOf(getKeyDatabaseNameW()); }

void PiCoSslCfg::getKeyDatabaseFiles(PiString& keyDatabase, PiString& stashFile) {
    // The switch is read once for both results, so the database and the stash file always come
    // from the same source.
    if (getUseDefaultKeyDatabase()) {
        keyDatabase = getDefaultKeyDatabaseName();
        stashFile = getDefaultStashFileName();
    } else {
        keyDatabase = getKeyDatabaseName();
        stashFile = getStashFileName();
    }
}

void PiCoSslCfg::getKeyDatabaseFilesW(PiWString& keyDatabase, PiWString& stashFile) {
    if (getUseDefaultKeyDatabase()) {
        keyDatabase = getDefaultKeyDatabaseNameW();
        stashFile = getDefaultStashFileNameW();
    } else {
        keyDatabase = getKeyDatabaseNameW();
        stashFile = getStashFileNameW();
    }
}

uint32_t PiCoSslCfg::getKDBPromptMode() {
    const uint32_t mode = configKey_.getAttributeDword(kPromptMode, kPromptWhenNotCached, kLookupAll);
    return mode == kPromptAlways || mode == kPromptWhenNotCached || mode == kPromptUseWindowsLogon ? mode
                                                                                                  : kPromptWhenNotCached;
}

void PiCoSslCfg::setKDBPromptMode(uint32_t mode) {
    configKey_.setAttributeDword(kPromptMode, mode);
    setCachedKeyDbPassword(PiString());
}

bool PiCoSslCfg::getCachedKeyDbPassword(PiString& password) {
    hlx::platform::WipedBytes<PiCoCommCfg::kPasswordCapacity> buffer;
    char* text = reinterpret_cast<char*>(buffer.bytes);
    uint32_t stamp = 0;
    PiCoCommCfg comm;
    // The stamp is judged only after a successful read, since it is filled by that read. If either
    // test fails, the caller's string is emptied, so no earlier content can be mistaken for a
    // password.
    if (comm.getKeyDbPassword(text, &stamp) == 0 && sec::isSignonCacheExpired(stamp) == 0) {
        password = PiString(text);
        return true;
    }
    password = PiString();
    return false;
}

bool PiCoSslCfg::getCachedKeyDbPasswordW(PiWString& password) {
    PiString narrow;
    const bool found = getCachedKeyDbPassword(narrow);
    password = found ? narrow.toWide() : PiWString();
    // The narrow copy exists only for the conversion and is overwritten before its memory is
    // released. The wide copy belongs to the caller, who has to wipe it.
    hlx::platform::wipe(narrow.data(), narrow.size());
    return found;
}

uint32_t PiCoSslCfg::setCachedKeyDbPassword(const PiString& password) {
    PiCoCommCfg comm;
    comm.setKeyDbPassword(password.c_str(), 1);
    return 0;
}

uint32_t PiCoSslCfg::setCachedKeyDbPasswordW(const PiWString& password) {
    PiString narrow = password.toNarrow();
    setCachedKeyDbPassword(narrow);
    // The wipe has to follow the store, which reads the same characters.
    hlx::platform::wipe(narrow.data(), narrow.size());
    return 0;
}

uint32_t PiCoSslCfg::getUpdateSSLJava() {
    // The key's own scope is per user (a user hive makes it read as 3, which stands for the same).
    const int32_t own = configKey_.resolveScope(kScopeOwn);
    const int32_t scope = own == kScopeUserHive ? kScopeCurrentUser : own;
    configKey_.setScope(kScopeAllUsersWritable);
    const uint32_t value = configKey_.getAttributeDword(kUpdateJava, 0, kLookupConfigured);
    // The value is deleted after it is read and while the all-users scope is still set: kScopeOwn
    // refers to the scope of the key, so restoring first would aim the delete at the user's
    // settings.
    deleteAttribute(kUpdateJava, kPathOwn, kScopeOwn);
    configKey_.setScope(scope);
    return value;
}
