// ProductConfig: what the installer recorded about the installed client, and the directories in which
// the client may write.
//
// Three views of the product tree: all users (HKEY_LOCAL_MACHINE "Software\VYR\Velmora\CurrentVersion":
// "InstallPath", "MRIPath", "ServiceFolder", "TraceFolder"), all users writable (the same + "\Common":
// the stored common path, its default value, and the list "CommonPaths") and the current user
// ("Software\VYR\Velmora Quenda\CurrentVersion": the stored per-user path, its default value). Values
// are read configured-only (no policy); a missing one reads as empty.
//
// The two writable paths, the per-user one (UWP, below the user's documents folder) and the common one
// (CWP, below the documents folder that all users share), end in "/VYR/Velmora", are created when
// missing, remembered in the registry and cached in the process (config/product_path_cache.h). The
// object holds nothing but its views; callers use theProductConfig or build one for a call.
//
// Buffers are the caller's, 260 characters of the form's width; a value that does not fit is never
// cut: it gives "" (as if nothing were stored). Tokens are access-token handle values, 0 for the user
// of the calling thread (the only one the stand-ins know, os/process_identity.h).
#pragma once

#include <cstdint>

#include "config/pi_config_key_base.h"
#include "os/win_types.h"
#include "platform/pi_string.h"

// One view of the product tree: the root of its scope (no sub-key or key name), the ordinary tree.
class ProductKey : public PiConfigKeyBase {
public:
    explicit ProductKey(int32_t scope);
    ~ProductKey() override;
};

class HLX_EXPORT ProductConfig {
public:
    ProductConfig();
    explicit ProductConfig(uint32_t ignored);
    ~ProductConfig();

    // Attributes the installer recorded (REG_SZ values of the all-users view; "InstallDate" and
    // "InstallTime" in its sub-key "Install"). A getter gives "" for a value that is missing, empty or
    // not text; a setter returns the registry's code (0 on success), the key created when missing.
    // getShortName and getManagingSystem (and their setters) have two entries each: the non-const
    // form is the second entry of the same operation.
    PiString getShortName() const;
    PiString getShortName();
    uint32_t setShortName(const PiString& text) const;
    uint32_t setShortName(const PiString& text);
    PiWString getShortNameW() const;
    uint32_t setShortNameW(const PiWString& text) const;
    PiString getName() const;
    uint32_t setName(const PiString& text) const;
    PiWString getNameW() const;
    uint32_t setNameW(const PiWString& text) const;
    PiString getLastRestoreName() const;
    uint32_t setLastRestoreName(const PiString& text) const;
    PiWString getLastRestoreNameW() const;
    uint32_t setLastRestoreNameW(const PiWString& text) const;
    PiString getLastRestoreDate() const;
    uint32_t setLastRestoreDate(const PiString& text) const;
    PiString getLastRestoreFixLevel() const;
    uint32_t setLastRestoreFixLevel(const PiString& text) const;
    PiString getCurrentFixLevel() const;
    uint32_t setCurrentFixLevel(const PiString& text) const;
    PiString getNewFixLevel() const;
    uint32_t setNewFixLevel(const PiString& text) const;
    PiString getPreviousFixLevel() const;
    uint32_t setPreviousFixLevel(const PiString& text) const;
    PiString getFeatureId() const;
    uint32_t setFeatureId(const PiString& text) const;
    PiString getVersion() const;
    uint32_t setVersion(const PiString& text) const;
    PiString getRelease() const;
    uint32_t setRelease(const PiString& text) const;
    PiString getModificationLevel() const;
    uint32_t setModificationLevel(const PiString& text) const;
    // Stored upper-cased (each byte through toupper).
    PiString getManagingSystem() const;
    PiString getManagingSystem();
    uint32_t setManagingSystem(const PiString& text) const;
    uint32_t setManagingSystem(const PiString& text);
    PiString getProductId() const;
    uint32_t setProductId(const PiString& text) const;
    PiString getInstallDate() const;
    uint32_t setInstallDate(const PiString& text) const;
    PiString getInstallTime() const;
    uint32_t setInstallTime(const PiString& text) const;
    PiString getDriver() const;
    uint32_t setDriver(const PiString& text) const;
    // Version, release and modification level joined with "." (the dots always there).
    PiString getVRM() const;

    // Recorded values.
    PiString getInstallPath() const;
    PiWString getInstallPathW() const;
    PiString getMRIPath() const;
    PiWString getMRIPathW() const;

    // Folders on the writable paths, created when missing: the service folder (the UWP and
    // "ServiceFolder"), the trace folder (the UWP, or the CWP when `common` is not 0, and
    // "ServiceFolder" + "/" + "TraceFolder"), the common "Classes" folder.
    PiString getServiceFolder() const;
    PiWString getServiceFolderW() const;
    PiString getTraceFolder() const;
    PiWString getTraceFolderW() const;
    PiString getTraceFolder(uint32_t common) const;
    PiWString getTraceFolderW(uint32_t common) const;
    char* getTraceFolderPath(char* buffer, uint32_t common) const;
    char16_t* getTraceFolderPathW(char16_t* buffer, uint32_t common) const;
    char* getTraceFolderPath(char* buffer) const;
    char16_t* getTraceFolderPathW(char16_t* buffer) const;
    PiString getClassesFolder() const;
    PiWString getClassesFolderW() const;

    // Stored paths. The getters give "" for a value that does not fit the buffer; all return 0 (a
    // failed write is not reported).
    uint32_t getStoredCommonPath(char* buffer) const;
    uint32_t getStoredCommonPathW(char16_t* buffer) const;
    uint32_t setStoredCommonPath(const char* path) const;
    uint32_t setStoredCommonPathW(const char16_t* path) const;
    uint32_t getStoredUserPath(char* buffer) const;
    uint32_t getStoredUserPathW(char16_t* buffer) const;
    uint32_t setStoredUserPath(const char* path) const;
    uint32_t setStoredUserPathW(const char16_t* path) const;
    // The stored per-user path of the user whose hive is loaded under HKEY_USERS with that name.
    uint32_t getStoredUserPathOfHive(char* buffer, const char* hive) const;
    uint32_t getStoredUserPathOfHiveW(char16_t* buffer, const char16_t* hive) const;
    // Adds the path to "CommonPaths" unless it is there in any letter case.
    void addCommonPath(const char* path) const;
    void addCommonPathW(const char16_t* path) const;

    // Shell-folder paths: each source is used while the buffer is still empty; the result is that of
    // the shell-folder step (0 on success).
    //   user documents      the shell folder + "/VYR/Velmora", the stored per-user path, "Personal",
    //                       the user's data directory + "/VYR/Velmora"
    //   common documents    the shell folder + "/VYR/Velmora", an acceptable stored common path, the
    //                       install path
    //   user / common application data    the shell folder + "/VYR/Velmora", the install path
    uint32_t getUserDocumentsPath(char* buffer, uint32_t token) const;
    uint32_t getUserDocumentsPathW(char16_t* buffer, uint32_t token) const;
    uint32_t getCommonDocumentsPath(char* buffer) const;
    uint32_t getCommonDocumentsPathW(char16_t* buffer) const;
    uint32_t getUserAppDataPath(char* buffer) const;
    uint32_t getUserAppDataPathW(char16_t* buffer) const;
    uint32_t getCommonAppDataPath(char* buffer) const;
    uint32_t getCommonAppDataPathW(char16_t* buffer) const;

    // The writable paths: 1 when the path differed from the stored one and was stored anew, else 0.
    // The CWP falls back to the stored common path when the shell folder cannot be had, but only to
    // one that is absolute and a directory owned by root or the calling user, not a symbolic link (the
    // value is writable by every user).
    uint32_t getCommonWritablePath(char* buffer) const;
    uint32_t getCommonWritablePathW(char16_t* buffer) const;
    uint32_t getUserWritablePath(char* buffer, uint32_t token) const;
    uint32_t getUserWritablePathW(char16_t* buffer, uint32_t token) const;

private:
    PiString readAttribute(const char* name) const;
    uint32_t writeAttribute(const char* name, const PiString& text) const;
    PiString readInstallAttribute(const char* name) const;
    uint32_t writeInstallAttribute(const char* name, const PiString& text) const;

    ProductKey allUsers_;          // scope 1
    ProductKey allUsersWritable_;  // scope 2
    ProductKey perUser_;           // scope 0
};

// The process-wide instance, built in its step of the static construction (platform/init_order.h).
extern ProductConfig theProductConfig;

namespace hlx::config {

// True when the stored common path may stand for the CWP: absolute, a directory (not a symbolic
// link) owned by root or the calling user.
bool acceptableCommonPath(const char16_t* path);

}  // namespace hlx::config
