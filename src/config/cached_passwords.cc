// The cached passwords of PiCoCommCfg: host passwords, the Windows logon (".windows") and the key
// database password (".keydb"), each one scrambled record (password_record.h).
#include <cstring>
#include <ctime>
#include <string>

#include "config/comm_cfg_text.h"
#include "config/password_record.h"
#include "config/pi_co_comm_cfg.h"
#include "config/restrictions.h"
#include "os/clock.h"
#include "os/registry_mounts.h"
#include "os/tick_count.h"
#include "platform/wiped_bytes.h"

using hlx::config::copyOut;
using hlx::config::wideOf;
using hlx::config::wipe;

namespace {

using hlx::config::rc::kInvalid;
using hlx::config::rc::kNotFound;
using hlx::config::rc::kNullPointer;
using hlx::config::rc::kTooSmall;
// The previous record stays in place when a password is refused as too long, because the length is
// checked before anything is stored.
constexpr uint32_t kTooLong = 8004;
constexpr uint32_t kNoUserName = 8017;
// Comes back with the user name already filled in, so getWindowsLogon treats it as a partial
// answer and not as a failure.
constexpr uint32_t kNoLogonPassword = 8018;
constexpr uint32_t kNotAllowed = hlx::config::rc::kMandated;
constexpr uint32_t kPasswordCaching = 3402;

// Every record uses this same value name; only the sub-key path tells systems and users apart, as
// in "Time Stamps\.windows\anna".
constexpr const char16_t* kRecordName = u"Function Admin Timestamp";
constexpr const char16_t* kWindowsSystem = u".windows";
// Has the shape that timeStampsPath builds for a system without a user, so no user name takes part
// in finding this record.
constexpr const char16_t* kKeyDbPath = u"Time Stamps\\.keydb";
constexpr const char16_t* kCurrentUserView = u">>CURUSER";
constexpr const char16_t* kAllUsersView = u">>ALLUSERS";

constexpr uint32_t kPasswordCapacity = PiCoCommCfg::kPasswordCapacity;
constexpr uint32_t kUserNameCapacity = PiCoCommCfg::kUserNameCapacity;

// A local buffer for a clear password, wiped when it goes.
struct PasswordBuffer {
    // Zero-filled, so that a read which fails before writing anything leaves an empty text; the
    // destructor wipes it on every way out of the owning function.
    char16_t text[kPasswordCapacity] = {};
    ~PasswordBuffer() { hlx::platform::wipe(text, sizeof text); }
};

// A password given in either form, as wide text; a narrow one that does not convert is refused.
struct WidePassword {
    PiWString text;
    bool valid = true;
    explicit WidePassword(const char16_t* password) : text(password) {}
    explicit WidePassword(const char* password) {
        PiString narrow(password);
        text = narrow.toWide();
        // An empty password is valid, since it asks for the record to be deleted. A non-empty one
        // that converts to nothing must be refused here, or writePasswordRecordW would take it for
        // that request and delete the stored password.
        valid = narrow.empty() || !text.empty();
        wipe(narrow);
    }
    ~WidePassword() { wipe(text); }
};

// Reads a record into a caller's buffer of either form.
uint32_t readInto(PiCoCommCfg& cfg, const char16_t* path, char16_t* password, uint32_t* time) {
    return cfg.readPasswordRecordW(path, password, time);
}

// The narrow form reads into a wiped wide buffer and converts from there. Narrow text can need
// more bytes than the wide text has characters, so a record that reads well can still end in
// kTooSmall, with the caller's buffer untouched.
uint32_t readInto(PiCoCommCfg& cfg, const char16_t* path, char* password, uint32_t* time) {
    PasswordBuffer clear;
    uint32_t stamp = 0;
    uint32_t rc = cfg.readPasswordRecordW(path, clear.text, &stamp);
    if (rc != 0) return rc;
    PiWString text(clear.text);
    bool fits = copyOut(text, password, kPasswordCapacity);
    wipe(text);
    if (!fits) return kTooSmall;
    // Set only after the password has been copied, so a caller's time is unchanged on each
    // failure; a null pointer means that the time is not wanted.
    if (time != nullptr) *time = stamp;
    return 0;
}

// The one place where the validity of a converted password is tested; writers that start from a
// WidePassword must come through here and not call writePasswordRecordW themselves.
uint32_t writeFrom(PiCoCommCfg& cfg, const char16_t* path, const WidePassword& password, uint32_t stampFlag) {
    if (!password.valid) return kInvalid;
    return cfg.writePasswordRecordW(path, password.text.c_str(), stampFlag);
}

// The current user's name as the Windows logon knows it; false when it cannot be had.
bool windowsUserName(PiWString* name) {
    std::string user = hlx::os::registry::Mounts::currentUserName();
    *name = PiString(user).toWide();
    // Strictly less than the capacity leaves room for the terminator, which is why
    // getWindowsLogonW can copy the name without testing the result.
    return !name->empty() && name->size() < kUserNameCapacity;
}

// Shared by the narrow and wide getters: the names become wide text to form the path, while the
// password keeps the caller's form and picks the readInto overload. An empty name or a path that
// is too long counts as "not found", as no record can exist there; setCached answers kInvalid to
// the same input.
template <class Char>
uint32_t getCached(PiCoCommCfg& cfg, const Char* system, const Char* user, Char* password, uint32_t* time) {
    if (system == nullptr || user == nullptr || password == nullptr || time == nullptr) return kNullPointer;
    PiWString systemName = wideOf(system);
    PiWString userName = wideOf(user);
    PiWString path;
    if (systemName.empty() || userName.empty() || !hlx::config::timeStampsPath(systemName, &userName, &path)) {
        return kNotFound;
    }
    return readInto(cfg, path.c_str(), password, time);
}

template <class Char>
uint32_t setCached(PiCoCommCfg& cfg, const Char* system, const Char* user, const Char* password, uint32_t flag) {
    if (system == nullptr || user == nullptr || password == nullptr) return kNullPointer;
    PiWString systemName = wideOf(system);
    PiWString userName = wideOf(user);
    if (systemName.empty() || userName.empty()) return kInvalid;
    // Policy 3402 governs host passwords only; the Windows logon is exempt. The test comes before
    // the password is looked at, so under the policy an empty password, which would delete a
    // record, is refused too. Reading is not subject to it.
    if (systemName != kWindowsSystem && checkRestrictionQuiet(kPasswordCaching) == 0) return kNotAllowed;
    PiWString path;
    if (!hlx::config::timeStampsPath(systemName, &userName, &path)) return kInvalid;
    // The temporary WidePassword lives until writeFrom has returned, so the pointer passed on
    // stays valid for the whole write and the text is wiped right after it.
    return writeFrom(cfg, path.c_str(), WidePassword(password), flag);
}

}  // namespace

// ---- The record ----

uint32_t PiCoCommCfg::readPasswordRecordW(const char16_t* path, char16_t* password, uint32_t* time) {
    if (path == nullptr || password == nullptr) return kNullPointer;
    // The key object is shared by all methods of this class and keeps this sub-key after the call,
    // so each read or write has to select its own path first.
    configKey_.setSubKeyNameW(path);
    // Leaves early when the sub-key does not exist, so that the clean-up below runs only for a key
    // that is there.
    if (volatileKeyExists() == 0) return kNotFound;
    uint8_t record[hlx::config::kPasswordRecordSize];
    uint32_t size = sizeof record;
    uint32_t rc = configKey_.getAttributeBinaryW(kRecordName, record, &size, nullptr, 0, kLookupConfigured);
    // A value that cannot be read or has another size than a record can never be opened, so it is
    // deleted and later reads find nothing. A record of the right size that fails to open is kept.
    if (rc != 0 || size != sizeof record) {
        configKey_.deleteAttributeW(kRecordName);
        return kNotFound;
    }
    // A record that does not unscramble to a valid text (other keys) is absent, and left alone.
    bool valid = hlx::config::openPasswordRecord(record, password, time);
    hlx::platform::wipe(record, sizeof record);
    return valid ? 0 : kNotFound;
}

uint32_t PiCoCommCfg::readPasswordRecord(const char* path, char* password, uint32_t* time) {
    if (path == nullptr || password == nullptr) return kNullPointer;
    return readInto(*this, wideOf(path).c_str(), password, time);
}

uint32_t PiCoCommCfg::writePasswordRecordW(const char16_t* path, const char16_t* password, uint32_t stampFlag) {
    if (path == nullptr || password == nullptr) return kNullPointer;
    configKey_.setSubKeyNameW(path);
    std::u16string_view text(password);
    if (text.empty()) {
        // Storing an empty password is how callers remove one; the result is 0 and the sub-key
        // itself stays.
        configKey_.deleteAttributeW(kRecordName);
        return 0;
    }
    if (text.size() > hlx::config::kMaxPasswordLength) return kTooLong;
    // Only the flag value 1 stamps the record with the current time in seconds; with 0, 2 or
    // another value the stored time is 0.
    uint32_t time = stampFlag == 1 ? static_cast<uint32_t>(hlx::os::wallSeconds()) : 0;
    uint8_t record[hlx::config::kPasswordRecordSize];
    hlx::config::sealPasswordRecord(text, time, hlx::os::getTickCount(), record);
    configKey_.setAttributeBinaryW(kRecordName, record, sizeof record);
    // The record can be turned back into the password, so the stack copy is wiped once it has been
    // handed over.
    hlx::platform::wipe(record, sizeof record);
    return 0;
}

uint32_t PiCoCommCfg::writePasswordRecord(const char* path, const char* password, uint32_t stampFlag) {
    if (path == nullptr || password == nullptr) return kNullPointer;
    return writeFrom(*this, wideOf(path).c_str(), WidePassword(password), stampFlag);
}

// ---- Host passwords and the key database ----

uint32_t PiCoCommCfg::getCachedPassword(const char* system, const char* user, char* password, uint32_t* time) {
    return getCached(*this, system, user, password, time);
}
uint32_t PiCoCommCfg::getCachedPasswordW(const char16_t* system, const char16_t* user, char16_t* password,
                                         uint32_t* time) {
    return getCached(*this, system, user, password, time);
}
uint32_t PiCoCommCfg::setCachedPassword(const char* system, const char* user, const char* password,
                                        uint32_t stampFlag) {
    return setCached(*this, system, user, password, stampFlag);
}
uint32_t PiCoCommCfg::setCachedPasswordW(const char16_t* system, const char16_t* user, const char16_t* password,
                                         uint32_t stampFlag) {
    return setCached(*this, system, user, password, stampFlag);
}

// Works on one fixed path and so skips getCached and its checks of system and user names.
uint32_t PiCoCommCfg::getKeyDbPassword(char* password, uint32_t* time) {
    if (password == nullptr || time == nullptr) return kNullPointer;
    return readInto(*this, kKeyDbPath, password, time);
}
uint32_t PiCoCommCfg::getKeyDbPasswordW(char16_t* password, uint32_t* time) {
    if (password == nullptr || time == nullptr) return kNullPointer;
    return readInto(*this, kKeyDbPath, password, time);
}
// Goes straight to writeFrom, so policy 3402, which setCached applies to host passwords, is not
// consulted for this one.
uint32_t PiCoCommCfg::setKeyDbPassword(const char* password, uint32_t stampFlag) {
    if (password == nullptr) return kNullPointer;
    return writeFrom(*this, kKeyDbPath, WidePassword(password), stampFlag);
}
uint32_t PiCoCommCfg::setKeyDbPasswordW(const char16_t* password, uint32_t stampFlag) {
    if (password == nullptr) return kNullPointer;
    return writeFrom(*this, kKeyDbPath, WidePassword(password), stampFlag);
}

// ---- The Windows logon ----

uint32_t PiCoCommCfg::getWindowsLogonW(char16_t* user, char16_t* password) {
    if (user == nullptr || password == nullptr) return kNullPointer;
    // In the per-user view the all-users entry is the fallback; read it first.
    bool perUser = getRegistryViewW() == kCurrentUserView;
    PasswordBuffer allUsers;
    // This calls getWindowsLogonW again with the all-users view set, where perUser is false, so
    // the nesting stops after one level. The view is back at the current user before the user's
    // own record is read below. The nested call also writes the user buffer, which is filled again
    // afterwards.
    uint32_t allUsersRc = perUser ? getAllUsersWindowsLogonW(user, allUsers.text) : kNotFound;

    PiWString name;
    if (!windowsUserName(&name)) return kNoUserName;
    copyOut(name, user, kUserNameCapacity);
    uint32_t time = 0;
    // Each reason for having no password becomes kNoLogonPassword; the user name has been
    // delivered by then.
    uint32_t rc = getCachedPasswordW(kWindowsSystem, name.c_str(), password, &time) == 0 ? 0 : kNoLogonPassword;
    // The user's own password wins; the all-users one is used only when the first is missing and
    // the second was read successfully.
    if (perUser && rc == kNoLogonPassword && allUsersRc == 0) {
        copyOut(PiWString(allUsers.text), password, kPasswordCapacity);
        rc = 0;
    }
    return rc;
}

// Runs the wide form into local buffers and converts the result, so the fallback between the two
// views is decided in one place.
uint32_t PiCoCommCfg::getWindowsLogon(char* user, char* password) {
    if (user == nullptr || password == nullptr) return kNullPointer;
    char16_t wideUser[kUserNameCapacity] = {};
    PasswordBuffer clear;
    uint32_t rc = getWindowsLogonW(wideUser, clear.text);
    // kNoLogonPassword goes on, because the user name is still to be returned with it.
    if (rc != 0 && rc != kNoLogonPassword) return rc;
    // Both texts must fit before either is written.
    PiString narrowUser = PiWString(wideUser).toNarrow();
    PiWString widePassword(clear.text);
    PiString narrowPassword = widePassword.toNarrow();
    bool fits = narrowUser.size() < kUserNameCapacity && narrowPassword.size() < kPasswordCapacity;
    if (fits) {
        copyOut(PiWString(wideUser), user, kUserNameCapacity);
        // On kNoLogonPassword the caller gets the name while the password buffer is left as it
        // was.
        if (rc == 0) copyOut(widePassword, password, kPasswordCapacity);
    }
    wipe(widePassword);
    wipe(narrowPassword);
    return fits ? rc : kTooSmall;
}

uint32_t PiCoCommCfg::setWindowsLogon(const char* user, const char* password) {
    if (user == nullptr || password == nullptr) return kNullPointer;
    // The literal becomes the same text as kWindowsSystem inside setCached, which is what exempts
    // it from the caching policy. The flag 1 means that a Windows logon is stored with its time.
    return setCached(*this, ".windows", user, password, 1);
}
uint32_t PiCoCommCfg::setWindowsLogonW(const char16_t* user, const char16_t* password) {
    if (user == nullptr || password == nullptr) return kNullPointer;
    return setCached(*this, kWindowsSystem, user, password, 1);
}

uint32_t PiCoCommCfg::getWindowsLogonUserID(char* user) {
    if (user == nullptr) return kNullPointer;
    // Takes the name from the stored entries, not from the running user as getWindowsLogon does,
    // so the two can differ.
    return getFirstUser(".windows", user);
}
uint32_t PiCoCommCfg::getWindowsLogonUserIDW(char16_t* user) {
    if (user == nullptr) return kNullPointer;
    return getFirstUserW(kWindowsSystem, user);
}

// Reads the logon from the given user's hive. The name found by getFirstUser is the key for the
// password lookup, so both steps must run while the hive is set; if no name is found, the password
// is not looked up.
uint32_t PiCoCommCfg::getWindowsLogonInView(const char* userHive, char* user, char* password) {
    if (userHive == nullptr || user == nullptr || password == nullptr) return kNullPointer;
    configKey_.setUserHive(userHive);
    uint32_t rc = getFirstUser(".windows", user);
    uint32_t time = 0;
    if (rc == 0) rc = getCachedPassword(".windows", user, password, &time);
    // Reached on success and failure alike; otherwise later calls on this object would go on
    // working in the other user's hive.
    configKey_.clearUserHive();
    return rc;
}
uint32_t PiCoCommCfg::getWindowsLogonInViewW(const char16_t* userHive, char16_t* user, char16_t* password) {
    if (userHive == nullptr || user == nullptr || password == nullptr) return kNullPointer;
    configKey_.setUserHiveW(userHive);
    uint32_t rc = getFirstUserW(kWindowsSystem, user);
    uint32_t time = 0;
    if (rc == 0) rc = getCachedPasswordW(kWindowsSystem, user, password, &time);
    configKey_.clearUserHive();
    return rc;
}

// ---- The all-users tree ----

uint32_t PiCoCommCfg::getAllUsersWindowsLogon(char* user, char* password) {
    // The view is state of the whole object, so it is switched just for the inner call. Afterwards
    // it is set to the current user's view, not to whichever view was active before; the three
    // methods below do the same.
    setRegistryViewW(kAllUsersView);
    uint32_t rc = getWindowsLogon(user, password);
    setRegistryViewW(kCurrentUserView);
    return rc;
}
uint32_t PiCoCommCfg::getAllUsersWindowsLogonW(char16_t* user, char16_t* password) {
    setRegistryViewW(kAllUsersView);
    uint32_t rc = getWindowsLogonW(user, password);
    setRegistryViewW(kCurrentUserView);
    return rc;
}
uint32_t PiCoCommCfg::setAllUsersWindowsLogon(const char* user, const char* password) {
    setRegistryViewW(kAllUsersView);
    uint32_t rc = setWindowsLogon(user, password);
    setRegistryViewW(kCurrentUserView);
    return rc;
}
uint32_t PiCoCommCfg::setAllUsersWindowsLogonW(const char16_t* user, const char16_t* password) {
    setRegistryViewW(kAllUsersView);
    uint32_t rc = setWindowsLogonW(user, password);
    setRegistryViewW(kCurrentUserView);
    return rc;
}

namespace {

// Deletes the user's whole sub-key, unlike storing an empty password, which deletes only the value
// in it.
template <class Char>
uint32_t removeAllUsersLogon(PiCoCommCfg& cfg, const Char* user) {
    if (user == nullptr) return kNullPointer;
    PiWString userName = wideOf(user);
    PiWString path;
    // An empty name must stop here: the path would otherwise end at "Time Stamps\.windows\" and no
    // longer name a single user.
    if (userName.empty() || !hlx::config::timeStampsPath(kWindowsSystem, &userName, &path)) return kNotFound;
    cfg.key().setSubKeyNameW(path.c_str());
    cfg.setRegistryViewW(kAllUsersView);
    // Depends on both settings made just above: the sub-key chooses the user and the view chooses
    // the tree from which it is removed.
    cfg.key().removeKeyAndSubKeysW();
    cfg.setRegistryViewW(kCurrentUserView);
    return 0;
}

}  // namespace

uint32_t PiCoCommCfg::removeAllUsersWindowsLogon(const char* user) { return removeAllUsersLogon(*this, user); }
uint32_t PiCoCommCfg::removeAllUsersWindowsLogonW(const char16_t* user) { return removeAllUsersLogon(*this, user); }

extern "C" uint32_t setAllUsersWindowsLogonEntry(const HlxWideTextRecord* user, const HlxWideTextRecord* password) {
    // Both records and their texts are checked before a configuration object is built, so
    // incomplete input touches no stored logon.
    if (user == nullptr || password == nullptr || user->text == nullptr || password->text == nullptr) return 0;
    PiCoCommCfg cfg;
    cfg.setAllUsersWindowsLogonW(user->text, password->text);
    return 0;
}
