// PiCoCommCfg: what the client learns about a host system and its users while it runs, kept in the
// volatile tree of the "Communication" key ("...\Volatile\Communication\Time Stamps\<system>[\<user>]"),
// so that it is gone after a restart; and the cached passwords (the Windows logon under ".windows",
// the key-database password under ".keydb", host passwords under their system and user); and a small
// binary mailbox (a block stored under a key name of the caller's, loaded once and deleted).
//
// Callers build one on the stack for one or a few calls; it is used by one thread. Its state is the
// sub-key name that each operation sets, its registry view and (for one operation) a user hive. Every
// operation has a narrow form (ANSI text) and a wide form (suffix W) with the same behaviour; the
// narrow forms convert names and texts with the ANSI code page.
//
// Codes: 4014 a required pointer is null; 4028 an empty name in a getter, a missing key or a missing or
// malformed value (a value of the wrong length is deleted when read); 87 an empty name in a setter; 111
// a value that does not fit the caller's buffer (nothing written). Setters report no registry failure.
//
// Caller buffers: the text getters write at most kTextCapacity characters with the terminator (bytes
// in the narrow forms); passwords at most kPasswordCapacity (the narrow forms: bytes, so a password
// whose ANSI form is longer than 128 bytes is refused with 111); user names kUserNameCapacity. Names
// must fit the sub-key path of kPathCapacity characters: a getter finds nothing for a longer one
// (4028), a setter refuses it (87).
//
// Password records are scrambled (password_record.h); their real protection is the access rights of
// the store: the per-user tree is the user's alone, the all-users Windows logon is readable by every
// local user by design. Clear copies of passwords in local buffers are wiped.
#pragma once

#include <cstdint>

#include "config/pi_config_key_base.h"
#include "os/win_types.h"
#include "platform/pi_string.h"

class HLX_EXPORT PiCoCommCfg : public PiConfigKeyBase {
public:
    static constexpr uint32_t kPathCapacity = 530;      // the sub-key path, terminator included
    static constexpr uint32_t kTextCapacity = 11;       // profile IDs and the default user ID
    static constexpr uint32_t kPasswordCapacity = 129;  // 128 characters and the terminator
    static constexpr uint32_t kUserNameCapacity = 257;  // a Windows user name and its terminator
    static constexpr uint32_t kStampSize = 8;

    PiCoCommCfg();
    ~PiCoCommCfg() override;

    // ---- Per-user values (system, user, value) ----
    uint32_t getCurrentSignonTimestamp(const char* system, const char* user, unsigned char* stamp);
    uint32_t getCurrentSignonTimestampW(const char16_t* system, const char16_t* user, unsigned char* stamp);
    uint32_t setCurrentSignonTimestamp(const char* system, const char* user, const unsigned char* stamp);
    uint32_t setCurrentSignonTimestampW(const char16_t* system, const char16_t* user, const unsigned char* stamp);
    uint32_t getPreviousSignonTimestamp(const char* system, const char* user, unsigned char* stamp);
    uint32_t getPreviousSignonTimestampW(const char16_t* system, const char16_t* user, unsigned char* stamp);
    uint32_t setPreviousSignonTimestamp(const char* system, const char* user, const unsigned char* stamp);
    uint32_t setPreviousSignonTimestampW(const char16_t* system, const char16_t* user, const unsigned char* stamp);
    uint32_t getExpirationTimestamp(const char* system, const char* user, unsigned char* stamp);
    uint32_t getExpirationTimestampW(const char16_t* system, const char16_t* user, unsigned char* stamp);
    uint32_t setExpirationTimestamp(const char* system, const char* user, const unsigned char* stamp);
    uint32_t setExpirationTimestampW(const char16_t* system, const char16_t* user, const unsigned char* stamp);
    uint32_t getUserProfileUsageTimestamp(const char* system, const char* user, unsigned char* stamp);
    uint32_t getUserProfileUsageTimestampW(const char16_t* system, const char16_t* user, unsigned char* stamp);
    uint32_t setUserProfileUsageTimestamp(const char* system, const char* user, const unsigned char* stamp);
    uint32_t setUserProfileUsageTimestampW(const char16_t* system, const char16_t* user, const unsigned char* stamp);
    uint32_t getNumberOfFailedSignons(const char* system, const char* user, unsigned short* count);
    uint32_t getNumberOfFailedSignonsW(const char16_t* system, const char16_t* user, unsigned short* count);
    uint32_t setNumberOfFailedSignons(const char* system, const char* user, unsigned short count);
    uint32_t setNumberOfFailedSignonsW(const char16_t* system, const char16_t* user, unsigned short count);
    // The user-level "Host CCSID"; the setter also sets the system-level value.
    uint32_t getHostCCSID(const char* system, const char* user, uint32_t* ccsid);
    uint32_t getHostCCSIDW(const char16_t* system, const char16_t* user, uint32_t* ccsid);
    uint32_t setHostCCSID(const char* system, const char* user, uint32_t ccsid);
    uint32_t setHostCCSIDW(const char16_t* system, const char16_t* user, uint32_t ccsid);

    // ---- Per-system values (system, value) ----
    uint32_t getFunctionHierarchyTimestamp(const char* system, unsigned char* stamp);
    uint32_t getFunctionHierarchyTimestampW(const char16_t* system, unsigned char* stamp);
    uint32_t setFunctionHierarchyTimestamp(const char* system, const unsigned char* stamp);
    uint32_t setFunctionHierarchyTimestampW(const char16_t* system, const unsigned char* stamp);
    uint32_t getFunctionUsageTimestamp(const char* system, unsigned char* stamp);
    uint32_t getFunctionUsageTimestampW(const char16_t* system, unsigned char* stamp);
    uint32_t setFunctionUsageTimestamp(const char* system, const unsigned char* stamp);
    uint32_t setFunctionUsageTimestampW(const char16_t* system, const unsigned char* stamp);
    uint32_t getLocalizedProfileTimestamp(const char* system, unsigned char* stamp);
    uint32_t getLocalizedProfileTimestampW(const char16_t* system, unsigned char* stamp);
    uint32_t setLocalizedProfileTimestamp(const char* system, const unsigned char* stamp);
    uint32_t setLocalizedProfileTimestampW(const char16_t* system, const unsigned char* stamp);
    uint32_t getCentralizedProfileTimestamp(const char* system, unsigned char* stamp);
    uint32_t getCentralizedProfileTimestampW(const char16_t* system, unsigned char* stamp);
    uint32_t setCentralizedProfileTimestamp(const char* system, const unsigned char* stamp);
    uint32_t setCentralizedProfileTimestampW(const char16_t* system, const unsigned char* stamp);
    // A stored value other than 0 and 1 reads as false and is deleted.
    uint32_t getAdminSystemIndicator(const char* system, bool* indicator);
    uint32_t getAdminSystemIndicatorW(const char16_t* system, bool* indicator);
    uint32_t setAdminSystemIndicator(const char* system, uint32_t indicator);
    uint32_t setAdminSystemIndicatorW(const char16_t* system, uint32_t indicator);
    uint32_t getAdminProfileType(const char* system, unsigned char* type);
    uint32_t getAdminProfileTypeW(const char16_t* system, unsigned char* type);
    uint32_t setAdminProfileType(const char* system, unsigned char type);
    uint32_t setAdminProfileTypeW(const char16_t* system, unsigned char type);
    uint32_t getLocalizedProfileID(const char* system, char* id);
    uint32_t getLocalizedProfileIDW(const char16_t* system, char16_t* id);
    uint32_t setLocalizedProfileID(const char* system, const char* id);
    uint32_t setLocalizedProfileIDW(const char16_t* system, const char16_t* id);
    uint32_t getCentralizedProfileID(const char* system, char* id);
    uint32_t getCentralizedProfileIDW(const char16_t* system, char16_t* id);
    uint32_t setCentralizedProfileID(const char* system, const char* id);
    uint32_t setCentralizedProfileIDW(const char16_t* system, const char16_t* id);
    uint32_t getHostVRM(const char* system, uint32_t* vrm);
    uint32_t getHostVRMW(const char16_t* system, uint32_t* vrm);
    uint32_t setHostVRM(const char* system, uint32_t vrm);
    uint32_t setHostVRMW(const char16_t* system, uint32_t vrm);
    // A null or empty system reads the default system of the key's environment (4028 when none).
    uint32_t getSystemHostCCSID(const char* system, uint32_t* ccsid);
    uint32_t getSystemHostCCSIDW(const char16_t* system, uint32_t* ccsid);
    uint32_t setSystemHostCCSID(const char* system, uint32_t ccsid);
    uint32_t setSystemHostCCSIDW(const char16_t* system, uint32_t ccsid);
    // 99 stands for "no level": a stored 99, or none, gives 4028.
    uint32_t getHostPasswordLevel(const char* system, uint32_t* level);
    uint32_t getHostPasswordLevelW(const char16_t* system, uint32_t* level);
    uint32_t setHostPasswordLevel(const char* system, uint32_t level);
    uint32_t setHostPasswordLevelW(const char16_t* system, uint32_t level);
    // A missing key or value gives 0 with mode 0.
    uint32_t getDefaultUserMode(const char* system, uint32_t* mode);
    uint32_t getDefaultUserModeW(const char16_t* system, uint32_t* mode);
    uint32_t setDefaultUserMode(const char* system, const uint32_t* mode);
    uint32_t setDefaultUserModeW(const char16_t* system, const uint32_t* mode);
    uint32_t getDefaultUserID(const char* system, char* user);
    uint32_t getDefaultUserIDW(const char16_t* system, char16_t* user);
    uint32_t setDefaultUserID(const char* system, const char* user);
    uint32_t setDefaultUserIDW(const char16_t* system, const char16_t* user);

    // Time stamps by value name, at the user or the system level. A null stamp deletes the value.
    uint32_t getUserTimestamp(const char* system, const char* user, unsigned char* stamp, const char* valueName);
    uint32_t getUserTimestampW(const char16_t* system, const char16_t* user, unsigned char* stamp,
                               const char16_t* valueName);
    uint32_t setUserTimestamp(const char* system, const char* user, const unsigned char* stamp,
                              const char* valueName);
    uint32_t setUserTimestampW(const char16_t* system, const char16_t* user, const unsigned char* stamp,
                               const char16_t* valueName);
    uint32_t getSystemTimestamp(const char* system, unsigned char* stamp, const char* valueName);
    uint32_t getSystemTimestampW(const char16_t* system, unsigned char* stamp, const char16_t* valueName);
    uint32_t setSystemTimestamp(const char* system, const unsigned char* stamp, const char* valueName);
    uint32_t setSystemTimestampW(const char16_t* system, const unsigned char* stamp, const char16_t* valueName);

    // ---- Keys ----
    // Deletes "Time Stamps\<system>" (or "...\<system>\<user>") with all its sub-keys: 4014 for a null
    // system, 4028 for an empty one, else 0.
    uint32_t removeSignonInfo(const char* system, const char* user);
    uint32_t removeSignonInfoW(const char16_t* system, const char16_t* user);
    // Deletes every system's values and cached passwords; the current Windows user's logon entry is
    // read before and stored again after (with a new stamp). Always 0.
    uint32_t clearSignonInfo();
    // The first user stored under the system, in the registry's order: 8001 when there is none.
    uint32_t getFirstUser(const char* system, char* user);
    uint32_t getFirstUserW(const char16_t* system, char16_t* user);
    // "Time Stamps\<system>[\<user>]" into a buffer of kPathCapacity characters; false, writing
    // nothing, for a null or empty system, a null buffer or a path that does not fit.
    bool buildTimeStampsPath(const char* system, const char* user, char* buffer);
    bool buildTimeStampsPathW(const char16_t* system, const char16_t* user, char16_t* buffer);

    // ---- The mailbox ----
    // Writes the block as the binary value "Buffer" of the key `name`: 4014 for a null name or data;
    // else the write's code.
    uint32_t storeBuffer(const char* name, const unsigned char* data, uint32_t size);
    uint32_t storeBufferW(const char16_t* name, const unsigned char* data, uint32_t size);
    // storeBuffer into a key that does not exist yet: 183 (nothing written) when it does. The test
    // and the write are one step for the threads of this process; names that other processes make
    // differ by their process id.
    uint32_t storeNewBuffer(const char* name, const unsigned char* data, uint32_t size);
    // Reads the block of the key `name` and deletes the key whatever the read gave: 0 when its length
    // is exactly `size` (the block is copied), else 87 (nothing is copied); 4014 for a null argument.
    uint32_t loadBuffer(const char* name, unsigned char* buffer, uint32_t size);
    uint32_t loadBufferW(const char16_t* name, unsigned char* buffer, uint32_t size);

    // ---- Cached passwords ----
    // The password cached for a user on a system and the time it was stored (0 without a stamp).
    uint32_t getCachedPassword(const char* system, const char* user, char* password, uint32_t* time);
    uint32_t getCachedPasswordW(const char16_t* system, const char16_t* user, char16_t* password, uint32_t* time);
    // Stores it (flag 1 stamps the current time; an empty password deletes the record): 8004 for more
    // than 128 characters; 8500 when password caching (restriction 3402) is not allowed, for every
    // system but ".windows".
    uint32_t setCachedPassword(const char* system, const char* user, const char* password, uint32_t stampFlag);
    uint32_t setCachedPasswordW(const char16_t* system, const char16_t* user, const char16_t* password,
                                uint32_t stampFlag);
    // The key-database password, under ".keydb" (no restriction test).
    uint32_t getKeyDbPassword(char* password, uint32_t* time);
    uint32_t getKeyDbPasswordW(char16_t* password, uint32_t* time);
    uint32_t setKeyDbPassword(const char* password, uint32_t stampFlag);
    uint32_t setKeyDbPasswordW(const char16_t* password, uint32_t stampFlag);
    // The current user's name and the password cached for it under ".windows": in the view
    // ">>CURUSER" the user's own entry, else the all-users entry of the same name. 8017 when the user
    // name cannot be had, 8018 when no password is stored for it.
    uint32_t getWindowsLogon(char* user, char* password);
    uint32_t getWindowsLogonW(char16_t* user, char16_t* password);
    uint32_t setWindowsLogon(const char* user, const char* password);
    uint32_t setWindowsLogonW(const char16_t* user, const char16_t* password);
    // The first user stored for the Windows logon (8001 when none).
    uint32_t getWindowsLogonUserID(char* user);
    uint32_t getWindowsLogonUserIDW(char16_t* user);
    // The Windows logon stored in another user's tree (HKEY_USERS\<hive>): only that user (or root)
    // can read it; for anybody else it is absent.
    uint32_t getWindowsLogonInView(const char* userHive, char* user, char* password);
    uint32_t getWindowsLogonInViewW(const char16_t* userHive, char16_t* user, char16_t* password);
    // The same operations on the all-users tree; the object is left in the view ">>CURUSER".
    uint32_t getAllUsersWindowsLogon(char* user, char* password);
    uint32_t getAllUsersWindowsLogonW(char16_t* user, char16_t* password);
    uint32_t setAllUsersWindowsLogon(const char* user, const char* password);
    uint32_t setAllUsersWindowsLogonW(const char16_t* user, const char16_t* password);
    uint32_t removeAllUsersWindowsLogon(const char* user);
    uint32_t removeAllUsersWindowsLogonW(const char16_t* user);

    // The record itself at a sub-key path: 4014 for a null path or password.
    uint32_t readPasswordRecord(const char* path, char* password, uint32_t* time);
    uint32_t readPasswordRecordW(const char16_t* path, char16_t* password, uint32_t* time);
    uint32_t writePasswordRecord(const char* path, const char* password, uint32_t stampFlag);
    uint32_t writePasswordRecordW(const char16_t* path, const char16_t* password, uint32_t stampFlag);

private:
    template <class Char>
    uint32_t getStamp(const Char* system, const Char* user, bool userLevel, unsigned char* stamp,
                      const char16_t* valueName);
    template <class Char>
    uint32_t setStamp(const Char* system, const Char* user, bool userLevel, const unsigned char* stamp,
                      const char16_t* valueName);
    template <class Char>
    uint32_t getWord(const Char* system, const Char* user, bool userLevel, uint32_t* value,
                     const char16_t* valueName, uint32_t defaultValue = 0);
    template <class Char>
    uint32_t setWord(const Char* system, const Char* user, bool userLevel, uint32_t value,
                     const char16_t* valueName);
    template <class Char>
    uint32_t getText(const Char* system, Char* text, const char16_t* valueName);
    template <class Char>
    uint32_t setText(const Char* system, const Char* text, const char16_t* valueName);
    template <class Char>
    uint32_t getFlag(const Char* system, bool* flag);
    template <class Char>
    uint32_t getByte(const Char* system, unsigned char* value);
    template <class Char>
    uint32_t setByte(const Char* system, unsigned char value);
    template <class Char>
    uint32_t getSystemCcsid(const Char* system, uint32_t* ccsid);
    template <class Char>
    uint32_t getMode(const Char* system, uint32_t* mode);

    // The common steps: the sub-key of the names is set (0), or the getter's or setter's code.
    uint32_t enterGetter(const PiWString& system, const PiWString* user, bool testKey);
    uint32_t enterSetter(const PiWString& system, const PiWString* user);
    // Reads a binary value of exactly `size` bytes; any other (or none) is deleted and gives 4028.
    uint32_t readExact(const char16_t* valueName, unsigned char* out, uint32_t size);
    uint32_t firstUser(const PiWString& system, PiWString* user);
};

// Stores the Windows logon of all users (the user and password records each point at a two-word
// record whose second word is the NUL-terminated wide text; the first word is not read). Always 0;
// a null record or text stores nothing.
struct HlxWideTextRecord {
    uint16_t length;
    uint16_t maximumLength;
    const char16_t* text;
};
extern "C" HLX_EXPORT uint32_t setAllUsersWindowsLogonEntry(const HlxWideTextRecord* user,
                                                            const HlxWideTextRecord* password);

namespace hlx::config {
// Tests: the name the Windows logon gives the current user (null: the process user's); the previous.
const char16_t* setLogonUserNameForTesting(const char16_t* name);
}  // namespace hlx::config
